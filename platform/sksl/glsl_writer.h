// Writes a checked SkSL tree as a GLSL ES 3.00 fragment shader: every
// conversion explicit, names that GLSL reserves renamed, SkSL's own
// intrinsics as helper functions, and an entry wrapper around the user's main.
#pragma once

#include <string>

#include "platform/sksl/ast.h"
#include "platform/sksl/checker.h"

namespace platform::sksl {

std::string WriteGlsl(const TProgramTree& tree, const TCheckResult& checked);

// The GLSL spelling of a type without its array size (vec4, mat3, ivec2...).
std::string GlslTypeName(const TType& type);

}  // namespace platform::sksl
