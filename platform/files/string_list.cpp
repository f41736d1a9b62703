#include "platform/files/string_list.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace platform {

namespace {

bool IsLooseBlank(char c) { return c >= 1 && c <= ' '; }

std::string Shorten(std::string_view text)
{
    constexpr size_t kMax = 200;
    if (text.size() <= kMax) return std::string(text);
    return std::string(text.substr(0, kMax)) + "...";
}

std::vector<std::string> Split(std::string_view text, bool strict)
{
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        if (!strict)
            while (p < n && IsLooseBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            bool closed = false;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                item += text[p++];
            }
            if (!closed) throw EConvertError("Quote left open in comma text: " + Shorten(text));
            skipBlanks();
            if (strict && p < n && text[p] != ',')
                throw EConvertError("Text after a closing quote in comma text: " + Shorten(text));
        } else {
            const size_t start = p;
            while (p < n && text[p] != ',' && (strict || !IsLooseBlank(text[p]))) ++p;
            item.assign(text.substr(start, p - start));
            skipBlanks();
        }
        items.push_back(std::move(item));
        if (p < n && text[p] == ',') {
            ++p;
            if (p == n) items.emplace_back();  // a trailing delimiter ends with an empty item
            skipBlanks();
        }
    }
    return items;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string> SplitStrictCommaText(std::string_view text) { return Split(text, true); }

std::vector<std::string> SplitCommaText(std::string_view text) { return Split(text, false); }

std::string QuotedStr(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string JoinStrictCommaText(const std::vector<std::string>& items, bool quoteBlanks)
{
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        const std::string& s = items[i];
        bool quote = false;
        for (char c : s)
            if (c == ',' || c == '"' || (quoteBlanks && c >= 0 && c <= ' ')) {
                quote = true;
                break;
            }
        out += quote ? QuotedStr(s) : s;
    }
    return out;
}

double TextToFloat(std::string_view text)
{
    const std::string_view t = TrimBlanks(text);
    // Accept only: [sign] digits [. digits] [e [sign] digits], or [sign] . digits [...]
    size_t p = 0;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    const size_t mantissa = p;
    size_t digits = 0;
    while (p < t.size() && IsDigit(t[p])) ++p, ++digits;
    if (p < t.size() && t[p] == '.') {
        ++p;
        while (p < t.size() && IsDigit(t[p])) ++p, ++digits;
    }
    bool ok = digits > 0;
    if (ok && p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        size_t expDigits = 0;
        while (p < t.size() && IsDigit(t[p])) ++p, ++expDigits;
        ok = expDigits > 0;
    }
    if (!ok || p != t.size()) throw EConvertError("'" + Shorten(text) + "' is not a valid floating point value");
    double value = 0.0;
    const char* first = t.data() + mantissa;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        throw EConvertError("'" + Shorten(text) + "' is not a valid floating point value");
    return (mantissa > 0 && t[0] == '-') ? -value : value;
}

int64_t TextToInt64(std::string_view text)
{
    const std::string_view t = TrimBlanks(text);
    size_t p = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) ++p;
    bool ok = p < t.size();
    for (size_t i = p; i < t.size(); ++i) ok = ok && IsDigit(t[i]);
    if (!ok) throw EConvertError("'" + Shorten(text) + "' is not a valid integer value");
    // Parse the magnitude as unsigned so that the minimum value reads too.
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data() + p, t.data() + t.size(), magnitude);
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
    if (ec != std::errc() || end != t.data() + t.size() || magnitude > kMaxPositive + (negative ? 1 : 0))
        throw EConvertError("'" + Shorten(text) + "' is not a valid integer value");
    if (negative) return static_cast<int64_t>(0 - magnitude);
    return static_cast<int64_t>(magnitude);
}

int32_t TextToInt(std::string_view text)
{
    const int64_t v = TextToInt64(text);
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("'" + Shorten(text) + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

std::string FloatToText(double value)
{
    if (!std::isfinite(value)) throw EConvertError("Invalid floating point value");
    if (value == 0.0) return "0";
    char buf[64];
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
        return std::string(buf, end);
    }
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, end);
    // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        std::string sign;
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            if (exp[0] == '-') sign = "-";
            exp.erase(0, 1);
        }
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + sign + exp;
    }
    return s;
}

}  // namespace platform
