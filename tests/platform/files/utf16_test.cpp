/*
 * Checks the conversion between byte strings and UTF-8 text, and the splitting of text into lines.
 * Decoding picks the encoding from the leading byte order mark, drops the mark, and takes unmarked
 * bytes as UTF-8. Encoding writes UTF-16LE, with a mark unless told otherwise, so its output can
 * go straight back into the decoder.
 */
#include "platform/files/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeText;
using platform::EncodeUtf16LE;
using platform::SplitTextLines;

// Built byte by byte, because a string made from a plain literal would stop at the first zero, and
// UTF-16 text is full of them.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(Utf16, DecodesByByteOrderMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"utf8 no mark", "a=\xC3\xA9", "a=\xC3\xA9"},
        {"utf8 mark", Bytes({0xEF, 0xBB, 0xBF, 'h', 'i'}), "hi"},
        {"utf16le", Bytes({0xFF, 0xFE, 'h', 0, 0xE9, 0}), "h\xC3\xA9"},
        {"utf16be", Bytes({0xFE, 0xFF, 0, 'h', 0, 0xE9}), "h\xC3\xA9"},
        {"utf16le surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
        {"utf16le lone surrogate", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'x', 0}), "\xEF\xBF\xBDx"},
        {"empty", "", ""},
        {"mark only", Bytes({0xFF, 0xFE}), ""},
    };
    for (const auto& c : cases) {
        const auto got = DecodeText(c.bytes);
        // A lone mark decodes to an empty string, which is a result; having no value means the
        // bytes were refused.
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

TEST(Utf16, OddUtf16ByteCountIsRefused)
{
    // Three bytes follow the mark: one whole code unit and half of another.
    EXPECT_FALSE(DecodeText(Bytes({0xFF, 0xFE, 'a', 0, 'b'})).has_value());
    EXPECT_FALSE(DecodeText(Bytes({0xFE, 0xFF, 0})).has_value());
}

TEST(Utf16, EncodeRoundTrips)
{
    const std::string text = "[Data]\r\n0=\"Gain=Slider11=45\"\r\n\xC3\xA9\xF0\x9F\x98\x80";
    const std::string bytes = EncodeUtf16LE(text);
    EXPECT_EQ(bytes.substr(0, 4), Bytes({0xFF, 0xFE, '[', 0}));
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(DecodeText(bytes).value(), text);
    EXPECT_EQ(EncodeUtf16LE("A", false), Bytes({'A', 0}));
    // Malformed UTF-8 becomes a replacement character, never a crash.
    EXPECT_EQ(DecodeText(EncodeUtf16LE("a\xFF"
                                       "b\xE2\x82"))
                  .value(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, SplitsLinesAtEveryLineEnd)
{
    EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A line end closes a line and does not open a new one, so the final one adds no empty item.
    EXPECT_EQ(SplitTextLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitTextLines("").empty());
}

}  // namespace
