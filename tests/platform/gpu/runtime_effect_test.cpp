// The runtime-effect stand-in on the GLES 3 context of the GL worker:
// coordinates, uniforms and children, straight alpha, bands and tiles,
// compile errors with the user's line and column, a clear error without
// EGL, the time limit before and during the drawing, stops, and a driver
// crash that ends only the worker.
#include "platform/gpu/runtime_effect.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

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
// a stop between bands leaves the picture untouched.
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

    // A stop between bands leaves the picture as it was.
    const TBitmap stopped =
        Draw(builder, 37, 23, {.BandRows = 6, .BetweenBands = [] { return false; }, .MaxTileSide = 0});
    for (int y = 0; y < 23; ++y) EXPECT_EQ(stopped.Pixel(3, y), 0x12345678u) << y;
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

// A clock that a drawing moves on: every tile drawn costs the seconds its
// rows cost per pixel, so a test decides where a shader is heavy without
// taking the time.
struct SimulatedClock {
    std::function<double(int y)> perPixel;
    double firstDraw = 0.0;  // the driver's code generation at the first draw
    double now = 0.0;
    std::vector<std::array<int, 4>> tiles;
    std::vector<double> costs;

    platform::TShaderDrawOptions Options()
    {
        platform::TShaderDrawOptions o;
        o.Clock = [this] { return now; };
        o.TileDrawn = [this](int x, int y, int w, int h) {
            double cost = tiles.empty() ? firstDraw : 0.0;
            for (int r = y; r < y + h; ++r) cost += perPixel(r) * w;
            now += cost;
            tiles.push_back({x, y, w, h});
            costs.push_back(cost);
        };
        return o;
    }
};

// Before the bands, tiles spread over the picture are timed and a
// projection beyond the limit refuses the drawing with it, the picture
// untouched; the same shader on a smaller picture is drawn.
TEST(RuntimeEffect, TimedTilesProjectTheDrawingTime)
{
    auto effect = Effect("half4 main(float2 p) { return half4(1, 0, 0, 1); }");
    ASSERT_TRUE(effect);
    const auto shader = TRuntimeShaderBuilder(effect).MakeShader();
    SimulatedClock clock{[](int) { return 1.0 / 64; }};
    TBitmap b(64, 64);
    b.Clear(0x12345678);
    std::string error;
    EXPECT_FALSE(platform::DrawShader(*shader, b, &error, clock.Options()));
    EXPECT_EQ(error,
              "The shader would take about 64 s to draw this 64 x 64 picture (timed on 9 tiles of 2 x 2 pixels "
              "spread over it), more than the limit of 60 s");
    for (int y = 0; y < 64; ++y) ASSERT_EQ(b.Pixel(y, y), 0x12345678u);
    // The timed tiles: the corners, the middles of the edges, the centre.
    std::set<std::pair<int, int>> places;
    for (const auto& t : clock.tiles)
        if (t[2] == 2) places.insert({t[0], t[1]});
    EXPECT_EQ(places, (std::set<std::pair<int, int>>{
                          {0, 0}, {31, 0}, {62, 0}, {0, 31}, {31, 31}, {62, 31}, {0, 62}, {31, 62}, {62, 62}}));

    TBitmap c(56, 64);
    clock.now = 0.0;
    EXPECT_TRUE(platform::DrawShader(*shader, c, &error, clock.Options())) << error;
    EXPECT_EQ(c.Pixel(55, 63), 0xFFFF0000u);
}

// The driver's code generation at the first draw is timed apart from the
// drawing: past the limit the message names it (with the program's size);
// the projection counts the drawing alone, against what the compile and
// the code generation left of the limit. The picture stays as it was.
TEST(RuntimeEffect, CodeGenerationIsTimedApartFromTheDrawing)
{
    auto effect = Effect("half4 main(float2 p) { return half4(1, 0, 0, 1); }");
    ASSERT_TRUE(effect);
    const auto shader = TRuntimeShaderBuilder(effect).MakeShader();
    const auto perPixel = [](int) { return 1.0 / 256; };  // 16 s for 64 x 64
    struct Row {
        double compile, firstDraw;
        std::string error;  // empty: drawn
    } rows[] = {
        {0.0, 70.0, "The shader reached the limit of 60 s while the graphics driver prepared it (generating its "
                    "code, about " + std::to_string(static_cast<long long>(effect->Size() + 0.5)) +
                        " operations); the picture is left as it was"},
        {0.0, 30.0, ""},
        {20.0, 30.0, "The shader would take about 16 s to draw this 64 x 64 picture (timed on 9 tiles of 2 x 2 "
                     "pixels spread over it), more than the 10 s left of the limit of 60 s (the graphics driver "
                     "took 50 s to compile and prepare it)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.firstDraw + row.compile);
        SimulatedClock clock{perPixel, row.firstDraw};
        platform::TShaderDrawOptions options = clock.Options();
        options.SecondsSpent = row.compile;
        TBitmap b(64, 64);
        b.Clear(0x12345678);
        std::string error;
        EXPECT_EQ(platform::DrawShader(*shader, b, &error, options), row.error.empty());
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(b.Pixel(63, 63), row.error.empty() ? 0xFFFF0000u : 0x12345678u);
    }
}

// A shader cheap above row 40 and heavy below it on 1600 x 1200 (it ran 95
// s when only the top-left corner was timed): the timed tiles see the heavy
// rows and refuse it. A lighter one that the projection lets through
// (about 74 s in truth) is cut at the limit while drawing: the picture is
// left as it was and the message says how far it got. No band takes more
// than about half a second, so a stop between bands comes soon.
TEST(RuntimeEffect, TheLimitHoldsWhereverTheShaderIsHeavy)
{
    auto effect = Effect(
        "half4 main(float2 p) {\n"
        "    float v = 0.0;\n"
        "    if (p.y >= 40.0) { for (int i = 0; i < 200; i++) { v = fract(v + sin(p.x * 0.01 + float(i))); } }\n"
        "    return half4(v, 0.0, 0.0, 1.0);\n"
        "}\n");
    ASSERT_TRUE(effect);
    const auto shader = TRuntimeShaderBuilder(effect).MakeShader();
    TBitmap b(1600, 1200);
    b.Clear(0x12345678);
    const auto untouched = [&b] {
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (b.Pixel(x, y) != 0x12345678u) return false;
        return true;
    };
    const auto heavyBelow40 = [](double heavy) {
        return [heavy](int y) { return y < 40 ? 1e-9 : heavy; };
    };
    std::string error;
    SimulatedClock refused{heavyBelow40(51e-6)};
    EXPECT_FALSE(platform::DrawShader(*shader, b, &error, refused.Options()));
    EXPECT_EQ(error.rfind("The shader would take about 6", 0), 0u) << error;
    EXPECT_NE(error.find("to draw this 1600 x 1200 picture (timed on 9 tiles of "), std::string::npos) << error;
    EXPECT_TRUE(untouched());

    SimulatedClock cut{heavyBelow40(40e-6)};
    EXPECT_FALSE(platform::DrawShader(*shader, b, &error, cut.Options()));
    const std::string head = "The shader reached the limit of 60 s after drawing ";
    ASSERT_EQ(error.rfind(head, 0), 0u) << error;
    const int rows = std::atoi(error.c_str() + head.size());
    EXPECT_GT(rows, 900);
    EXPECT_LT(rows, 1000);
    EXPECT_NE(error.find(" of 1200 rows of this 1600 x 1200 picture; the picture is left as it was"),
              std::string::npos)
        << error;
    EXPECT_TRUE(untouched());
    EXPECT_LE(cut.now, 60.0 + 2 * platform::kShaderBandSeconds);
    for (size_t i = 0; i < cut.tiles.size(); ++i)
        if (cut.tiles[i][2] == 1600) EXPECT_LE(cut.costs[i], 2 * platform::kShaderBandSeconds) << cut.tiles[i][1];
}

// A stop asked for while a long band is drawn (a clock that stands still
// lets the whole picture be one band) ends the drawing soon: the band is cut
// short by ending the worker, the picture is as it was, and the next drawing
// runs in a new worker.
TEST(RuntimeEffect, AStopCutsALongBandShort)
{
    auto effect = Effect(
        "half4 main(float2 p) {\n"
        "    float v = p.x;\n"
        "    for (int i = 0; i < 5000; i++) { v = fract(v * 1.37 + sin(v + float(i))); }\n"
        "    return half4(v, 0.0, 0.0, 1.0);\n"
        "}\n");
    ASSERT_TRUE(effect);
    const auto shader = TRuntimeShaderBuilder(effect).MakeShader();
    TBitmap b(512, 512);
    b.Clear(0x12345678);
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    platform::TShaderDrawOptions options;
    options.BandRows = 512;
    options.Clock = [] { return 0.0; };
    options.MaxSeconds = 30;  // a stop that fails shows as the limit
    options.StopRequested = [&] { return seconds() > 0.3; };
    std::string error;
    EXPECT_TRUE(platform::DrawShader(*shader, b, &error, options)) << error;
    EXPECT_LT(seconds(), 0.3 + platform::kShaderStopGraceSeconds + 2.0);
    EXPECT_EQ(b.Pixel(0, 0), 0x12345678u);
    EXPECT_EQ(b.Pixel(511, 511), 0x12345678u);

    auto red = Effect("half4 main(float2 p) { return half4(1, 0, 0, 1); }");
    ASSERT_TRUE(red);
    EXPECT_EQ(Draw(TRuntimeShaderBuilder(red), 4, 4).Pixel(3, 3), 0xFFFF0000u);
}

// A driver that crashes ends only the GL worker: the compile or the drawing
// fails with its message, the picture is untouched, and the next use runs
// in a new worker, where an effect made before is compiled again. The two
// texts that crashed Mesa's compiler (INT_MIN / -1) compile or are refused,
// and the program lives on.
TEST(RuntimeEffect, ADriverCrashIsAMessage)
{
    auto red = Effect("half4 main(float2 p) { return half4(1, 0, 0, 1); }");
    ASSERT_TRUE(red);
    const auto redDraws = [&red] { return Draw(TRuntimeShaderBuilder(red), 4, 4).Pixel(3, 3) == 0xFFFF0000u; };
    platform::CrashGLWorkerAtNext(platform::TGLWorkerCrash::Compile);
    const auto crashed = TRuntimeEffect::MakeForShader("half4 main(float2 p) { return half4(0, 1, 0, 1); }");
    EXPECT_FALSE(crashed.Effect);
    EXPECT_EQ(crashed.ErrorText, platform::kShaderCompileCrashText);
    EXPECT_TRUE(redDraws());

    platform::CrashGLWorkerAtNext(platform::TGLWorkerCrash::Draw);
    TBitmap b(40, 70);
    b.Clear(0x12345678);
    std::string error;
    EXPECT_FALSE(platform::DrawShader(*TRuntimeShaderBuilder(red).MakeShader(), b, &error));
    EXPECT_EQ(error, platform::kShaderDrawCrashText);
    EXPECT_EQ(b.Pixel(0, 0), 0x12345678u);
    EXPECT_TRUE(redDraws());

    for (const char* division : {"const int k = (-2147483647 - 1) / -1;", "int a = -2147483647 - 1; int k = a / -1;"}) {
        SCOPED_TRACE(division);
        const auto made = TRuntimeEffect::MakeForShader(std::string("half4 main(float2 p) { ") + division +
                                                        " return half4(float(k), 0, 0, 1); }");
        if (made.Effect) {
            TBitmap d(2, 2);
            EXPECT_TRUE(platform::DrawShader(*TRuntimeShaderBuilder(made.Effect).MakeShader(), d, &error) ||
                        !error.empty());
        } else {
            EXPECT_FALSE(made.ErrorText.empty());
        }
        EXPECT_TRUE(redDraws());
    }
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
