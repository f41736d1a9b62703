// Recursive-descent parser of SkSL's runtime-effect language. Nesting of
// blocks and expressions is bounded (TLimits), so no text can exhaust the
// stack of this parser or of the stages after it.
#pragma once

#include "platform/sksl/ast.h"
#include "platform/sksl/diagnostics.h"

namespace platform::sksl {

// Parses the whole text; throws TCompileError on the first syntax error.
TProgramTree Parse(const std::string& text, const TLimits& limits);

// True for the built-in type names (float, half3, int2, bool4, float3x3...).
bool IsBuiltinTypeName(const std::string& name);

// True for type names of GLSL that runtime effects do not have (uint,
// sampler2D, isampler2D...).
bool IsUnsupportedTypeName(const std::string& name);

}  // namespace platform::sksl
