/*
 * Converts text between raw bytes, UTF-16 units and UTF-8. Decoding reads the byte-order mark to
 * choose the encoding, strips the mark and, for UTF-16, pairs the bytes into units before turning
 * those into UTF-8; encoding goes the opposite way through the same unit form. A malformed
 * sequence met in a conversion becomes U+FFFD instead of an error. The functions share no state,
 * and the file reader and the line splitter can be used on their own.
 */
#include "platform/files/utf16.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; the callers see to that, nothing is
// checked here. Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Next code point of UTF-8 text; malformed input gives U+FFFD and skips one byte.
char32_t NextUtf8(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text skips its lead byte only, so the bytes after it
    // are looked at again: a final E2 82 gives two U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 yields 0, below the minimum 0x80), values past Unicode's end
    // and encoded surrogates. Utf8ToUtf16 relies on this: what remains fits one unit or one
    // surrogate pair.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return Utf16ToUtf8(units);
}

}  // namespace

TTextEncoding DetectEncoding(std::string_view bytes, size_t* markLength)
{
    // The cast matters where char is signed: 0xEF would read as a negative number there and never
    // match.
    auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    TTextEncoding e = TTextEncoding::Utf8;
    size_t len = 0;
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        len = 3;
    } else if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        e = TTextEncoding::Utf16LE, len = 2;
    } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        e = TTextEncoding::Utf16BE, len = 2;
    }
    if (markLength) *markLength = len;
    return e;
}

std::optional<std::string> DecodeText(std::string_view bytes)
{
    size_t mark = 0;
    const TTextEncoding e = DetectEncoding(bytes, &mark);
    bytes.remove_prefix(mark);
    switch (e) {
        case TTextEncoding::Utf8:
            // UTF-8 is handed on byte for byte, without a check for malformed sequences.
            return std::string(bytes);
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE:
            if (bytes.size() % 2 != 0) return std::nullopt;
            return DecodeUtf16(bytes, e == TTextEncoding::Utf16BE);
    }
    return std::nullopt;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each half carries 10 bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600.
                const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                AppendUtf8(out, c);
                ++i;
            } else {
                // Only the unpaired half is consumed; the unit after it is decoded normally in the
                // next round.
                AppendUtf8(out, kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = NextUtf8(text, i);
        if (c >= 0x10000) {
            // Undoes the sum in Utf16ToUtf8: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string EncodeUtf16LE(std::string_view utf8, bool withMark)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(units.size() * 2 + 2);
    if (withMark) out += "\xFF\xFE";
    for (char16_t u : units) {
        // Shifting and masking put the low byte first whatever the host's byte order; "A" becomes
        // 41 00.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(text.substr(start, i - start));
            // Steps onto the LF of a CR LF pair so that the pair ends one line, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Adds a last line that has no line end. "a\n\nb" gives "a", "" and "b", while "a\n" gives
    // just "a".
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    std::error_code ec;
    // Keeps folders out and, through ec, reports a missing path as no result instead of throwing.
    // An empty file still gives a result, the empty string.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace platform
