#include "platform/draw/skia2d.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/thread_pool.h"

using namespace platform;
using namespace platform::sk;

namespace {

constexpr TAlphaColor kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

TBitmap Drawn(int w, int h, const TPaint& paint)
{
    TBitmap b(w, h);
    b.Clear(0xFF123456);
    SkiaDraw(b, [&](TCanvas& c) { c.DrawPaint(paint); });
    return b;
}

TPaint WithShader(TShaderPtr shader)
{
    TPaint p;
    p.Shader = std::move(shader);
    return p;
}

}  // namespace

TEST(SkiaDraw, RefusesAnEmptyBitmapAndStartsFromTransparent)
{
    TBitmap empty;
    EXPECT_THROW(
        try { SkiaDraw(empty, [](TCanvas&) {}); } catch (const ESkiaError& e) {
            EXPECT_STREQ(e.what(), "Invalid bitmap");
            throw;
        },
        ESkiaError);

    TBitmap b(3, 2);
    b.Clear(0xFFFFFFFF);
    SkiaDraw(b, [](TCanvas&) {});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), 0u);
}

TEST(SkiaGradients, SweepSpreadsColoursClockwiseFromTheXAxis)
{
    // Centre (10, 10) of a 20 x 20 picture, at a pixel corner; colours red,
    // green and blue at angles 0, 180 and 360 degrees.
    const TBitmap b = Drawn(20, 20, WithShader(MakeSweepGradient(10, 10, {kRed, kGreen, kBlue})));
    // Just right of the centre, a hair below the axis: angle near 0 -> red.
    EXPECT_GE(static_cast<int>((b.Pixel(19, 10) >> 16) & 0xFF), 245);
    EXPECT_LE(static_cast<int>((b.Pixel(19, 10) >> 8) & 0xFF), 10);
    // Straight below (clockwise 90 degrees): halfway between red and green.
    const TAlphaColor below = b.Pixel(10, 19);
    EXPECT_NEAR(static_cast<int>((below >> 16) & 0xFF), 128, 8);
    EXPECT_NEAR(static_cast<int>((below >> 8) & 0xFF), 128, 8);
    // Left: angle near 180 -> green.
    const TAlphaColor left = b.Pixel(0, 9);
    EXPECT_GE(static_cast<int>((left >> 8) & 0xFF), 245);
    // Above (270): halfway between green and blue.
    const TAlphaColor above = b.Pixel(10, 0);
    EXPECT_NEAR(static_cast<int>((above >> 8) & 0xFF), 128, 8);
    EXPECT_NEAR(static_cast<int>(above & 0xFF), 128, 8);
}

TEST(SkiaGradients, RadialInterpolatesStraightColoursAndClamps)
{
    // Black to transparent white over radius 10 around a pixel centre.
    const TBitmap b = Drawn(30, 1, WithShader(MakeRadialGradient(0.5f, 0.5f, 10, {0xFF000000, 0x00FFFFFF})));
    EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);  // distance 0
    // Distance 5: straight interpolation halfway, alpha 127.5 -> 128 (ties to even),
    // colour 127.5 -> 128; drawn onto transparent it is stored as is.
    EXPECT_EQ(b.Pixel(5, 0), 0x80808080u);
    EXPECT_EQ(b.Pixel(25, 0), 0u);  // beyond the radius: the last colour (transparent)
}

TEST(SkiaGradients, OneColourFillsAndNoColourDrawsNothing)
{
    const TBitmap solid = Drawn(4, 4, WithShader(MakeSweepGradient(2, 2, {kBlue})));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(solid.Pixel(x, y), kBlue);
    EXPECT_EQ(MakeRadialGradient(1, 1, 3, {}), nullptr);
}

TEST(SkiaPerlin, LatticePointsGiveTheMidValueAndZeroTurbulence)
{
    // With base frequency 2 every pixel centre (x + 0.5) lands on a lattice
    // point, where gradient noise is 0 in every octave: fractal noise maps 0
    // to 127.5 (rounded to 128), turbulence to 0.
    const TBitmap fractal = Drawn(8, 8, WithShader(MakePerlinFractalNoise(2, 2, 3, 7)));
    const TBitmap turbulence = Drawn(8, 8, WithShader(MakePerlinTurbulence(2, 2, 3, 7)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(fractal.Pixel(x, y), 0x80808080u);
            EXPECT_EQ(turbulence.Pixel(x, y), 0u);
        }
}

TEST(SkiaPerlin, SeedsAreTruncatedAndNoiseIsDeterministicWhateverTheThreads)
{
    const auto draw = [](float seed, bool turbulence) {
        const TShaderPtr s = turbulence ? MakePerlinTurbulence(0.05f, 0.03f, 4, seed)
                                        : MakePerlinFractalNoise(0.05f, 0.03f, 4, seed);
        return Drawn(40, 30, WithShader(s));
    };
    const auto same = [](const TBitmap& a, const TBitmap& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
        return true;
    };
    const TBitmap a = draw(3.9f, false);
    EXPECT_TRUE(same(a, draw(3.0f, false)));  // truncated toward zero
    EXPECT_FALSE(same(a, draw(4.0f, false)));
    // The generator's seed set-up maps 0 and 1 to the same sequence.
    EXPECT_TRUE(same(draw(0, true), draw(1, true)));

    const int workers = WorkerCount();
    SetWorkerCount(1);
    const TBitmap serial = draw(3, true);
    SetWorkerCount(workers);
    EXPECT_TRUE(same(serial, draw(3, true)));

    // The noise varies over the picture, in every channel.
    for (int shift : {0, 8, 16, 24}) {
        std::set<uint32_t> values;
        for (int x = 0; x < 40; ++x) values.insert((a.Pixel(x, 15) >> shift) & 0xFF);
        EXPECT_GT(values.size(), 10u) << shift;
    }
}

TEST(SkiaColorFilter, MatrixRowsOnStraightComponentsClampedAndRounded)
{
    struct Case {
        const char* name;
        TColorMatrix m;
        TAlphaColor in, want;
        const char* working;
    };
    const Case cases[] = {
        {"invert", {-1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0}, 0x80102030, 0x80EFDFCF,
         "255 - c per colour channel, alpha row keeps alpha"},
        {"luminance to alpha", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125f, 0.7154f, 0.0721f, 0, 0},
         0xFFFFFFFF, 0xFF000000, "colours 0; alpha 0.2125 + 0.7154 + 0.0721 = 1.0 -> 255"},
        {"offset clamps", {1, 0, 0, 0, 0.6f, 0, 1, 0, 0, -0.6f, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 0xFF808080, 0xFFFF0080,
         "128/255 + 0.6 > 1 -> 255; 128/255 - 0.6 < 0 -> 0; blue kept"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeColorMatrixFilter(c.m)->Apply(c.in), c.want) << c.name << ": " << c.working;
    }
    // Warm: red 200 x 1.06 = 212.0; green 250 x 1.01 = 252.5 in float arithmetic
    // lands a hair off the tie, blue 200 x 0.93 = 186.0.
    const TColorMatrix warmMatrix = {1.06f, 0, 0, 0, 0, 0, 1.01f, 0, 0, 0, 0, 0, 0.93f, 0, 0, 0, 0, 0, 1, 0};
    const TAlphaColor warm = MakeColorMatrixFilter(warmMatrix)->Apply(0xFFC8FAC8);
    EXPECT_EQ((warm >> 16) & 0xFF, 212u);
    EXPECT_NEAR(static_cast<int>((warm >> 8) & 0xFF), 252, 1);
    EXPECT_EQ(warm & 0xFF, 186u);
}

TEST(SkiaCanvas, RectCoversPixelCentresAndImageIsFilteredAtItsOffset)
{
    TBitmap b(6, 4);
    SkiaDraw(b, [](TCanvas& c) {
        TPaint p;
        p.Color = kRed;
        c.DrawRect(TRectF(0.6f, 0.5f, 3.5f, 2.4f), p);  // centres 1.5, 2.5 across; 0.5, 1.5 down
    });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), (x >= 1 && x <= 2 && y <= 1) ? kRed : 0u) << x << "," << y;

    TBitmap image(2, 2);
    image.Clear(0x80102030);
    TPaint invert;
    invert.ColorFilter = MakeColorMatrixFilter({-1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0});
    SkiaDraw(b, [&](TCanvas& c) { c.DrawImage(image, 5, -1, &invert); });  // clipped to one pixel
    EXPECT_EQ(b.Pixel(5, 0), 0x80EFDFCFu);
    EXPECT_EQ(b.Pixel(4, 0), 0u);
    EXPECT_EQ(b.Pixel(5, 1), 0u);
}
