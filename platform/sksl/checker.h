// Type checker of SkSL's runtime-effect language: resolves names and
// overloads, applies SkSL's conversions (recorded as Convert nodes or as
// float literals), and enforces the restrictions of runtime effects: loops of
// the constant form only, no recursion, bounded statements, nesting and work.
#pragma once

#include <string>
#include <vector>

#include "platform/sksl/ast.h"
#include "platform/sksl/diagnostics.h"

namespace platform::sksl {

struct TCheckResult {
    TFunction* Main = nullptr;
    std::vector<TVarDecl*> Uniforms;  // declaration order, children excluded
    std::vector<TVarDecl*> Children;  // `uniform shader` declarations
    std::vector<std::string> Helpers;  // intrinsics that need a helper in the output
    bool UsesFragCoord = false;
    double Cost = 0.0;  // operations run per pixel
    double Size = 0.0;  // the program's size (see TLimits::MaxProgramSize)
    std::vector<TVarDecl*> RuntimeGlobals;  // globals whose value is assigned when the shader starts
};

// Checks and annotates the tree; throws TCompileError on the first error.
TCheckResult Check(TProgramTree& tree, const TLimits& limits);

// The SkSL spelling of a type (half4, float3x3, int2[4], S).
std::string TypeName(const TType& type);

}  // namespace platform::sksl
