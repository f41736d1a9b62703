// The runtime-effect stand-in on the process's GLES 3 context: coordinates,
// uniforms and children, straight alpha, bands and tiles, compile errors with
// the user's line and column, and a clear error without EGL.
#include "platform/gpu/runtime_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/gpu/egl_context.h"

namespace {

using platform::TBitmap;
using platform::TRuntimeEffect;
using platform::TRuntimeShaderBuilder;
using platform::TSkSLType;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Compiles text that must compile.
platform::TRuntimeEffectPtr Effect(const std::string& text)
{
    auto made = TRuntimeEffect::MakeForShader(text);
    EXPECT_TRUE(made.Effect) << made.ErrorText;
    return made.Effect;
}

TBitmap Draw(const TRuntimeShaderBuilder& builder, int width, int height, const platform::TShaderDrawOptions& o = {})
{
    TBitmap b(width, height);
    b.Clear(0x12345678);
    std::string error;
    EXPECT_TRUE(platform::DrawShader(*builder.MakeShader(), b, &error, o)) << error;
    return b;
}

const char* kProbe2 =
    "uniform float2 iResolution;\n"
    "half4 main(float2 p) { return half4(p / iResolution, 0.0, 1.0); }\n";
const char* kProbe3 =
    "uniform float3 iResolution;\n"
    "half4 main(float2 p) { return half4(p / iResolution.xy, iResolution.z, 1.0); }\n";

// The probe proves the top-left origin and the pixel centres: pixel (x, y)
// holds ((x + 0.5) / w, (y + 0.5) / h) whether iResolution is float2 or float3.
TEST(RuntimeEffect, ProbeShowsOriginAndPixelCentres)
{
    const int w = 8, h = 5;
    for (const char* text : {kProbe2, kProbe3}) {
        SCOPED_TRACE(text);
        auto effect = Effect(text);
        ASSERT_TRUE(effect);
        const auto* u = effect->FindUniform("iResolution");
        ASSERT_TRUE(u);
        TRuntimeShaderBuilder builder(effect);
        if (u->Type == TSkSLType::Float3)
            EXPECT_TRUE(builder.SetUniform("iResolution", float(w), float(h), 0.0f));
        else
            EXPECT_TRUE(builder.SetUniform("iResolution", float(w), float(h)));
        const TBitmap b = Draw(builder, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = b.Pixel(x, y);
                EXPECT_NEAR(Channel(c, 16), (x + 0.5) / w * 255.0, 1.0) << x << "," << y;
                EXPECT_NEAR(Channel(c, 8), (y + 0.5) / h * 255.0, 1.0) << x << "," << y;
                EXPECT_EQ(Channel(c, 0), 0);
                EXPECT_EQ(Channel(c, 24), 255);
            }
    }
}

// Bands, tiles and a padded destination give the same pixels as one draw;
// the stop between bands leaves exactly the rows drawn so far.
TEST(RuntimeEffect, BandsAndTilesMatchOneDraw)
{
    auto effect = Effect(kProbe2);
    ASSERT_TRUE(effect);
    TRuntimeShaderBuilder builder(effect);
    builder.SetUniform("iResolution", 37.0f, 23.0f);
    const TBitmap whole = Draw(builder, 37, 23, {.BandRows = 1000, .BetweenBands = {}, .MaxTileSide = 0});
    int calls = 0;
    const TBitmap tiled =
        Draw(builder, 37, 23, {.BandRows = 4, .BetweenBands = [&] { return ++calls > 0; }, .MaxTileSide = 5});
    EXPECT_EQ(calls, 5);  // 6 bands of at most 4 rows (tile side 5 leaves bands of 4)
    TBitmap padded = TBitmap::WithPitch(37, 23, 41 * 4);
    ASSERT_TRUE(platform::DrawShader(*builder.MakeShader(), padded, nullptr,
                                     {.BandRows = 7, .BetweenBands = {}, .MaxTileSide = 0}));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(tiled.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
            ASSERT_EQ(padded.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
        }

    const TBitmap stopped =
        Draw(builder, 37, 23, {.BandRows = 6, .BetweenBands = [] { return false; }, .MaxTileSide = 0});
    for (int y = 0; y < 23; ++y) EXPECT_EQ(stopped.Pixel(3, y), y < 6 ? whole.Pixel(3, y) : 0x12345678u) << y;
}

// The premultiplied result is stored with straight alpha; alpha 0 gives 0;
// values above alpha are clamped.
TEST(RuntimeEffect, StoresStraightAlpha)
{
    struct Row {
        const char* colour;
        int a, r, g, b;
    } rows[] = {
        {"half4(0.25, 0.125, 0.0, 0.5)", 128, 128, 64, 0},
        {"half4(1.0, 1.0, 1.0, 0.0)", 0, 0, 0, 0},
        {"half4(0.9, 0.2, 0.2, 0.4)", 102, 255, 128, 128},
        {"half4(-1.0, 2.0, 0.5, 1.5)", 255, 0, 255, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.colour);
        auto effect = Effect(std::string("half4 main(float2 p) { return ") + row.colour + "; }");
        ASSERT_TRUE(effect);
        const uint32_t c = Draw(TRuntimeShaderBuilder(effect), 2, 2).Pixel(1, 1);
        EXPECT_NEAR(Channel(c, 24), row.a, 1);
        EXPECT_NEAR(Channel(c, 16), row.r, 1);
        EXPECT_NEAR(Channel(c, 8), row.g, 1);
        EXPECT_NEAR(Channel(c, 0), row.b, 1);
    }
}

// A child is fetched nearest and edge-clamped at pixel p, with its colour
// (half-transparent pixels included) coming back as it went in; an unbound
// child is transparent.
TEST(RuntimeEffect, ChildIsANearestEdgeClampedFetch)
{
    TBitmap picture(2, 2);
    picture.SetPixel(0, 0, 0xFFFF0000);
    picture.SetPixel(1, 0, 0xFF00FF00);
    picture.SetPixel(0, 1, 0xFF0000FF);
    picture.SetPixel(1, 1, 0x80FFFF00);
    auto effect = Effect(
        "uniform shader iImage1;\n"
        "half4 main(float2 p) { return iImage1.eval(p); }\n");
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->FindChild("iImage1"));
    EXPECT_FALSE(effect->FindChild("iImage2"));
    TRuntimeShaderBuilder builder(effect);
    EXPECT_TRUE(builder.SetChild("iImage1", platform::MakeImageShader(picture, true, true)));
    EXPECT_FALSE(builder.SetChild("other", platform::MakeImageShader(picture)));
    const TBitmap b = Draw(builder, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), picture.Pixel(std::min(x, 1), std::min(y, 1))) << x << y;
    const TBitmap unbound = Draw(TRuntimeShaderBuilder(effect), 2, 2);
    EXPECT_EQ(unbound.Pixel(0, 0), 0u);
}

// A uniform set with another type than declared stays zero (no crash, no
// wrong byte count); uniforms the compiler dropped are still reported.
TEST(RuntimeEffect, MismatchedUniformTypeStaysZero)
{
    auto effect = Effect(
        "uniform float iResolution;\n"
        "uniform float4 iTime;\n"
        "uniform float unused;\n"
        "uniform int2 cells;\n"
        "half4 main(float2 p) { return half4(iResolution, iTime.x + float(cells.y) / 255.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->FindUniform("unused"));
    EXPECT_EQ(effect->FindUniform("unused")->Type, TSkSLType::Float);
    TRuntimeShaderBuilder builder(effect);
    EXPECT_FALSE(builder.SetUniform("iResolution", 8.0f, 8.0f));
    EXPECT_FALSE(builder.SetUniform("iTime", 100.0f));
    EXPECT_FALSE(builder.SetUniform("missing", 1.0f));
    const float three[] = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(builder.SetUniform("iTime", TSkSLType::Float4, three));
    EXPECT_EQ(Draw(builder, 2, 2).Pixel(0, 0), 0xFF000000u);
    const int cells[] = {0, 51};
    EXPECT_TRUE(builder.SetUniform("cells", TSkSLType::Int2, cells));
    EXPECT_NEAR(Channel(Draw(builder, 2, 2).Pixel(0, 0), 8), 51, 1);
}

// Compile errors are the front end's, "line:column: message" about the
// user's text and SkSL's type names.
TEST(RuntimeEffect, CompileErrorNamesTheUserLine)
{
    const std::string text =
        "uniform float iTime;\n"
        "half4 main(float2 p) {\n"
        "    float2 x = half3(1);\n"
        "    return half4(x, 0, 1);\n"
        "}\n";
    const auto made = TRuntimeEffect::MakeForShader(text);
    ASSERT_FALSE(made.Effect);
    EXPECT_EQ(made.ErrorText, "3:16: expected 'float2', but found 'half3'");

    const auto noEntry = TRuntimeEffect::MakeForShader("half4 f(float2 p) { return half4(1.0); }");
    EXPECT_FALSE(noEntry.Effect);
    EXPECT_NE(noEntry.ErrorText.find("main"), std::string::npos);
}

TEST(RuntimeEffect, TabIndentedTextCompiles)
{
    auto effect = Effect("uniform\tfloat2\tiResolution;\nhalf4\tmain(float2\tp)\t{\n\treturn\thalf4(1.0);\n}\n");
    ASSERT_TRUE(effect);
    EXPECT_EQ(Draw(TRuntimeShaderBuilder(effect), 1, 1).Pixel(0, 0), 0xFFFFFFFFu);
}

// The float target receives the colour exactly as returned.
TEST(RuntimeEffect, FloatTargetKeepsRawValues)
{
    auto effect = Effect("half4 main(float2 p) { return half4(p.x, -1.0, 2.5, 0.5); }");
    ASSERT_TRUE(effect);
    std::vector<float> rgba;
    std::string error;
    ASSERT_TRUE(platform::DrawShaderFloat(*TRuntimeShaderBuilder(effect).MakeShader(), 3, 2, rgba, &error)) << error;
    ASSERT_EQ(rgba.size(), 24u);
    EXPECT_FLOAT_EQ(rgba[4 * 2 + 0], 2.5f);  // pixel (2, 0): x = 2.5
    EXPECT_FLOAT_EQ(rgba[1], -1.0f);
    EXPECT_FLOAT_EQ(rgba[2], 2.5f);
    EXPECT_FLOAT_EQ(rgba[3], 0.5f);
}

// Without an EGL driver, compiling fails with a clear reason instead of
// crashing. Run in a fresh process so the driver has not been loaded yet.
TEST(RuntimeEffectDeathTest, NoEglGivesAClearError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/solvendra.json", 1);
            const auto made = TRuntimeEffect::MakeForShader("half4 main(float2 p) { return half4(1.0); }");
            std::fprintf(stderr, "%s\n", made.ErrorText.c_str());
            std::exit(!made.Effect && made.ErrorText.find("EGL") != std::string::npos ? 3 : 4);
        },
        testing::ExitedWithCode(3), "EGL");
}

// User names never meet the GLSL around them: a child named like the
// sampling helper's parameter, uniforms named like the functions the entry
// wrapper calls, names GLSL reserves or defines (keywords, built-ins, GL_
// macros, double underscores), a loop body redeclaring the loop's index.
// Each draws red.
TEST(RuntimeEffect, UserNamesNeverClashWithGlsl)
{
    const char* rows[] = {
        "uniform shader p;\nhalf4 main(float2 xy) { return p.eval(xy); }\n",
        "uniform float min; uniform float clamp;\nhalf4 main(float2 p) { return half4(min, clamp, 0, 1); }\n",
        "struct sample { float filter; };\n"
        "float texture(float x) { return x; }\n"
        "float outerProduct(float buffer) { return buffer * 0.0; }\n"
        "half4 main(float2 p) {\n"
        "    float GL_ES = 1; float GL_foo = 0; float a__b = 0; sample common = sample(1); float shared = 0;\n"
        "    float textureProjGradOffset = 0; float partition = 0;\n"
        "    return half4(texture(GL_ES) * common.filter, outerProduct(GL_foo) + a__b + shared,\n"
        "                 textureProjGradOffset + partition, 1);\n"
        "}\n",
        "half4 main(float2 p) {\n"
        "    float s = 0;\n"
        "    for (int i = 0; i < 2; i++) { int i = 5; s += float(i); }\n"
        "    return half4(s / 10, 0, 0, 1);\n"
        "}\n",
    };
    TBitmap red(1, 1);
    red.Clear(0xFFFF0000);
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        auto effect = Effect(text);
        ASSERT_TRUE(effect);
        TRuntimeShaderBuilder builder(effect);
        if (effect->FindChild("p")) EXPECT_TRUE(builder.SetChild("p", platform::MakeImageShader(red)));
        if (effect->FindUniform("min")) {
            EXPECT_TRUE(builder.SetUniform("min", 1.0f));
            EXPECT_TRUE(builder.SetUniform("clamp", 0.0f));
        }
        EXPECT_EQ(Draw(builder, 1, 1).Pixel(0, 0), 0xFFFF0000u);
    }
}

// Before the bands, a first tile is timed (on the clock the options give)
// and a projection for the whole picture beyond the bound refuses the
// drawing with the projection, leaving the picture untouched.
TEST(RuntimeEffect, FirstTileProjectsTheDrawingTime)
{
    auto effect = Effect("half4 main(float2 p) { return half4(1, 0, 0, 1); }");
    ASSERT_TRUE(effect);
    const auto shader = TRuntimeShaderBuilder(effect).MakeShader();
    // Every reading one second later: the first 8 x 8 tile takes a second,
    // 64 seconds for 64 x 64 pixels.
    double now = 0.0;
    platform::TShaderDrawOptions slow;
    slow.Clock = [&now] { return now += 1.0; };
    TBitmap b(64, 64);
    b.Clear(0x12345678);
    std::string error;
    EXPECT_FALSE(platform::DrawShader(*shader, b, &error, slow));
    EXPECT_EQ(error,
              "The shader would take about 64 s to draw this 64 x 64 picture (timed on a first tile of 8 x 8 pixels), "
              "more than the limit of 60 s");
    EXPECT_EQ(b.Pixel(63, 63), 0x12345678u);
    EXPECT_EQ(b.Pixel(0, 0), 0x12345678u);
    // 56 x 64 pixels project 56 seconds: drawn.
    TBitmap c(56, 64);
    now = 0.0;
    EXPECT_TRUE(platform::DrawShader(*shader, c, &error, slow)) << error;
    EXPECT_EQ(c.Pixel(55, 63), 0xFFFF0000u);
    // A clock that stands still: every tile is timed, nothing refused.
    platform::TShaderDrawOptions fast;
    fast.Clock = [] { return 5.0; };
    EXPECT_TRUE(platform::DrawShader(*shader, b, &error, fast)) << error;
    EXPECT_EQ(b.Pixel(63, 63), 0xFFFF0000u);
}

// Every SkSL type name of the dialect compiles, with inline functions,
// layout(color) and saturate.
TEST(RuntimeEffect, DialectTypeNamesCompile)
{
    auto effect = Effect(
        "layout(color) uniform half4 tint;\n"
        "uniform float3x3 m3; uniform half2x2 m2; uniform mat2 m22;\n"
        "uniform int4 i4;\n"
        "inline half3 f(float3 v) { return saturate(v * 2.0); }\n"
        "half4 main(float2 p) {\n"
        "    half h = half(i4.x);\n"
        "    float4 v = float4(f(m3 * float3(1.0)), h);\n"
        "    bool2 b2 = bool2(i4.x != 0, false);\n"
        "    int3 i3 = int3(i4.xyz); bool4 b4 = bool4(b2, b2);\n"
        "    float2 w = m2 * (m22 * float2(1.0)).xy;\n"
        "    return b4.x ? half4(v) : tint + half4(w, float(i3.y), 0.0);\n"
        "}\n");
    ASSERT_TRUE(effect);
    TRuntimeShaderBuilder builder(effect);
    EXPECT_TRUE(builder.SetUniform("tint", 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(Draw(builder, 1, 1).Pixel(0, 0), 0xFF0000FFu);
}

}  // namespace
