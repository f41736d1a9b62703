// The first error found in SkSL text ends the compile: it is thrown as a
// TCompileError with the position in the user's text.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/sksl/lexer.h"

namespace platform::sksl {

class TCompileError : public std::runtime_error {
public:
    TCompileError(TPos pos, const std::string& message)
        : std::runtime_error(std::to_string(pos.Line) + ":" + std::to_string(pos.Col) + ": " + message), Pos(pos)
    {
    }
    TPos Pos;
};

[[noreturn]] inline void Fail(TPos pos, const std::string& message) { throw TCompileError(pos, message); }

// Bounds that keep every stage (ours and the driver's) within its stack and
// time; see compiler.h.
struct TLimits {
    int MaxStatements = 500;    // the driver's code generation grows faster than linearly
    int MaxBlockDepth = 24;     // nested blocks, ifs and loops
    int MaxExpressionDepth = 96;  // levels of one expression tree
    long long MaxLoopTrips = 99999;  // iterations of one loop (SkSL: fewer than 100,000)
    // The program's size as SkSL counts it: every expression and every
    // statement but declarations and expression statements counts one, a
    // call the size of the function called, a loop its body, condition and
    // step once per iteration. A matrix product counts its multiplications
    // and an inverse its arithmetic, and a loop that never runs counts its
    // code once (the driver compiles it all the same).
    double MaxProgramSize = 100000.0;
    int MaxCallDepth = 50;       // functions on the longest chain of calls, main included
    size_t MaxTextBytes = 256 * 1024;
};

}  // namespace platform::sksl
