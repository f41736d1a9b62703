// SkSL shader text to GLSL ES 3.00, for the runtime-effect stand-in.
//
// The accepted dialect (the shipped shader files keep to it):
//   - The entry point is `half4|float4|vec4 main(float2|vec2 p)`: p is the
//     pixel position with the origin at the top-left corner and pixel centres
//     at +0.5 (the first pixel is at (0.5, 0.5)); the result is a
//     premultiplied colour.
//   - Types: float, int, bool, half (a float), floatN/halfN (vecN), intN
//     (ivecN), boolN (bvecN), floatNxM/halfNxM and floatN/halfN square
//     matrices (matNxM); GLSL's own names (vec2, mat3...) are accepted too.
//   - `inline` and `layout(color)` are dropped; `saturate(x)` is
//     clamp(x, 0, 1) for float and vector arguments.
//   - `uniform T name;` declares a uniform (arrays `T name[N]` too; several
//     names in one declaration are allowed). Uniforms nobody sets are zero.
//   - `uniform shader name;` declares a child; `name.eval(p)` fetches the
//     child's premultiplied colour at pixel position p with the sampling the
//     child was made with (the step binds its picture nearest and
//     edge-clamped). An unbound child evaluates to transparent black.
//   - Everything else is GLSL ES 3.00 as it stands. In particular an integer
//     literal is not converted where a float is expected: write `1.0`, not
//     `1`, in `float x = 1.0;` or `x * 2.0` (constructors such as float2(1)
//     convert, as in GLSL). No preprocessor directives.
// The generated text begins with a prelude that ends in `#line 1`, so the
// compiler's messages carry the line numbers of the user's file; the entry
// wrapper follows the user's text.
#pragma once

#include <string>
#include <vector>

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
    int Count = 1;  // array length, 1 for a plain uniform
};

struct TSkSLTranslation {
    std::string Glsl;                    // complete fragment shader (empty on error)
    std::vector<TSkSLUniform> Uniforms;  // declaration order
    std::vector<std::string> Children;   // `uniform shader` names, declaration order
    std::string Error;                   // non-empty when the text was refused
};

// Names the wrapper gives the generated pieces (the drawing code sets them).
inline constexpr const char* kSkSLOriginUniform = "_sk_origin";  // top-left pixel of the drawn tile
inline constexpr const char* kSkSLRawUniform = "_sk_raw";        // 1: write the colour as returned
std::string SkSLChildSizeUniform(const std::string& child);      // vec2 size of a child's picture

// Translates SkSL text. Refuses (Error set, Glsl empty) a text without the
// entry point above; everything else is left to the GLSL compiler.
TSkSLTranslation TranslateSkSL(const std::string& text);

// Number of floats (or ints) a value of the type holds; 0 for Other.
int SkSLTypeComponents(TSkSLType type);

}  // namespace platform
