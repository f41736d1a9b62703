/*
 * Compares the brushed metal filter with a slow reference that builds the same noise and blurs it
 * in the plainest way, checking both the pixels and the state Rnd is left in. Rnd's seed is shared
 * global state, so it is set again right before each run whose draws matter; a draw added, dropped
 * or moved then shows as a difference. The last test stops metal, wood and caustics runs part way
 * and checks how many draws were made by then.
 */
#include "filters/brushed_metal.h"
#include "filters/caustics.h"
#include "filters/wood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "filters/noise.h"
#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

#include <functional>
#include "texture_fixture.h"

namespace {

using filters::BrushedMetalFilter;
using filters::CausticsFilter;
using filters::WoodFilter;
using platform::TAlphaColor;
using platform::TBitmap;
using texture_testing::Advance;
using texture_testing::RndState;

class BrushedMetal : public texture_testing::TextureTest {};

const std::string kGradient = "$FF000000$FFFFFFFF,$0000$2710";

// Brushed metal written out plainly: the noise of the whole picture drawn in
// raster order from Rnd itself, then each output pixel the mean of the window
// summed afresh (no running sum), the row wrapping round.
TBitmap MetalOracle(int W, int H, int radius, float amount, TAlphaColor colour, float shine, bool monochrome)
{
    std::vector<int> noise(static_cast<size_t>(W) * H * 3);
    const int base[3] = {pixel::RedComponent(colour), pixel::GreenComponent(colour), pixel::BlueComponent(colour)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Half a sine wave across the row, 0 at column 0 and full at W / 2. With shine 0.8 and
            // W 40 it adds 204 at column 20 and 16 at column 1.
            const int f =
                shine != 0.0f ? static_cast<int>(std::trunc(shine * 255.0 * std::sin(std::numbers::pi * x / W))) : 0;
            int* px = &noise[(static_cast<size_t>(y) * W + x) * 3];
            if (monochrome) {
                const double R = pixel::Rnd::Random();
                // One draw shifts all three channels alike; the colour branch draws once per
                // channel. With amount 0.8, a draw of 0.25 gives -0.5 * 255 * 0.8 = -102.
                const int n = static_cast<int>(std::trunc((2 * R - 1) * 255 * amount));
                for (int c = 0; c < 3; ++c) px[c] = std::clamp(base[c] + f + n, 0, 255);
            } else {
                for (int c = 0; c < 3; ++c)
                    px[c] = std::clamp(
                        base[c] + f + static_cast<int>(std::trunc(255 * (2 * pixel::Rnd::Random() - 1) * amount)), 0,
                        255);
            }
        }
    const int r = std::max(radius, 1);
    TBitmap out(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            long sum[3] = {0, 0, 0};
            for (int i = x - r; i <= x + r; ++i) {
                // The % operator keeps the sign of a negative column, so W is added before the
                // second one. With W 7, column -9 becomes -2, then 5.
                const int col = ((i % W) + W) % W;
                for (int c = 0; c < 3; ++c) sum[c] += noise[(static_cast<size_t>(y) * W + col) * 3 + c];
            }
            // A window wider than the row counts some columns more than once, and each repeat
            // belongs in the mean: radius 9 on 7 columns still divides by 19.
            const long n = 2 * r + 1;
            out.SetPixel(x, y, pixel::Color32(sum[0] / n, sum[1] / n, sum[2] / n, 255));
        }
    return out;
}

TEST_F(BrushedMetal, BrushedMetalReplaysRndInRasterOrder)
{
    struct Case {
        int W, H, radius;
        float amount, shine;
        bool monochrome;
    } cases[] = {
        {9, 5, 2, 0.8f, 0.5f, false},
        {9, 5, 0, 0.8f, 0.0f, true},     // radius 0 blurs with 1
        {7, 4, 9, 1.0f, 0.3f, false},    // window wider than the row
        {40, 20, 30, 0.6f, 0.5f, true},  // more than one band of rows
    };
    const TAlphaColor colour = 0x40887766u;  // its alpha never reaches the output
    for (const Case& c : cases) {
        pixel::Rnd::RandSeed = 555;
        const TBitmap expected = MetalOracle(c.W, c.H, c.radius, c.amount, colour, c.shine, c.monochrome);
        const uint32_t after = RndState();
        const TBitmap source = testing_support::NoiseBitmap(c.W, c.H, 1);
        TBitmap destination = source;
        pixel::Rnd::RandSeed = 555;
        BrushedMetalFilter(source, destination, c.radius, c.amount, colour, c.shine, c.monochrome);
        EXPECT_TRUE(testing_support::SamePixels(destination, expected)) << c.W << "x" << c.H << " r" << c.radius;
        EXPECT_EQ(RndState(), after);
        // Pins the number of draws without relying on the oracle: 9 x 5 takes 135 in colour and 45
        // in monochrome.
        EXPECT_EQ(RndState(), Advance(555, static_cast<uint64_t>(c.W) * c.H * (c.monochrome ? 1 : 3)));
        EXPECT_TRUE(testing_support::SamePixels(source, testing_support::NoiseBitmap(c.W, c.H, 1)));
    }
}

TEST_F(BrushedMetal, BrushedMetalFlatAndShine)
{
    const TBitmap source(12, 3);
    TBitmap flat(12, 3);
    // With amount and shine 0 each sample equals the base colour, and so does the mean. Alpha 0 in
    // the argument still comes out as 255.
    BrushedMetalFilter(source, flat, 4, 0.0f, 0x00336699u, 0.0f, false);
    EXPECT_TRUE(testing_support::SamePixels(flat, testing_support::Filled(12, 3, 0xFF336699u)));

    TBitmap shiny(40, 2);
    BrushedMetalFilter(source, shiny, 1, 0.0f, 0xFF000000u, 0.8f, true);
    // Brightest about the middle column, darkest at the edges.
    const int middle = pixel::RedComponent(shiny.Pixel(20, 0));
    EXPECT_GT(middle, 190);
    // Columns 0 to 2 hold 0, 16 and 31, whose mean is 15.
    EXPECT_LT(pixel::RedComponent(shiny.Pixel(1, 0)), 30);
    for (int x = 1; x < 20; ++x) EXPECT_LE(pixel::RedComponent(shiny.Pixel(x, 1)), middle);
}

}  // namespace

namespace {

// A stop after k rows leaves Rnd advanced by exactly the draws of those rows.
TEST_F(BrushedMetal, StopLeavesRndAfterTheRowsDone)
{
    constexpr int W = 11, H = 40, kRows = 19;
    struct Case {
        const char* name;
        std::function<void(TBitmap&)> run;
        // Expected draws after 19 rows: 627 for colour metal, 209 for grey, 19 for wood, and 1254
        // for caustics, which takes two for each of 3 samples a pixel.
        uint64_t drawsPerRow;
    } cases[] = {
        {"metal", [](TBitmap& b) { BrushedMetalFilter(TBitmap(b), b, 3, 0.5f, 0xFF808080u, 0.2f, false); }, 3ull * W},
        {"metal grey", [](TBitmap& b) { BrushedMetalFilter(TBitmap(b), b, 3, 0.5f, 0xFF808080u, 0.2f, true); }, W},
        {"wood",
         [](TBitmap& b) {
             WoodFilter(b, {.scale = 9.0f, .stretch = 0.2f, .angle = static_cast<float>(270 * 0.017453292519943295),
                            .monochrome = true, .gradientText = kGradient});
         },
         1},
        {"caustics",
         [](TBitmap& b) { CausticsFilter(b, {.scale = 6.0f, .time = 1.0f, .samples = 3, .background = 0xFF000000u}); },
         3ull * 2 * W},
    };
    for (const Case& c : cases) {
        TBitmap b(W, H);
        pixel::Rnd::RandSeed = 2024;
        // Given 20, one more than the rows that count as done, so the row where the stop falls
        // must draw nothing. With 40 rows, a run that ignored the stop would draw too much.
        testing_support::StopTrigger stop(kRows + 1);
        c.run(b);
        EXPECT_EQ(RndState(), Advance(2024, kRows * c.drawsPerRow)) << c.name;
    }
}

}  // namespace
