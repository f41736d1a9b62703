// Comma text and locale-free number conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

#include "platform/files/string_list.h"

namespace {

using platform::EConvertError;
using Items = std::vector<std::string>;

// Strict text is cut only at commas outside quotes, so there is one item more than there are such
// commas: ",," has two commas and gives three empty items. Empty text is the exception and gives
// no items at all.
TEST(StrictCommaText, Split)
{
    const std::vector<std::pair<std::string, Items>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {",,", {"", "", ""}},
        {" a b , c ", {" a b ", " c "}},  // blanks belong to the items
        {"\"a,b\",c", {"a,b", "c"}},
        {"x,\"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
        {"\"\"", {""}},
        {"\"cbBlendMode1=Soft Light\",Slider92=100,Variant=1667",
         {"cbBlendMode1=Soft Light", "Slider92=100", "Variant=1667"}},
        {"a\"b,c", {"a\"b", "c"}},  // a quote inside an unquoted item is text
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(platform::SplitStrictCommaText(text), expected) << text;
}

TEST(StrictCommaText, BrokenQuotingIsAnError)
{
    // A doubled quote counts as text, so "a"" is still open where it ends. After a closing quote
    // only a comma or the end may follow, which makes even the blank in "a" ,b an error.
    for (const char* text : {"\"abc", "a,\"b", "\"a\"\"", "\"a\"b,c", "\"a\" ,b"})
        EXPECT_THROW(platform::SplitStrictCommaText(text), EConvertError) << text;
}

TEST(LooseCommaText, BlanksAlsoSeparate)
{
    EXPECT_EQ(platform::SplitCommaText("Slider11,Slider18,"), (Items{"Slider11", "Slider18", ""}));
    // A comma and the blanks around it act as one separator, so no empty item appears between b
    // and c, and leading blanks add none. Only a comma with nothing after it does, as in the first
    // case.
    EXPECT_EQ(platform::SplitCommaText("  a b , c"), (Items{"a", "b", "c"}));
    EXPECT_EQ(platform::SplitCommaText("\"a b\" c"), (Items{"a b", "c"}));
    EXPECT_EQ(platform::SplitCommaText(""), Items{});
    EXPECT_THROW(platform::SplitCommaText("\"open"), EConvertError);
}

TEST(StrictCommaText, JoinReadsBackExactly)
{
    // An empty list and a list of one empty item must join to different texts, because empty text
    // splits into no items.
    const std::vector<Items> cases = {
        {}, {""}, {"", ""}, {"a", "", "b"}, {"a,b", "say \"hi\"", "plain text", "\""}, {"trailing", ""}, {",", "\"\""},
    };
    for (const Items& items : cases) {
        const std::string text = platform::JoinStrictCommaText(items);
        EXPECT_EQ(platform::SplitStrictCommaText(text), items) << text;
    }
    EXPECT_EQ(platform::JoinStrictCommaText({"a b", "c,d"}), "a b,\"c,d\"");
    // With true, an item holding a blank is quoted too, so that the loose splitter does not cut it
    // in two.
    EXPECT_EQ(platform::JoinStrictCommaText({"a b"}, true), "\"a b\"");
    EXPECT_EQ(platform::QuotedStr("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST(Numbers, TextToFloatAcceptsDecimalTextOnly)
{
    const std::vector<std::pair<const char*, double>> good = {
        {"1", 1},      {"-2.5", -2.5},    {"+3", 3},  {".5", 0.5}, {"5.", 5},
        {"1e3", 1000}, {"1.5E-2", 0.015}, {" 7 ", 7}, {"-0", 0},   {"0.1", 0.1},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(platform::TextToFloat(text), value) << text;
    // 1e400 is well-formed decimal text but too large for a double; it must throw instead of
    // becoming infinity.
    for (const char* text : {"", " ", "abc", "1,5", "0x10", "$10", "nan", "NaN", "inf", "-Infinity", "1e", "1e400",
                             "--1", "1.2.3", "1 2", "+", "."})
        EXPECT_THROW(platform::TextToFloat(text), EConvertError) << text;
}

TEST(Numbers, TextToIntAcceptsDecimalTextOnly)
{
    EXPECT_EQ(platform::TextToInt64("0"), 0);
    EXPECT_EQ(platform::TextToInt64("-12"), -12);
    EXPECT_EQ(platform::TextToInt64(" 4278190080 "), 4278190080LL);
    EXPECT_EQ(platform::TextToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(platform::TextToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // The first text is one past the int64_t maximum, so the conversion has to throw and not wrap
    // round.
    for (const char* text : {"9223372036854775808", "1.0", "$FF", "0xFF", "", "+", "-", "1e3", "12a"})
        EXPECT_THROW(platform::TextToInt64(text), EConvertError) << text;
    EXPECT_EQ(platform::TextToInt("2147483647"), 2147483647);
    EXPECT_THROW(platform::TextToInt("2147483648"), EConvertError);
}

// A C++ locale whose decimal separator is ",": the conversions ignore it.
struct TCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(Numbers, FloatToTextUsesAPointWhateverTheLocale)
{
    // The new locale owns the facet and deletes it. It has no name, so making it global leaves the
    // C locale alone, and std::stod below still reads a point.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0"},
        {-0.0, "0"},
        {5, "5"},
        {-3, "-3"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {4278190080.0, "4278190080"},
        {123456789012345.0, "123456789012345"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(platform::FloatToText(value), text);
        // The text carries at most 15 significant digits, so 1.0 / 3 does not read back as the
        // same double. The result is therefore compared with what the expected text means, not
        // with the value put in.
        EXPECT_EQ(platform::TextToFloat(platform::FloatToText(value)), std::stod(text)) << text;
    }
    std::locale::global(saved);
    EXPECT_THROW(platform::FloatToText(std::nan("")), EConvertError);
    EXPECT_THROW(platform::FloatToText(-std::numeric_limits<double>::infinity()), EConvertError);
}

}  // namespace
