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
    long long MaxLoopTrips = 65535;  // iterations of one loop (the driver cuts longer ones)
    double MaxCost = 2.0e5;      // operations run per pixel: a statement counts one, an intrinsic the components
                                 // of its widest value, a matrix product its multiplications; loops and calls counted
    double MaxSize = 6000.0;     // operations the driver compiles: calls expanded, short loops unrolled
    size_t MaxTextBytes = 256 * 1024;
};

}  // namespace platform::sksl
