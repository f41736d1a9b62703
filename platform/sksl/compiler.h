// SkSL runtime effects for shaders, compiled to GLSL ES 3.00.
//
// The language is SkSL as used for runtime shader effects:
//   - the entry point `half4 main(float2 coords)` (float4 and half2 too):
//     coords is the pixel position, origin at the top-left corner, pixel
//     centres at +0.5; the result is a premultiplied colour;
//   - scalar, vector and square matrix types of float, half, int and bool
//     (also spelt vec3, ivec2, bvec4, mat3...); structs (with declarators,
//     `struct S {...} s;`); arrays of a constant-expression size; `const`;
//     `in`/`out`/`inout` and unnamed parameters; `inline`/`noinline`;
//     precision qualifiers (ignored: everything is computed in high
//     precision); `layout(color)` uniforms; `uniform shader` children
//     sampled with `child.eval(coords)`; `sk_FragCoord`;
//   - `if`, `switch` (fall-through, constant labels), `@if` and `@switch`
//     on constants, the comma operator, `?:` and `+x` as assignment targets;
//   - SkSL's conversions: an int literal converts to float where a float is
//     wanted (`float v = 0;`, `1 - x`, `pow(x, 2)`, `x += 1`), also into
//     the float overload of a built-in whose int one is ES3 only
//     (`abs(-1)`, `min(x, 1)` are floats); an int
//     variable does not (`float(i)`), nor does any int vector; half and
//     float convert freely; constant-component swizzles (`.rgb1`, `.xy01`),
//     the LTRB set (`.LT`) and swizzles of scalars (`v.xxx`);
//   - the intrinsics of the language, plus `saturate`, `unpremul`,
//     `toLinearSrgb` and `fromLinearSrgb`.
// The runtime-effect profile's ES2 rules hold: no `%`, `~`, `<<`, `>>`, `&`,
// `|`, `^`, no array constructors, no `=`, `==`, `!=`, `?:`, initialiser or
// return of arrays and structs containing them, array indices from
// constants and loop indices only, no `discard`, no `bool` or `short`
// (low or medium precision int) uniforms, no division by a constant zero,
// no name SkSL reserves. Constants fold as SkSL folds them (intrinsic
// calls, matrix columns, a `?:` with a constant test). Names the output
// cannot use are renamed; a constant the GLSL ES reference validator
// cannot fold (inverse, matrixCompMult) is written as a variable.
// Restrictions checked before the driver sees the text (TLimits): only
// `for` loops with a constant start, bound and step (no `while`, no `do`),
// no recursion, bounded statements, nesting, iterations per loop, depth of
// calls, and program size as SkSL counts it (calls expanded, loops
// unrolled; see TLimits::MaxProgramSize). Integer division never reaches
// the driver with a divisor of 0 or -1 it could trap on: constants are
// folded here, other divisions are guarded. Errors read "line:column:
// message" in SkSL's terms.
#pragma once

#include <string>
#include <vector>

#include "platform/sksl/diagnostics.h"

namespace platform {

// Declared type of a uniform, as the effect reports it.
enum class TSkSLType {
    Float,
    Float2,
    Float3,
    Float4,
    Float2x2,
    Float3x3,
    Float4x4,
    Int,
    Int2,
    Int3,
    Int4,
    Bool,
    Other,  // declared with a type the builder cannot set (left at zero)
};

struct TSkSLUniform {
    std::string Name;
    TSkSLType Type = TSkSLType::Other;
    int Count = 1;         // array length, 1 for a plain uniform
    std::string GlslName;  // its name in the generated text
};

// Names the wrapper gives the generated pieces (the drawing code sets them).
inline constexpr const char* kSkSLOriginUniform = "_sk_origin";  // top-left pixel of the drawn tile
inline constexpr const char* kSkSLRawUniform = "_sk_raw";        // 1: write the colour as returned
std::string SkSLChildSizeUniform(const std::string& child);      // vec2 size of a child's picture (by GLSL name)

// Number of floats (or ints) a value of the type holds; 0 for Other.
int SkSLTypeComponents(TSkSLType type);

}  // namespace platform

namespace platform::sksl {

struct TCompiled {
    std::string Glsl;                       // complete fragment shader (empty on error)
    std::vector<TSkSLUniform> Uniforms;     // declaration order
    std::vector<std::string> Children;      // `uniform shader` names, declaration order
    std::vector<std::string> ChildGlslNames;  // their names in the generated text
    std::string Error;                      // "line:column: message" when refused
    double CostPerPixel = 0.0;              // operations run per pixel, loops and calls counted (a statement one, an intrinsic its components)
    double Size = 0.0;                      // the program's size (TLimits::MaxProgramSize)
    int Statements = 0;
};

TCompiled Compile(const std::string& text, const TLimits& limits = {});

}  // namespace platform::sksl
