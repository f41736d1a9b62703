/*
 * Splits shader text into a token list in one forward pass, choosing a branch by the character at
 * the current index. Lex itself reports no errors: text that forms no valid token becomes a Bad
 * token with a position, and the caller decides when to complain. The index, the line number and
 * the line start have to move together, since positions are worked out from them. The order of the
 * branches matters, because a slash may open a comment and a dot may begin a member name or a
 * number.
 */
#include "platform/sksl/lexer.h"

#include <cctype>

namespace platform::sksl {

namespace {

// The cast is needed because the cctype functions are undefined for negative values, and a plain
// char holding a byte above 127 can be negative.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Operators of more than one character, longest first.
const char* const kPuncts[] = {"<<=", ">>=", "++", "--", "<=", ">=", "==", "!=", "&&", "||", "^^", "+=", "-=",
                               "*=",  "/=",  "%=", "&=", "|=", "^=", "<<", ">>"};

}  // namespace

std::vector<TToken> Lex(const std::string& s)
{
    std::vector<TToken> out;
    size_t i = 0;
    const size_t n = s.size();
    int line = 1;
    size_t lineStart = 0;
    // Columns count bytes from lineStart, so a call is right only while line and lineStart still
    // describe the line that holds the offset. Tokens never span a newline and can ask after they
    // are read; a block comment may, so it takes its position first.
    auto pos = [&](size_t at) { return TPos{line, static_cast<int>(at - lineStart) + 1}; };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++i;
            ++line;
            lineStart = i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const TPos start = pos(i);
            // Both opening characters are skipped at once, so that the star cannot also serve as
            // the closing one: slash, star, slash is still an open comment.
            i += 2;
            bool closed = false;
            while (i < n) {
                if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    i += 2;
                    closed = true;
                    break;
                }
                if (s[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
                ++i;
            }
            if (!closed) out.push_back({TTok::Bad, "/*", start});
        } else if (IsIdentStart(c) || (c == '@' && i + 1 < n && IsIdentStart(s[i + 1]))) {
            // `@if` and `@switch` lex as one word
            const size_t j0 = i++;
            while (i < n && IsIdentChar(s[i])) ++i;
            out.push_back({TTok::Ident, s.substr(j0, i - j0), pos(j0)});
        } else if (c == '.' && !out.empty() &&
                   (out.back().Kind == TTok::Ident || out.back().Text == ")" || out.back().Text == "]")) {
            // A member after an expression: the name may start with a digit
            // (constant swizzle components, `.0x`).
            out.push_back({TTok::Punct, ".", pos(i)});
            ++i;
            const size_t j0 = i;
            while (i < n && IsIdentChar(s[i])) ++i;
            if (i > j0) out.push_back({TTok::Ident, s.substr(j0, i - j0), pos(j0)});
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
            const size_t j0 = i;
            bool isFloat = false;
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
            } else {
                while (i < n && IsDigit(s[i])) ++i;
                if (i < n && s[i] == '.') {
                    isFloat = true;
                    ++i;
                    while (i < n && IsDigit(s[i])) ++i;
                }
                if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                    // A second index looks past the exponent letter, so that i moves only if a
                    // digit is found. "1e5" becomes a float; in "1e+" i stays at the e, and the
                    // check for glued letters below turns "1e" into a bad token.
                    size_t k = i + 1;
                    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                    if (k < n && IsDigit(s[k])) {
                        isFloat = true;
                        i = k;
                        while (i < n && IsDigit(s[i])) ++i;
                    }
                }
            }
            // A number glued to letters ("1x", "2.0f") is one bad token, and
            // so are an empty hexadecimal ("0x") and a decimal integer with
            // a leading zero ("08", "017"): SkSL has no octal literals.
            const bool emptyHex = i - j0 == 2 && (s[j0 + 1] == 'x' || s[j0 + 1] == 'X');
            const bool leadingZero = !isFloat && c == '0' && i - j0 > 1 && IsDigit(s[j0 + 1]);
            if (i < n && IsIdentChar(s[i])) {
                while (i < n && IsIdentChar(s[i])) ++i;
                out.push_back({TTok::Bad, s.substr(j0, i - j0), pos(j0)});
            } else if (emptyHex || leadingZero) {
                out.push_back({TTok::Bad, s.substr(j0, i - j0), pos(j0)});
            } else {
                out.push_back({isFloat ? TTok::Float : TTok::Int, s.substr(j0, i - j0), pos(j0)});
            }
        } else {
            bool matched = false;
            // The first match wins, so "<<=" has to be tried before "<<". Near the end of the text
            // compare sees a shorter piece, which cannot equal a longer operator, so no bounds
            // check is needed.
            for (const char* p : kPuncts) {
                const std::string op = p;
                if (s.compare(i, op.size(), op) == 0) {
                    out.push_back({TTok::Punct, op, pos(i)});
                    i += op.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            static const std::string single = "(){}[];,.+-*/%<>=!~?:&|^";
            if (single.find(c) != std::string::npos) {
                out.push_back({TTok::Punct, std::string(1, c), pos(i)});
            } else {
                out.push_back({TTok::Bad, std::string(1, c), pos(i)});
            }
            ++i;
        }
    }
    out.push_back({TTok::End, "", pos(i)});
    return out;
}

}  // namespace platform::sksl
