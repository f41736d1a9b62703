// A corpus of small SkSL shaders, one language feature each, written from
// the language's public description, and a few whole shaders of the kind
// users paste. Each draws 64 x 64 into the float target; the expected colour
// of every pixel is computed here with plain C++ formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/runtime_effect.h"
#include "platform/sksl/compiler.h"

namespace {

using platform::TRuntimeEffect;
using platform::TRuntimeShaderBuilder;
using TColor = std::array<float, 4>;
using TOracle = std::function<TColor(float x, float y)>;  // x, y: pixel centre

// Side of the square float target. The shader texts spell 64 out as a literal, so changing this
// value alone would put the oracles and the shaders out of step. Pixel centres lie at k + 0.5, so
// a threshold at a whole coordinate such as p.x < 32 falls between pixels 31 and 32 and no centre
// hits it exactly.
constexpr int kSide = 64;
// Value bound to the iTime uniform. The oracles read the same constant, so the animated shaders
// have one fixed picture to compare with.
constexpr float kTime = 2.5f;

// One corpus entry: a shader and the independent formula for its picture. ExpectEveryPixel
// consumes these, and it binds one fixed set of uniforms and one child, so an entry can use only
// the uniform names and values set there.
struct TCase {
    // Printed through SCOPED_TRACE, so it is what identifies the shader in a failure.
    std::string feature;
    // Complete SkSL source, handed to MakeForShader unchanged.
    std::string text;
    // Called with the pixel centre, not the index: pixel 3 arrives as 3.5. It returns the stored
    // RGBA as the shader would, without clamping or premultiplying anything on its own.
    TOracle oracle;
};

// Uses floor rather than truncation, so negative input also lands in 0..1 as GLSL's fract does:
// -0.25 gives 0.75.
float Fract(float v) { return v - std::floor(v); }
// The max runs first and the min last; this is the plain counterpart of saturate in the shaders.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// Counterpart of smoothstep. The edges must differ, because their distance is the divisor. With
// edges 0.3 and 0.7 and v = 0.5, t is 0.5 and the result 0.25 * (3 - 1) = 0.5.
float Smooth(float a, float b, float v)
{
    // The clamp makes the curve flat outside the edges; without it the cubic would turn back
    // beyond 0 and 1.
    const float t = Clamp01((v - a) / (b - a));
    // The cubic has slope zero at t = 0 and t = 1, where it meets the flat parts.
    return t * t * (3.0f - 2.0f * t);
}
// The sRGB decoding curve, a straight piece near black and a power above it. The corpus reaches
// both: 0.02 takes the straight piece and gives about 0.00155, while 0.5 takes the power and gives
// about 0.214.
float Lin(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// The inverse of Lin. The smallest x / 64 in the picture is 0.0078, already above the threshold,
// so it is the constant 0.001 in the fromLinearSrgb case that reaches the straight piece, giving
// 0.01292.
float Enc(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }
// Opaque grey: alpha stays 1 whatever v is.
TColor Grey(float v) { return {v, v, v, 1.0f}; }

// The picture bound to iImage1: a 4 x 4 checker of red and blue quarters.
platform::TBitmap ChildPicture()
{
    // The size matters to the shaders: they evaluate the child at p / 16, which spreads the 4 x 4
    // texels over the 64 x 64 target, 16 pixels to a texel.
    platform::TBitmap b(4, 4);
    // Halving both indices groups the texels in 2 x 2 blocks, and the parity of the sum picks the
    // colour. Texel (1, 1) has sum 0 and is red, texel (2, 1) has sum 1 and is blue. The colours
    // are packed with alpha in the top byte, then red, green and blue, and the oracles of the
    // child shaders repeat the same parity test.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) b.SetPixel(x, y, ((x / 2 + y / 2) % 2) ? 0xFF0000FFu : 0xFFFF0000u);
    // Returned by value; ExpectEveryPixel wraps it in an image shader once for a whole corpus.
    return b;
}

// Each entry is a feature name, its SkSL text and a lambda with the expected colour. The formulas
// follow the shader's own order of operations where that is cheap, so that float rounding stays
// well inside the tolerance of ExpectEveryPixel.
const std::vector<TCase>& Corpus()
{
    // A function-local static is built on the first call and lives to the end of the program, so
    // the reference handed out stays valid.
    static const std::vector<TCase> cases = {
        {"int literal initialises a float", "half4 main(float2 p) { float v = 0; v = p.x / 64; return half4(v, 0, 0, 1); }",
         [](float x, float) { return TColor{x / 64, 0, 0, 1}; }},
        {"int minus float", "half4 main(float2 p) { return half4(1 - p.x / 64, 0, 0, 1); }",
         [](float x, float) { return TColor{1 - x / 64, 0, 0, 1}; }},
        {"pow with an int exponent", "half4 main(float2 p) { return half4(pow(p.x / 64, 2), 0, 0, 1); }",
         [](float x, float) { return TColor{(x / 64) * (x / 64), 0, 0, 1}; }},
        {"smoothstep with int edges", "half4 main(float2 p) { float d = p.x / 64; return half4(smoothstep(0, 1, d)); }",
         [](float x, float) { const float s = Smooth(0, 1, x / 64); return TColor{s, s, s, s}; }},
        {"comparison with an int", "half4 main(float2 p) { float r = p.x - 32; return r > 0 ? half4(1) : half4(0, 0, 0, 1); }",
         [](float x, float) { return x > 32 ? TColor{1, 1, 1, 1} : TColor{0, 0, 0, 1}; }},
        {"clamp with int bounds", "half4 main(float2 p) { return half4(clamp(p.x, 16, 48) / 64, 0, 0, 1); }",
         [](float x, float) { return TColor{std::min(48.0f, std::max(16.0f, x)) / 64, 0, 0, 1}; }},
        {"int returned from a float function", "float one() { return 1; }\nhalf4 main(float2 p) { return half4(one(), 0, 0, 1); }",
         [](float, float) { return TColor{1, 0, 0, 1}; }},
        {"compound assignment with an int", "half4 main(float2 p) { float x = p.y / 128; x += 1; return half4(x - 1, 0, 0, 1); }",
         [](float, float y) { return TColor{y / 128 + 1 - 1, 0, 0, 1}; }},
        {"int variable made float explicitly", "half4 main(float2 p) { int i = int(p.x) / 8; float f = float(i); return half4(f / 8, 0, 0, 1); }",
         [](float x, float) { return TColor{static_cast<float>(static_cast<int>(x) / 8) / 8, 0, 0, 1}; }},
        {"vector times int", "half4 main(float2 p) { float2 q = p / 64 * 2; return half4(q * 0.5, 0, 1); }",
         [](float x, float y) { return TColor{x / 64 * 2 * 0.5f, y / 64 * 2 * 0.5f, 0, 1}; }},
        {"swizzle rgb1", "half4 main(float2 p) { half4 c = half4(p.x / 64, p.y / 64, 0.5, 0.25); return c.rgb1; }",
         [](float x, float y) { return TColor{x / 64, y / 64, 0.5f, 1}; }},
        {"swizzle xy01", "half4 main(float2 p) { return (p / 64).xy01; }",
         [](float x, float y) { return TColor{x / 64, y / 64, 0, 1}; }},
        {"swizzle x0 reordered", "half4 main(float2 p) { float2 q = p / 64; return half4(q.0x, q.y1); }",
         [](float x, float y) { return TColor{0, x / 64, y / 64, 1}; }},
        {"swizzle of a scalar", "half4 main(float2 p) { float v = p.x / 64; return half4(v.xxx, 1); }",
         [](float x, float) { return TColor{x / 64, x / 64, x / 64, 1}; }},
        {"scalar swizzle with a constant", "half4 main(float2 p) { float v = p.y / 64; return v.x0x1; }",
         [](float, float y) { return TColor{y / 64, 0, y / 64, 1}; }},
        {"swizzle assignment", "half4 main(float2 p) { half4 c = half4(0, 0, 0, 1); c.bg = p / 64; return c; }",
         [](float x, float y) { return TColor{0, y / 64, x / 64, 1}; }},
        {"rgba and stpq names", "half4 main(float2 p) { float4 v = float4(p / 64, 0.25, 1); return half4(v.st, v.b, v.q); }",
         [](float x, float y) { return TColor{x / 64, y / 64, 0.25f, 1}; }},
        {"unpremul", "half4 main(float2 p) { half4 c = unpremul(half4(0.25, 0.125, 0, 0.5)); return half4(c.rgb, 1); }",
         [](float, float) { return TColor{0.5f, 0.25f, 0, 1}; }},
        {"toLinearSrgb", "half4 main(float2 p) { return half4(toLinearSrgb(half3(p.x / 64, 0.02, 0.5)), 1); }",
         [](float x, float) { return TColor{Lin(x / 64), Lin(0.02f), Lin(0.5f), 1}; }},
        {"fromLinearSrgb", "half4 main(float2 p) { return half4(fromLinearSrgb(half3(p.x / 64, 0.001, 0.5)), 1); }",
         [](float x, float) { return TColor{Enc(x / 64), Enc(0.001f), Enc(0.5f), 1}; }},
        {"sk_FragCoord", "half4 main(float2 p) { return half4(sk_FragCoord.xy / 64, sk_FragCoord.w, 1); }",
         [](float x, float y) { return TColor{x / 64, y / 64, 1, 1}; }},
        {"noinline and inline", "noinline float a(float v) { return v * 0.5; }\ninline float b(float v) { return v + 0.25; }\n"
                                "half4 main(float2 p) { return half4(b(a(p.x / 64)), 0, 0, 1); }",
         [](float x, float) { return TColor{x / 64 * 0.5f + 0.25f, 0, 0, 1}; }},
        {"out parameter", "void split(float2 v, out float a, out float b) { a = v.x; b = v.y; }\n"
                          "half4 main(float2 p) { float a; float b; split(p / 64, a, b); return half4(b, a, 0, 1); }",
         [](float x, float y) { return TColor{y / 64, x / 64, 0, 1}; }},
        {"inout parameter", "void twice(inout float v) { v *= 2; }\nhalf4 main(float2 p) { float v = p.x / 128; twice(v); return half4(v, 0, 0, 1); }",
         [](float x, float) { return TColor{x / 128 * 2, 0, 0, 1}; }},
        {"const globals", "const float kScale = 1.0 / 64;\nconst int kShift = 3;\n"
                          "half4 main(float2 p) { return half4(p.x * kScale, float(kShift) / 4, 0, 1); }",
         [](float x, float) { return TColor{x * (1.0f / 64), 0.75f, 0, 1}; }},
        {"struct", "struct Light { float2 pos; half strength; };\n"
                   "half4 main(float2 p) { Light l = Light(float2(32, 32), 0.5); float d = length(p - l.pos) / 64;\n"
                   "return half4(d * l.strength, 0, 0, 1); }",
         [](float x, float y) { return TColor{std::hypot(x - 32, y - 32) / 64 * 0.5f, 0, 0, 1}; }},
        {"array of constant size", "half4 main(float2 p) { float w[3]; w[0] = 0.25; w[1] = 0.5; w[2] = 0.75;\n"
                                   "float v = 0; for (int i = 0; i < 3; i++) { if (i == int(p.x) / 22) { v = w[i]; } } return half4(v, 0, 0, 1); }",
         [](float x, float) { const float w[3] = {0.25f, 0.5f, 0.75f}; return TColor{w[static_cast<int>(x) / 22], 0, 0, 1}; }},
        {"for loop sum", "half4 main(float2 p) { float s = 0; for (int i = 1; i <= 4; i++) { s += p.x / float(64 * i); } return half4(s / 2, 0, 0, 1); }",
         [](float x, float) { float s = 0; for (int i = 1; i <= 4; i++) s += x / (64 * i); return TColor{s / 2, 0, 0, 1}; }},
        {"float loop with a step", "half4 main(float2 p) { float s = 0; for (float t = 0.0; t < 1.0; t += 0.25) { s += t; } return half4(s / 2, 0, 0, 1); }",
         [](float, float) { return TColor{0.75f, 0, 0, 1}; }},
        {"counting down with break and continue",
         "half4 main(float2 p) { float s = 0; for (int i = 10; i > 0; i -= 2) { if (i == 6) { continue; } if (float(i) < p.x / 16) { break; } s += 0.0625; } return half4(s, 0, 0, 1); }",
         [](float x, float) { float s = 0; for (int i = 10; i > 0; i -= 2) { if (i == 6) continue; if (static_cast<float>(i) < x / 16) break; s += 0.0625f; } return TColor{s, 0, 0, 1}; }},
        {"ternary of mixed types", "half4 main(float2 p) { float v = p.x < 32 ? 0 : 0.5; return half4(v, 0, 0, 1); }",
         [](float x, float) { return TColor{x < 32 ? 0.0f : 0.5f, 0, 0, 1}; }},
        {"logical operators", "half4 main(float2 p) { bool a = p.x > 32; bool b = p.y > 32; return half4(a && b ? 1 : 0, a || b ? 1 : 0, a ^^ b ? 1 : 0, 1); }",
         [](float x, float y) { const bool a = x > 32, b = y > 32; return TColor{a && b ? 1.f : 0.f, a || b ? 1.f : 0.f, a != b ? 1.f : 0.f, 1}; }},
        {"integer arithmetic", "half4 main(float2 p) { int i = int(p.x); int j = int(p.y); return half4(float(i - i / 7 * 7) / 8, float(i * j / 64) / 64, 0, 1); }",
         [](float x, float y) { const int i = static_cast<int>(x), j = static_cast<int>(y); return TColor{static_cast<float>(i % 7) / 8, static_cast<float>(i * j / 64) / 64, 0, 1}; }},
        {"matrix times vector", "half4 main(float2 p) { float2x2 m = float2x2(0, 1, 1, 0); float2 q = m * (p / 64); return half4(q, 0, 1); }",
         [](float x, float y) { return TColor{y / 64, x / 64, 0, 1}; }},
        {"vector times matrix", "half4 main(float2 p) { float2x2 m = float2x2(1, 2, 3, 4); float2 q = (p / 256) * m; return half4(q, 0, 1); }",
         [](float x, float y) { const float u = x / 256, v = y / 256; return TColor{u * 1 + v * 2, u * 3 + v * 4, 0, 1}; }},
        {"matrix column and scalar", "half4 main(float2 p) { float3x3 m = float3x3(p.x / 64); return half4(m[0], m[1][1] * 0.5); }",
         [](float x, float) { return TColor{x / 64, 0, 0, x / 64 * 0.5f}; }},
        // transpose is ES3 only: the matrix is transposed by hand.
        {"transposed by hand, then inverse", "half4 main(float2 p) { float2x2 m = float2x2(2, 0, 1, 4); float2x2 t = float2x2(m[0][0], m[1][0], m[0][1], m[1][1]); float2x2 n = inverse(t); return half4(n[0][0], n[1][0] + 0.5, n[1][1], 1); }",
         // the transpose of m has rows (2, 0) and (1, 4); its inverse has rows (0.5, 0)
         // and (-0.125, 0.25), so column 1 is (0, 0.25)
         [](float, float) { return TColor{0.5f, 0.0f + 0.5f, 0.25f, 1}; }},
        {"uniforms of every settable kind", "uniform float iTime; uniform float2 iResolution; layout(color) uniform half4 tint; uniform int2 cells;\n"
                                            "half4 main(float2 p) { return half4(iTime / 10, p.x / iResolution.x, float(cells.y) / 8, 1) * tint; }",
         [](float x, float) { return TColor{kTime / 10 * 1.0f, x / 64 * 0.5f, 3.0f / 8 * 0.25f, 1}; }},
        {"child eval", "uniform shader iImage1;\nhalf4 main(float2 p) { return iImage1.eval(p / 16); }",
         [](float x, float y) { const int cx = static_cast<int>(x / 16), cy = static_cast<int>(y / 16); return ((cx / 2 + cy / 2) % 2) ? TColor{0, 0, 1, 1} : TColor{1, 0, 0, 1}; }},
        {"child eval with int coordinates", "uniform shader iImage1;\nhalf4 main(float2 p) { return iImage1.eval(float2(3, 0)).bgra; }",
         [](float, float) { return TColor{1, 0, 0, 1}; }},
        {"vector relational functions", "half4 main(float2 p) { bool2 b = lessThan(p, float2(32)); return half4(any(b) ? 1 : 0, all(b) ? 1 : 0, not(b).x ? 1 : 0, 1); }",
         [](float x, float y) { const bool a = x < 32, b = y < 32; return TColor{a || b ? 1.f : 0.f, a && b ? 1.f : 0.f, !a ? 1.f : 0.f, 1}; }},
        // mix with a bool selector and the int overloads of min and max are
        // ES3 only: the selector becomes floats, the int a float.
        {"mix with a selector made of bools", "half4 main(float2 p) { return half4(mix(float2(0.25), float2(0.75), float2(bool2(p.x > 32, false))), 0, 1); }",
         [](float x, float) { return TColor{x > 32 ? 0.75f : 0.25f, 0.25f, 0, 1}; }},
        {"step, fract, mod, abs, sign", "half4 main(float2 p) { float u = p.x / 16; return half4(step(2, u), fract(u), mod(u, 1.5) / 1.5, abs(sign(u - 2))); }",
         [](float x, float) { const float u = x / 16; return TColor{u < 2 ? 0.f : 1.f, Fract(u), (u - 1.5f * std::floor(u / 1.5f)) / 1.5f, u == 2 ? 0.f : 1.f}; }},
        {"min and max with int literals", "half4 main(float2 p) { return half4(min(p.x / 32, 1), max(p.y / 64, 0.5), min(float(int(p.x)), 8) / 8.0, 1); }",
         [](float x, float y) { return TColor{std::min(x / 32, 1.0f), std::max(y / 64, 0.5f), static_cast<float>(std::min(static_cast<int>(x), 8)) / 8, 1}; }},
        {"saturate", "half4 main(float2 p) { return half4(saturate(p.x / 32 - 0.5), saturate(p / 32 - 1), 1); }",
         [](float x, float y) { return TColor{Clamp01(x / 32 - 0.5f), Clamp01(x / 32 - 1), Clamp01(y / 32 - 1), 1}; }},
        {"geometric functions", "half4 main(float2 p) { float2 q = p / 64; return half4(length(q) / 2, distance(q, float2(1)) / 2, dot(q, q) / 2, normalize(q + 1).x); }",
         [](float x, float y) { const float u = x / 64, v = y / 64; return TColor{std::hypot(u, v) / 2, std::hypot(u - 1, v - 1) / 2, (u * u + v * v) / 2, (u + 1) / std::hypot(u + 1, v + 1)}; }},
        {"prototype before definition", "float f(float x);\nhalf4 main(float2 p) { return half4(f(p.x), 0, 0, 1); }\nfloat f(float x) { return x / 64; }",
         [](float x, float) { return TColor{x / 64, 0, 0, 1}; }},
        {"overloads", "float g(float v) { return v; }\nfloat g(float2 v) { return v.y; }\nhalf4 main(float2 p) { return half4(g(p.x / 64), g(p / 64), 0, 1); }",
         [](float x, float y) { return TColor{x / 64, y / 64, 0, 1}; }},
        {"names GLSL reserves", "float filter(float sample) { float texture = sample * 0.5; return texture; }\n"
                                "half4 main(float2 p) { float common = filter(p.x / 64); return half4(common, 0, 0, 1); }",
         [](float x, float) { return TColor{x / 64 * 0.5f, 0, 0, 1}; }},
        {"premultiplied result stored as is", "half4 main(float2 p) { return half4(0.25, 0, 0, 0.5); }",
         [](float, float) { return TColor{0.25f, 0, 0, 0.5f}; }},
        {"increment and decrement", "half4 main(float2 p) { int i = 3; i++; ++i; i--; float f = 1; f--; return half4(float(i) / 8, f, 0, 1); }",
         [](float, float) { return TColor{4.0f / 8, 0, 0, 1}; }},
        {"whole shader: plasma",
         "uniform float2 iResolution; uniform float iTime;\n"
         "half4 main(float2 fragCoord) {\n"
         "  float2 uv = fragCoord / iResolution;\n"
         "  float v = sin(uv.x * 10 + iTime) + sin(uv.y * 10 + iTime) + sin((uv.x + uv.y) * 10);\n"
         "  v = v / 6 + 0.5;\n"
         "  return half4(v, 1 - v, 0.5, 1);\n"
         "}\n",
         [](float x, float y) {
             // The shader's uv, with iResolution known to be 64 x 64; w stands for uv.y because v
             // is taken by the sum below.
             const float u = x / 64, w = y / 64;
             // Three sines add up to something between -3 and 3, so dividing by 6 and adding 0.5
             // brings the value into 0..1.
             const float v = (std::sin(u * 10 + kTime) + std::sin(w * 10 + kTime) + std::sin((u + w) * 10)) / 6 + 0.5f;
             // Red and green mirror each other, so an error in v shows in two channels with
             // opposite signs.
             return TColor{v, 1 - v, 0.5f, 1};
         }},
        {"whole shader: vignette",
         "uniform float2 iResolution;\n"
         "half4 main(float2 p) {\n"
         "  float2 uv = p / iResolution - 0.5;\n"
         "  float d = length(uv);\n"
         "  float k = 1 - smoothstep(0.3, 0.7, d);\n"
         "  return half4(half3(k), 1);\n"
         "}\n",
         [](float x, float y) { return Grey(1 - Smooth(0.3f, 0.7f, std::hypot(x / 64 - 0.5f, y / 64 - 0.5f))); }},
        {"whole shader: tiled pattern",
         "half4 main(float2 p) {\n"
         "  float2 cell = floor(p / 8);\n"
         "  float checker = mod(cell.x + cell.y, 2);\n"
         "  float2 f = fract(p / 8) - 0.5;\n"
         "  float dotMask = step(length(f), 0.3);\n"
         "  return half4(checker, dotMask, 0, 1);\n"
         "}\n",
         [](float x, float y) {
             // Cells are 8 pixels wide, which gives indices 0..7 in both directions.
             const float cx = std::floor(x / 8), cy = std::floor(y / 8);
             // The sum of the indices changes parity from a cell to its direct neighbour, which
             // makes the checker.
             const float s = cx + cy;
             // Position inside the cell, measured from its middle and so between -0.5 and 0.5. For
             // x = 3.5, 3.5 / 8 - 0.5 is -0.0625.
             const float fx = Fract(x / 8) - 0.5f, fy = Fract(y / 8) - 0.5f;
             // The first channel is GLSL's mod(s, 2) written out: s = 5 gives 5 - 2 * 2 = 1. In
             // the second, step(edge, v) is 1 when v reaches the edge, and the shader passes the
             // length as the edge, so the dot is where the length is at most 0.3.
             return TColor{s - 2 * std::floor(s / 2), std::hypot(fx, fy) <= 0.3f ? 1.f : 0.f, 0, 1};
         }},
        {"whole shader: hue rotation",
         "uniform float iTime;\n"
         "const float3 kW = float3(0.299, 0.587, 0.114);\n"
         "half3 hueRotate(half3 c, float a) {\n"
         "  float cosA = cos(a); float sinA = sin(a);\n"
         "  float3 k = float3(0.57735);\n"
         "  return c * cosA + cross(k, c) * sinA + k * dot(k, c) * (1 - cosA);\n"
         "}\n"
         "half4 main(float2 p) { half3 c = half3(p.x / 64, p.y / 64, 0.5); return half4(saturate(hueRotate(c, iTime)), 1); }\n",
         [](float x, float y) {
             // The input colour as an array, so that the loop below can treat the three channels
             // alike.
             const float c[3] = {x / 64, y / 64, 0.5f};
             // The axis is (k, k, k), about one over the square root of three in each component
             // and hence of unit length, as the rotation formula needs. The angle is iTime in
             // radians.
             const float k = 0.57735f, ca = std::cos(kTime), sa = std::sin(kTime);
             // cross(k, c) written out for an axis whose components are equal. The order of the
             // operands fixes the direction of the turn; swapping them would rotate the other way.
             const float cr[3] = {k * c[2] - k * c[1], k * c[0] - k * c[2], k * c[1] - k * c[0]};
             // dot(k, c), with the common factor taken out.
             const float d = k * (c[0] + c[1] + c[2]);
             TColor o{};
             // Rotation about an axis: the cosine part, the cross product with the sine, and the
             // part along the axis, which the turn leaves alone. The clamp matches saturate, since
             // a rotated colour can leave 0..1.
             for (int i = 0; i < 3; ++i) o[static_cast<size_t>(i)] = Clamp01(c[i] * ca + cr[i] * sa + k * d * (1 - ca));
             // The shader appends alpha after the saturate, so it is set apart from the loop.
             o[3] = 1;
             // All four channels are filled by now: three by the loop, alpha by the line above.
             return o;
         }},
        {"whole shader: ripple over the picture",
         "uniform float2 iResolution; uniform float iTime; uniform shader iImage1;\n"
         "half4 main(float2 p) {\n"
         "  float2 c = iResolution * 0.5;\n"
         "  float2 d = p - c;\n"
         "  float r = length(d);\n"
         "  float2 q = p + (r > 0 ? d / r : float2(0)) * sin(r * 0.5 - iTime) * 2;\n"
         "  return iImage1.eval(q / 16);\n"
         "}\n",
         [](float x, float y) {
             // Offset from the middle of the target, iResolution * 0.5 = (32, 32).
             const float dx = x - 32, dy = y - 32, r = std::hypot(dx, dy);
             // Displacement along the radius in target pixels, between -2 and 2.
             const float s = std::sin(r * 0.5f - kTime) * 2;
             // The division into unit direction needs r > 0, and the oracle keeps the shader's
             // guard for it. The nearest pixel centres are half a pixel from the middle on each
             // axis, so r starts at about 0.71 here. Dividing by 16 turns target pixels into
             // texels of the child.
             const float qx = (x + (r > 0 ? dx / r : 0) * s) / 16, qy = (y + (r > 0 ? dy / r : 0) * s) / 16;
             // A shift of up to 2 pixels can carry the sample past the border: from x = 0.5 to as
             // far as -1.5, which is texel -1 after the division and floor. The clamp expects such
             // samples to show the nearest edge texel.
             const int cx = std::clamp(static_cast<int>(std::floor(qx)), 0, 3), cy = std::clamp(static_cast<int>(std::floor(qy)), 0, 3);
             // Same parity rule as ChildPicture: an odd sum is blue, an even one red.
             return ((cx / 2 + cy / 2) % 2) ? TColor{0, 0, 1, 1} : TColor{1, 0, 0, 1};
         }},
    };
    // Returns the static by reference, so repeated calls copy nothing.
    return cases;
}

// The parts of SkSL that GLSL ES spells otherwise or lacks (switch, the
// comma operator, '?:' and unary-plus assignment targets, constant array
// sizes, return paths through loops and switches, GLSL type names and
// precision qualifiers, @if and @switch, LTRB swizzles, struct declarators,
// arrays of matrices), one shader each.
const std::vector<TCase>& LanguageCorpus()
{
    // Built once, on the first call, as in Corpus. Run-time integer cases in this list depend on
    // the uniform cells being (2, 3): cells.x - 2 is then 0, 1 - cells.x is -1 and cells.y - 3 is
    // 0.
    static const std::vector<TCase> cases = {
        {"unnamed entry point parameter", "half4 main(float2) { return half4(0.25, 0.5, 0, 1); }",
         [](float, float) { return TColor{0.25f, 0.5f, 0, 1}; }},
        {"unnamed parameters and prototypes",
         "float f(float, float b);\nvoid g(int) {}\nfloat f(float, float b) { return b * 0.5; }\n"
         "half4 main(float2 p) { g(1); return half4(f(1, p.x / 64), 0, 0, 1); }",
         [](float x, float) { return TColor{x / 64 * 0.5f, 0, 0, 1}; }},
        {"switch with fall-through, declarations, constant labels and loops",
         "const int kTwo = 2;\n"
         "half4 main(float2 p) {\n"
         "  int k = int(p.x) / 16;\n"
         "  float r = 0; float g = 0;\n"
         "  switch (k) {\n"
         "    case 0: r = 0.25;\n"
         "    case 1 * 1: { g = 0.5; break; }\n"
         "    case kTwo: float t = 0.75; r = t; break;\n"
         "    default:\n"
         "      for (int i = 0; i < 4; i++) { if (i == 1) { continue; } if (i == 3) { break; } g += 0.125; }\n"
         "  }\n"
         "  return half4(r, g, 0, 1);\n"
         "}\n",
         [](float x, float) {
             // k runs over 0..3 across the target, so each label and the default get a stripe 16
             // pixels wide.
             switch (static_cast<int>(x) / 16) {
                 // Label 0 has no break: it sets r and runs on into the next label, which sets g.
                 // A switch without fall-through would leave green at 0.
                 case 0: return TColor{0.25f, 0.5f, 0, 1};
                 // Entered directly, so r keeps its initial 0.
                 case 1: return TColor{0, 0.5f, 0, 1};
                 // The label is a named constant, and the value passes through a variable declared
                 // inside the switch.
                 case 2: return TColor{0.75f, 0, 0, 1};
                 // The loop adds 0.125 for i = 0 and i = 2, skips 1 by continue and leaves at 3,
                 // so g is 0.25. Here continue and break must act on the loop and not on the
                 // switch around it.
                 default: return TColor{0, 0.25f, 0, 1};
             }
         }},
        {"functions that return from a switch, a loop and an if-else chain",
         "float pick(int k) { switch (k) { case 0: case 1: return 0.25; default: return 0.75; } }\n"
         "float first(float x) { for (int i = 0; i < 4; i++) { return x; } }\n"
         "float band(float x) { if (x < 32) { return 0.0; } else if (x < 48) { return 0.5; } else { return 1.0; } }\n"
         "half4 main(float2 p) { return half4(pick(int(p.y) / 16), first(p.x / 64), band(p.x), 1); }",
         [](float x, float y) {
             // int(p.y) / 16 is 0 or 1 in the upper half, and both labels share one return. The
             // second channel comes from a loop that returns on its first pass, and the third has
             // steps at 32 and 48.
             return TColor{static_cast<int>(y) / 16 < 2 ? 0.25f : 0.75f, x / 64, x < 32 ? 0.0f : x < 48 ? 0.5f : 1.0f, 1};
         }},
        {"comma operator with side effects in order and void operands",
         "void bump(inout float v) { v += 0.0625; }\n"
         "half4 main(float2 p) {\n"
         "  float a = 0; float b = 0;\n"
         "  a = p.x / 128, b = a + 0.25;\n"
         "  float c = (a += 0.125, b * 0.5);\n"
         "  bump(a), bump(a);\n"
         "  return half4(a, b, c, 1);\n"
         "}\n",
         [](float x, float) { return TColor{x / 128 + 0.25f, x / 128 + 0.25f, (x / 128 + 0.25f) * 0.5f, 1}; }},
        {"ternary, unary-plus and swizzle assignment targets",
         "struct S { float f; };\n"
         "half4 main(float2 p) {\n"
         "  float x = 0; float y = 0; float4 v = float4(0, 0, 0, 1); float a[2]; a[0] = 0; a[1] = 0; S s = S(0);\n"
         "  (p.x < 32 ? x : y) = 0.5;\n"
         "  (p.y < 32 ? x : y) += 0.25;\n"
         "  +a[0] += p.x / 128;\n"
         "  +s.f = 0.125;\n"
         "  v.zx = float2(0.375, x);\n"
         "  v.y = ((p.x < 16 ? x : y) = 0.0625);\n"
         "  (p.y < 8 ? v : v).w--;\n"
         "  return half4(v.x, y, v.z + a[0] + s.f, v.y * 16 + v.w);\n"
         "}\n",
         [](float x, float y) {
             // The shader's x after the two assignments through '?:'. The first stores 0.5 in x or
             // y by column, the second adds 0.25 to x or y by row, so in the upper left quarter x
             // is 0.75 and y is 0.
             const float x0 = (x < 32 ? 0.5f : 0) + (y < 32 ? 0.25f : 0);
             // The shader's y gets what x did not: in the lower right quarter it is 0.75.
             const float y0 = (x >= 32 ? 0.5f : 0) + (y >= 32 ? 0.25f : 0);
             // v.zx stores 0.375 in z and x in v.x, so red is x before the later write. That write
             // puts 0.0625 into x for p.x < 16 and into y elsewhere, which is why green changes
             // there. The assignment's own value reaches v.y, and 0.0625 * 16 = 1; v.w goes from 1
             // to 0, so alpha is 1 + 0. Blue adds a[0] = p.x / 128 and s.f = 0.125 to z.
             return TColor{x0, x < 16 ? y0 : 0.0625f, 0.375f + x / 128 + 0.125f, 1};
         }},
        {"array sizes from constant expressions",
         "struct Dims { int n; int2 wh; };\n"
         "const Dims kDims = Dims(2, int2(3, 4));\n"
         "const int3 kSizes = int3(1, 2, 3);\n"
         "const int N = 2;\n"
         "half4 main(float2 p) {\n"
         "  float a[2 + 1]; float b[N * 2]; float c[kSizes.z]; float d[kDims.wh.y]; float e[kSizes[1]];\n"
         "  for (int i = 0; i < 3; i++) { a[i] = float(i) * 0.125; c[i] = a[i]; }\n"
         "  for (int i = 0; i < 4; i++) { b[i] = 0.0625; d[i] = b[i] * float(i); }\n"
         "  e[1] = p.x / 128;\n"
         "  return half4(a[2] + c[1], d[3], e[1], 1);\n"
         "}\n",
         [](float x, float) { return TColor{0.375f, 0.1875f, x / 128, 1}; }},
        {"GLSL type names and precision qualifiers",
         "struct Half { highp float k; };\n"
         "vec3 scaled(mediump vec3 c, highp const float k) { return c * k; }\n"
         "half4 main(float2 p) {\n"
         "  highp vec2 uv = p / 64.0;\n"
         "  mat2 m = mat2(0, 1, 1, 0);\n"
         "  ivec2 cell = ivec2(uv * 4.0);\n"
         "  bvec2 right = bvec2(uv.x > 0.5, uv.y > 0.5);\n"
         "  const mediump mat3 id = mat3(1);\n"
         "  lowp int n = cell.x + cell.y;\n"
         "  return half4(scaled(vec3(m * uv, float(n) / 8.0), Half(0.5).k), right.x ? id[0][0] : 0.5);\n"
         "}\n",
         [](float x, float y) {
             // uv * 4 is p / 16, and ivec2 drops the fraction, which for positive values is floor.
             // The sum runs from 0 to 6.
             const float n = std::floor(x / 16) + std::floor(y / 16);
             // The matrix swaps the components, hence y in red and x in green. The factor k = 0.5
             // applies to all three, turning n / 8 into n / 16. Alpha shows the diagonal of
             // mat3(1) in the right half and 0.5 in the left.
             return TColor{y / 64 * 0.5f, x / 64 * 0.5f, n / 16, x / 64 > 0.5f ? 1.0f : 0.5f};
         }},
        {"@if and @switch on constants",
         "const int kMode = 2;\n"
         "half4 main(float2 p) {\n"
         "  float r = 0; float g = 0;\n"
         "  @if (kMode > 1) { r = p.x / 64; } else { r = 1; }\n"
         "  @switch (kMode) { case 1: g = 0.25; break; case 2: g = 0.5; break; default: g = 1; }\n"
         "  return half4(r, g, 0, 1);\n"
         "}\n",
         [](float x, float) { return TColor{x / 64, 0.5f, 0, 1}; }},
        {"LTRB swizzles",
         "half4 main(float2 p) { float4 rect = float4(p / 64, 0.25, 0.75); float2 lt = rect.LT; rect.RB = rect.BR;\n"
         "return half4(lt, rect.R, rect.LTRB.w + rect.L0.y); }",
         [](float x, float y) { return TColor{x / 64, y / 64, 0.75f, 0.25f}; }},
        {"struct declared with its variables",
         "struct Light { float2 pos; half k; } gLight = Light(float2(32, 32), 0.5), gOther;\n"
         "half4 main(float2 p) { gOther.k = 0.25; return half4(length(p - gLight.pos) / 64 * gLight.k, gOther.k, 0, 1); }",
         [](float x, float y) { return TColor{std::hypot(x - 32, y - 32) / 64 * 0.5f, 0.25f, 0, 1}; }},
        {"arrays of matrices",
         "uniform float2x2 uRot[2];\n"
         "struct Xf { float3x3 m[2]; };\n"
         "float2 apply(float2x2 ms[2], float2 v) { return ms[1] * (ms[0] * v); }\n"
         "half4 main(float2 p) {\n"
         "  float2x2 ms[2]; ms[0] = float2x2(0, 1, 1, 0); ms[1] = float2x2(0.5);\n"
         "  Xf xf; xf.m[0] = float3x3(1); xf.m[1] = float3x3(0.25);\n"
         "  return half4(apply(ms, p / 64), xf.m[1][2][2] + uRot[1][0][0], uRot[1][1].y);\n"
         "}\n",
         [](float x, float y) { return TColor{y / 128, x / 128, 0.25f + 0.125f, 0.75f}; }},
        // Each killed the program in the driver's compiler (SIGFPE).
        {"INT_MIN / -1 in a constant", "const int k = (-2147483647 - 1) / -1;\nhalf4 main(float2 p) { return half4(float(k) / -2147483648.0, 0, 0, 1); }",
         [](float, float) { return TColor{1, 0, 0, 1}; }},
        {"INT_MIN / -1 of a variable", "half4 main(float2 p) { int a = -2147483647 - 1; int k = a / -1; return half4(float(k) / -2147483648.0, 0, 0, 1); }",
         [](float, float) { return TColor{1, 0, 0, 1}; }},
        {"int division by -1 and by 0 at run time",
         "uniform int2 cells;\n"
         "half4 main(float2 p) {\n"
         "  int a = -2147483647 - 1 + (cells.x - 2); int m = 1 - cells.x; int z = cells.y - 3;\n"
         "  int2 v = int2(a, 7); v /= int2(m, z);\n"
         "  return half4(float(a / m) / -2147483648.0, float(v.x) / -2147483648.0, float(v.y + 7 / z), float(int(p.x) / (cells.x * 4)) / 16);\n"
         "}\n",
         [](float x, float) { return TColor{1, 1, 0, std::floor(x / 8) / 16}; }},
        // Folding as SkSL folds.
        {"intrinsic of constants as an array size and a case label",
         "half4 main(float2 p) { float a[int(max(-5.5, 2.0))]; a[0] = 0; a[1] = 1; float g = 0;\n"
         "switch (int(p.x) / 32) { case int(max(-5.5, 1.0)): g = a[1]; break; default: g = 0.5; } return half4(0, g, 0, 1); }",
         [](float x, float) { return TColor{0, x >= 32 ? 1.0f : 0.5f, 0, 1}; }},
        {"column of a constant matrix",
         "half4 main(float2 p) { const int k = int2(float2x2(1, 2, 3, 4)[0]).y; float a[k]; a[k - 1] = 1; return half4(0, a[1], 0, 1); }",
         [](float, float) { return TColor{0, 1, 0, 1}; }},
        {"constant ternary of int literals to half",
         "half4 main(float2 p) { half x = 0; x = (12 > 2.0) ? (10*2/5+18-3) : 0; return half4(0, x / 19, 0, 1); }",
         [](float, float) { return TColor{0, 1, 0, 1}; }},
        {"names the driver reserves",
         "float dmat2x2(float image2DRect) { float image2DMS = image2DRect * 0.5; return image2DMS; }\n"
         "struct iimageCubeArray { float dmat4x3; };\n"
         "half4 main(float2 p) { iimageCubeArray imageCubeArray = iimageCubeArray(dmat2x2(p.x / 64)); return half4(imageCubeArray.dmat4x3, 0, 0, 1); }",
         [](float x, float) { return TColor{x / 128, 0, 0, 1}; }},
        {"a global constant of an inverse",
         "const float2x2 m = inverse(float2x2(2, 0, 0, 4));\nconst float k = m[1][1];\nfloat g = k * 2;\n"
         "half4 main(float2 p) { const float2x2 n = matrixCompMult(m, float2x2(1)); return half4(n[0][0], g, k, 1); }",
         [](float, float) { return TColor{0.5f, 0.5f, 0.25f, 1}; }},
    };
    // Handed out by reference to the static, as in Corpus.
    return cases;
}

// Compiles and draws each case, then compares the picture with the oracle. Failures are recorded
// without stopping, so one broken shader does not hide the results of those after it.
void ExpectEveryPixel(const std::vector<TCase>& corpus)
{
    // One child shader serves the whole corpus; it is only bound to each builder, never changed
    // here.
    const auto child = platform::MakeImageShader(ChildPicture(), true, true);
    for (const TCase& c : corpus) {
        // Scoped to the loop body, so each failure below carries the name of its own case and not
        // of an earlier one.
        SCOPED_TRACE(c.feature);
        // The result holds either an effect or the compiler's message in ErrorText.
        const auto made = TRuntimeEffect::MakeForShader(c.text);
        // There is nothing to draw without an effect, and the builder below needs one, so the case
        // ends here with the compiler's text as the failure.
        if (!made.Effect) {
            ADD_FAILURE() << made.ErrorText;
            continue;
        }
        // A fresh builder per case, so no value carries over from one shader to the next.
        TRuntimeShaderBuilder b(made.Effect);
        // The uniforms and the child are set for every case, whether its shader declares them or
        // not. The corpus therefore relies on the builder accepting names the shader lacks.
        b.SetUniform("iTime", kTime);
        // Two floats for a float2. The shaders divide by it to get coordinates in 0..1.
        b.SetUniform("iResolution", float(kSide), float(kSide));
        // Three different colour factors, so that swapped channels would show. The oracle of the
        // uniforms case multiplies by the same 1, 0.5 and 0.25.
        b.SetUniform("tint", 1.0f, 0.5f, 0.25f, 1.0f);
        // Passed as a typed array because the values are ints. Being uniforms, they are unknown to
        // the shader compiler, which is what the division cases at run time need: the divisors -1
        // and 0 cannot be folded beforehand.
        const int cells[] = {2, 3};
        b.SetUniform("cells", platform::TSkSLType::Int2, cells);
        // The first matrix is the identity. The second has the columns (0.125, 0.5) and (0.25,
        // 0.75), so uRot[1][0][0] is 0.125 and uRot[1][1].y is 0.75; reading it by rows would
        // still give these two, since they are the diagonal.
        const float rotations[] = {1, 0, 0, 1, 0.125f, 0.5f, 0.25f, 0.75f};  // two float2x2, column by column
        // One call sets both elements of the uniform array from the eight consecutive floats.
        b.SetUniform("uRot", platform::TSkSLType::Float2x2, rotations);
        // The name must match the declaration in the shader texts, uniform shader iImage1.
        b.SetChild("iImage1", child);
        // Receives four floats per pixel, row after row, with no rounding to bytes to hide small
        // errors.
        std::vector<float> rgba;
        std::string error;
        // The drawing can fail even after a successful compile. The buffer is not read in that
        // case, and the next shader is tried.
        if (!platform::DrawShaderFloat(*b.MakeShader(), kSide, kSide, rgba, &error)) {
            ADD_FAILURE() << error;
            continue;
        }
        // Counts wrong channels to keep a wholly wrong picture from printing thousands of lines.
        int bad = 0;
        // The count is tested between pixels and not between channels: a pixel that has been
        // started reports all of its wrong channels, so a case can print a few more than three.
        for (int y = 0; y < kSide && bad < 3; ++y)
            for (int x = 0; x < kSide && bad < 3; ++x) {
                // The half moves from the index to the centre, where the driver evaluates the
                // shader's coordinate.
                const TColor want = c.oracle(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                for (size_t k = 0; k < 4; ++k) {
                    // Row-major index with four channels per pixel: channel 3 of pixel (2, 1) is
                    // at (1 * 64 + 2) * 4 + 3 = 267. The casts keep the arithmetic in size_t.
                    const float got = rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4 + k];
                    // The tolerance is absolute, 2e-4, for values up to 1 and relative above that.
                    // It leaves room for the driver's sin, pow and length to differ from the C++
                    // library's, yet is far finer than one step of an 8-bit channel, about 0.0039.
                    if (std::fabs(got - want[k]) > 2e-4f * std::max(1.0f, std::fabs(want[k]))) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got << " instead of " << want[k];
                        // Raised per channel, and read by both loop conditions so that the two
                        // loops end together.
                        ++bad;
                    }
                }
            }
    }
}

// Runs the basic features and the whole shaders.
TEST(SkSLCorpus, EveryShaderDrawsItsPixels) { ExpectEveryPixel(Corpus()); }

// Kept apart from the first corpus, so a run can select or report either list on its own.
TEST(SkSLCorpus, EveryLanguageFeatureDrawsItsPixels) { ExpectEveryPixel(LanguageCorpus()); }

// The profile has no int overloads of the built-ins: an int literal
// argument (negated, or arithmetic of literals) converts and reaches the
// float overload, alone or beside a float, and its float result indexes an
// array once made an int. Each call is written as float GLSL the driver
// runs (u = p.x / 8 runs over 0..8).
TEST(SkSLCorpus, IntLiteralsReachTheFloatOnlyBuiltIns)
{
    // Each pair holds the call as SkSL text and its expected value as a function of u. Calls of
    // literals alone ignore u and must give the same value at every pixel.
    const std::pair<const char*, std::function<float(float)>> calls[] = {
        {"abs(-1)", [](float) { return 1.0f; }},
        {"abs(2 - 7)", [](float) { return 5.0f; }},
        {"sign(-3) + 2", [](float) { return 1.0f; }},
        {"min(3, 5)", [](float) { return 3.0f; }},
        {"max(-3, 5)", [](float) { return 5.0f; }},
        {"min(u, 4)", [](float u) { return std::min(u, 4.0f); }},
        {"max(4, u)", [](float u) { return std::max(4.0f, u); }},
        {"clamp(9, 0, 2)", [](float) { return 2.0f; }},
        {"clamp(1, 0, u)", [](float u) { return std::min(1.0f, u); }},
        {"mix(2, 6, 0.25)", [](float) { return 3.0f; }},
        {"mix(0, 8, u / 8)", [](float u) { return u; }},
        {"step(2, 3)", [](float) { return 1.0f; }},
        {"step(4, u)", [](float u) { return u < 4 ? 0.0f : 1.0f; }},
        {"a[int(abs(-1))]", [](float) { return 1.0f; }},
        {"a[int(max(0, 2))]", [](float) { return 2.0f; }},
    };
    // Filled from the table, so these calls go through the same drawing and comparison as the
    // corpora.
    std::vector<TCase> cases;
    // The shader text is built around the call. The array holds its own indices, so
    // a[int(abs(-1))] must read 1, and the leading std::string is what lets the character pointer
    // be joined with '+'. Both shader and oracle divide by 8, which keeps the values near 0..1.
    // The capture value = value copies the function into the oracle, as a name from a structured
    // binding cannot be captured plainly in C++17.
    for (const auto& [call, value] : calls)
        cases.push_back({call,
                         std::string("half4 main(float2 p) { float a[3]; a[0] = 0; a[1] = 1; a[2] = 2; float u = p.x / 8;\n") +
                             "float v = " + call + "; return half4(v / 8, 0, 0, 1); }",
                         [value = value](float x, float) { return TColor{value(x / 8) / 8, 0, 0, 1}; }});
    // The vector is local and passed by reference, which is enough because the check is finished
    // when this returns.
    ExpectEveryPixel(cases);
}

}  // namespace

namespace {

// The largest n for which make(n) is accepted by the front end (make(1) is).
int LargestAccepted(const std::function<std::string(int)>& make)
{
    // The doubling loop below moves good up to the last accepted power of two and bad to the first
    // rejected one. It ends only if make(n) is rejected from some n on, so each shape must grow
    // with n.
    int good = 1, bad = 1;
    while (platform::sksl::Compile(make(bad)).Error.empty()) good = bad, bad *= 2;
    // Bisection between an accepted good and a rejected bad; it assumes that acceptance does not
    // come back once lost. With a limit of 100 the doubling ends at good = 64 and bad = 128, and
    // the middles 96, 112, 104, 100, 102 and 101 lead to good = 100.
    while (bad - good > 1) {
        // Lies strictly between the two, since they are at least 2 apart, so every pass shrinks
        // the interval.
        const int mid = (good + bad) / 2;
        (platform::sksl::Compile(make(mid)).Error.empty() ? good : bad) = mid;
    }
    // bad is now good + 1, so good is the last accepted size. The text for it is not kept; callers
    // build it again with make(good).
    return good;
}

// The largest shaders the front end accepts (statements and program size in
// several shapes, block nesting, expression depth at their limits) compile
// in the driver and draw, or, where llvmpipe's code generation at the first
// draw passes the drawing's time limit (calls expanded to SkSL's size limit
// take it about a minute), end in the limit's message with the picture
// untouched. The driver's shader cache is off (CI always starts cold) and
// every text carries a constant of this run, so no cache of an earlier run
// answers.
TEST(SkSLCorpus, ShadersAtTheLimitsCompileAndDraw)
{
    // Set before the first shader of this test is built. The variable belongs to the process, so
    // it stays set for the tests that run afterwards.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // At most five digits, to be written after "0." as the fraction of a float literal: 4217
    // becomes 0.4217.
    const std::string salt = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    // Default-constructed, and read below for the sizes of the nests, so the test follows the
    // limits when they change.
    const platform::sksl::TLimits limits;
    // Opens main and declares v, which the repeated statements update. Every text made from it
    // must end with tail, which returns v and closes the brace.
    const std::string head = "half4 main(float2 p) {\nfloat v = p.x / 64 + 0." + salt + ";\n";
    const std::string tail = "return half4(v, 0, 0, 1);\n}\n";
    // Each statement uses the v of the one before, so none can be dropped as unused, and fract
    // keeps v in 0..1 however often the line is repeated.
    const std::string step = "v = fract(v * 1.5 + sin(v + 0.5) * 0.25);\n";
    // Joins n copies of s; n = 0 gives an empty string.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each entry maps a count to a whole shader that grows in one respect only. The lambdas
    // capture head, tail, step and repeat by reference, which holds because they are called only
    // within this test.
    const std::vector<std::pair<std::string, std::function<std::string(int)>>> shapes = {
        {"statements", [&](int n) { return head + repeat(step, n) + tail; }},
        {"short statements", [&](int n) { return head + repeat("v += 1;\n", n) + tail; }},
        {"calls", [&](int n) {
             // The function has 20 steps in its body and is called n times, so the text grows by
             // one short line per call while the expanded program grows by 20 steps.
             return "float f(float v) {\n" + repeat(step, 20) + "return v;\n}\n" + head + repeat("v = f(v);\n", n) + tail;
         }},
        {"unrolled loops", [&](int n) { return head + repeat("for (int i = 0; i < 8; i++) {\n" + step + "}\n", n) + tail; }},
        {"indexed loops", [&](int n) {
             // Reads and writes an array through the loop variable, so every pass depends on the
             // elements left by the previous loop.
             return head + "float a[32];\nfor (int i = 0; i < 32; i++) { a[i] = v * float(i); }\n" +
                    repeat("for (int i = 0; i < 32; i++) { v = fract(v + a[i] * 1.5); a[i] = v; }\n", n) + tail;
         }},
        {"inverses", [&](int n) {
             // Chains matrix inverses: each m is computed from the last one, and only m[0][0]
             // reaches the result.
             return head + "float4x4 m = float4x4(v);\n" + repeat("m = inverse(m * m + float4x4(0.5));\n", n) +
                    "v = m[0][0];\n" + tail;
         }},
    };
    // Collected first and drawn in one loop at the end, so the shapes and the two nests below get
    // the same treatment.
    std::vector<std::string> texts;
    for (const auto& [name, make] : shapes) {
        // Compiles the shape many times with the front end alone; nothing is drawn during the
        // search.
        const int n = LargestAccepted(make);
        // Each repetition adds at least one statement, so a larger n would mean that the statement
        // limit was not applied.
        EXPECT_LE(n, limits.MaxStatements) << name;
        texts.push_back(make(n));
    }

    // The first nest: if blocks one inside the other around a single assignment.
    std::string blocks = "half4 main(float2 p) { float v = 0." + salt + ";\n";
    // Stays two below the limit on block depth. The loop that writes the closing braces must run
    // the same number of times.
    for (int i = 0; i < limits.MaxBlockDepth - 2; ++i) blocks += "if (p.x > " + std::to_string(i) + ") {\n";
    blocks += "v = 1;\n";
    for (int i = 0; i < limits.MaxBlockDepth - 2; ++i) blocks += "}\n";
    blocks += "return half4(v, 0, 0, 1); }\n";
    texts.push_back(blocks);

    // The second nest: one expression that deepens with every call.
    std::string deep = "half4 main(float2 p) { float v = ";
    // Four levels are left for what surrounds the nest.
    const int levels = limits.MaxExpressionDepth - 4;
    // Every turn opens two levels, the call of sin and the addition inside it, hence half as many
    // turns as levels.
    for (int i = 0; i < levels / 2; ++i) deep += "sin(p.x + ";
    // The innermost operand, which also carries the constant of this run.
    deep += "0." + salt;
    // Closes one parenthesis per sin; the additions need none of their own.
    for (int i = 0; i < levels / 2; ++i) deep += ")";
    deep += "; return half4(v, 0, 0, 1); }\n";
    texts.push_back(deep);

    for (const std::string& text : texts) {
        // Only the start of the text, since at the limits a whole shader would swamp the message.
        SCOPED_TRACE(text.substr(0, 120));
        const auto made = TRuntimeEffect::MakeForShader(text);
        // A fatal check: the texts were sized to be accepted, and the effect is dereferenced
        // further down.
        ASSERT_TRUE(made.Effect) << made.ErrorText;
        platform::TBitmap b(8, 8);
        // A marker colour put in before the drawing, so that an untouched picture can be told from
        // one drawn in part.
        b.Clear(0x12345678u);
        std::string error;
        // Both outcomes can pass. A finished drawing is not compared with any colour here; a
        // failed one has to meet the two conditions inside.
        if (!platform::DrawShader(*TRuntimeShaderBuilder(made.Effect).MakeShader(), b, &error)) {
            // Accepts only the message about a limit, so a compile error or another failure in the
            // driver still fails the test.
            EXPECT_NE(error.find("reached the limit of"), std::string::npos) << error;
            // The last pixel in row order must still hold the marker.
            EXPECT_EQ(b.Pixel(7, 7), 0x12345678u);
        }
    }
}

// Large programs SkSL compiles (near its size limit, by calls expanded or
// by loops unrolled) are accepted and draw what they count.
TEST(SkSLCorpus, LargeProgramsWithinSkSLsSizeCompileAndDraw)
{
    // 7 x 4^5 increments through six levels of calls: about 31,000
    std::string functions = "float gCount = 0;\nvoid f0() { gCount += 1; }\n";
    // Each function calls the one before it four times, so f1 makes 4 increments, f2 makes 16 and
    // f5 makes 4^5 = 1024. Going upwards also puts every definition ahead of its use.
    for (int i = 1; i <= 5; ++i) {
        const std::string g = "f" + std::to_string(i - 1) + "(); ";
        functions += "void f" + std::to_string(i) + "() { " + g + g + g + g + "}\n";
    }
    functions += "half4 main(float2 p) {\n";
    // 7 * 1024 = 7168 increments, the number the return line divides by.
    for (int i = 0; i < 7; ++i) functions += "f5();\n";
    // With every increment done the red channel is exactly 1; a single lost one would give 7167 /
    // 7168, about 1.4e-4 too little.
    functions += "return half4(gCount / 7168, 0, 0, 1);\n}\n";
    // nine nests of three loops of ten: about 87,000
    std::string loops = "half4 main(float2 p) {\nfloat s = 0;\n";
    // Nine nests of 10 * 10 * 10 passes make the 9000 the result is divided by.
    for (int i = 0; i < 9; ++i)
        loops += "for (int i = 0; i < 10; i++) { for (int j = 0; j < 10; j++) { for (int k = 0; k < 10; k++) { s += 1; } } }\n";
    loops += "return half4(s / 9000, 0, 0, 1);\n}\n";
    for (const std::string& text : {functions, loops}) {
        // Compiled on its own first, because the size of the program is read from this result and
        // not from the effect.
        const auto compiled = platform::sksl::Compile(text);
        ASSERT_EQ(compiled.Error, "") << text;
        // Makes sure the texts are still large by the compiler's own count; otherwise the test
        // could pass on small programs.
        EXPECT_GT(compiled.Size, 30000.0);
        const auto made = TRuntimeEffect::MakeForShader(text);
        ASSERT_TRUE(made.Effect) << made.ErrorText;
        std::vector<float> rgba;
        // A few pixels are enough, as the result does not depend on the position.
        ASSERT_TRUE(platform::DrawShaderFloat(*TRuntimeShaderBuilder(made.Effect).MakeShader(), 4, 4, rgba));
        // Whole counts this small are exact in a float, so the quotient should be 1 apart from the
        // rounding of the division.
        EXPECT_NEAR(rgba[0], 1.0f, 1e-6f);
    }
}

// llvmpipe stops a pixel's loops after 65,535 iterations in all (its one
// counter spans every loop of the invocation, so splitting a loop would not
// help). Every loop iteration counts at least five towards the program
// size (test, step, body), which keeps any accepted shader far below that:
// the largest accepted loops, alone, nested or behind calls, run every
// iteration.
TEST(SkSLCorpus, AcceptedLoopsRunEveryIterationInTheDriver)
{
    // Builds a generator for LargestAccepted: head holds helper functions, loop is the body of the
    // outer loop, and n becomes the number of its trips.
    const auto count = [](const std::string& head, const std::string& loop) {
        // Copies both strings, since the returned function outlives the parameters they came from.
        return [head, loop](int n) {
            // Dividing by 65536, a power of two, changes only the exponent of the float, so the
            // check can multiply it back without loss.
            return head + "half4 main(float2 p) { float s = 0; for (int i = 0; i < " + std::to_string(n) + "; i++) " + loop +
                   " return half4(s / 65536, 0, 0, 1); }\n";
        };
    };
    // Puts a loop of ten behind a call, to see that its passes are counted and run there as well.
    const std::string add = "float add(float s) { for (int k = 0; k < 10; k++) s += 1; return s; }\n";
    // The number beside each generator is how often one trip of the outer loop adds 1 to s: three
    // calls of add make 30.
    const std::vector<std::pair<std::function<std::string(int)>, int>> shapes = {
        {count("", "s += 1;"), 1},
        {count("", "for (int j = 0; j < 10; j++) s += 1;"), 10},
        {count("", "for (int j = 0; j < 300; j++) s += 1;"), 300},
        {count(add, "s = add(s);"), 10},
        {count(add, "{ s = add(s); s = add(s); s = add(s); }"), 30},
    };
    for (const auto& [make, perTrip] : shapes) {
        // The most trips the front end lets through for this shape, which is the case closest to
        // the driver's bound.
        const int n = LargestAccepted(make);
        SCOPED_TRACE(make(n));
        EXPECT_LT(n, 99999);
        const auto made = TRuntimeEffect::MakeForShader(make(n));
        ASSERT_TRUE(made.Effect) << made.ErrorText;
        std::vector<float> rgba;
        // A single pixel will do, because the driver counts iterations for each invocation.
        ASSERT_TRUE(platform::DrawShaderFloat(*TRuntimeShaderBuilder(made.Effect).MakeShader(), 1, 1, rgba));
        // Compared exactly: s is a sum of ones and stays a whole number that a float holds without
        // rounding. For example, 100 trips of 30 must give 3000, and a loop cut short gives less.
        EXPECT_EQ(rgba[0] * 65536, static_cast<float>(n * perTrip));
    }
}

}  // namespace
