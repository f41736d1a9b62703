// Tokens of SkSL text. Positions are 1-based line and column of the user's
// text (a TAB counts as one column).
#pragma once

#include <string>
#include <vector>

namespace platform::sksl {

struct TPos {
    int Line = 1;
    int Col = 1;
};

enum class TTok { Ident, Int, Float, Punct, End, Bad };

struct TToken {
    TTok Kind = TTok::End;
    std::string Text;
    TPos Pos;
};

// Splits the text into tokens (comments and blanks dropped); the list ends
// with an End token. A character that starts no token gives a Bad token.
std::vector<TToken> Lex(const std::string& text);

}  // namespace platform::sksl
