/*
 * Checks the grain, channel mix, gain, posterize, tone and threshold filters against results
 * worked out pixel by pixel. The grain tests replay the random draws in raster order, through Lcg
 * or through the real generators, and compare both the pixels and the state left behind, since
 * later users of the generator continue from it. Uniform grain draws from pixel::Rnd alone, while
 * Gaussian grain takes its density draws there and its deviates from platform::rtl. Both states
 * are global, so they are seeded right before each run that is compared.
 */
#include "filters/point_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pixel/hsl.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/rtl_random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class PointFilters : public testing_support::FreshServices {};

// Rnd's generator written out here: draws counted one by one.
struct Lcg {
    uint32_t s;
    double Next()
    {
        // The unsigned product wraps modulo 2^32, which is the modulus of the generator. Dividing
        // the state by 2^32 then gives a value from 0 up to, but not including, 1.
        s = s * 134775813u + 1u;
        return s * (1.0 / 4294967296.0);
    }
};

// Takes 64 bits so that a channel plus a large deviation is limited before it is narrowed to int.
int Clamp(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

// Uniform grain pixel by pixel in raster order, with every draw spelled out.
TBitmap UniformGrain(const TBitmap& in, uint32_t seed, int amount, bool mono, float density, uint32_t& after)
{
    TBitmap out = in;
    Lcg g{seed};
    // Truncation goes towards zero: with amount 60 a draw of 0.25 gives -30, and results between
    // -1 and 1 all become 0.
    auto deviation = [&] { return static_cast<int64_t>(std::trunc((2.0 * g.Next() - 1.0) * amount)); };
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x) {
            // The density draw is spent even on a pixel that is then skipped. A skipped pixel thus
            // costs one draw, a mono pixel two and a coloured one four; a density of 1 or more
            // skips none.
            if (g.Next() > density) continue;
            const TAlphaColor c = in.Pixel(x, y);
            // The deviations are drawn in the order red, green, blue; another order would shift
            // the same numbers to other channels.
            int64_t n[3];
            if (mono)
                n[0] = n[1] = n[2] = deviation();
            else
                for (auto& v : n) v = deviation();
            out.SetPixel(x, y,
                         pixel::Color32(Clamp(pixel::RedComponent(c) + n[0]), Clamp(pixel::GreenComponent(c) + n[1]),
                                        Clamp(pixel::BlueComponent(c) + n[2]), pixel::AlphaComponent(c)));
        }
    after = g.s;
    return out;
}

TEST_F(PointFilters, UniformNoiseReplaysRndInRasterOrder)
{
    const TBitmap source = NoiseBitmap(37, 23, 3);
    // Amount 500 drives many channels into the limits, while the densities below 1 make the number
    // of draws vary from pixel to pixel.
    struct Case {
        int amount;
        bool mono;
        float density;
    } cases[] = {{60, false, 10}, {60, true, 10}, {500, false, 1}, {25, false, 0.5f}, {25, true, 0.2f}};
    for (const Case& c : cases)
        for (int workers : {1, 4}) {
            platform::SetWorkerCount(workers);
            uint32_t after = 0;
            const TBitmap expected = UniformGrain(source, 4242u, c.amount, c.mono, c.density, after);
            TBitmap b = source;
            pixel::Rnd::RandSeed = 4242;
            NoiseFilter(b, c.amount, UNIFORM, c.mono, c.density);
            EXPECT_TRUE(SamePixels(b, expected)) << c.amount << " " << c.mono << " " << c.density;
            // The 32-bit state is compared as a signed number: 0x80000000 must read as -2147483648
            // in the wider RandSeed.
            EXPECT_EQ(pixel::Rnd::RandSeed, static_cast<int32_t>(after)) << "state left sign-extended";
        }
}

TEST_F(PointFilters, NoiseOfAmountZeroStillAdvancesRnd)
{
    const TBitmap source = NoiseBitmap(9, 4, 8);
    const struct {
        int distribution;
        bool mono;
        // Counts draws from Rnd only. Gaussian grain takes one per pixel for the density, as its
        // deviates come from the other generator. Distribution 7 is expected to draw as UNIFORM
        // does.
        int drawsPerPixel;
    } cases[] = {{GAUSSIAN, false, 1}, {GAUSSIAN, true, 1}, {UNIFORM, true, 2}, {UNIFORM, false, 4}, {7, false, 4}};
    for (const auto& c : cases) {
        TBitmap b = source;
        pixel::Rnd::RandSeed = 99;
        NoiseFilter(b, 0, c.distribution, c.mono, 10);
        EXPECT_TRUE(SamePixels(b, source));
        Lcg g{99};
        // 36 is the pixel count of the 9 x 4 bitmap; a density of 10 skips no pixel, so the total
        // is exact.
        for (int i = 0; i < 36 * c.drawsPerPixel; ++i) g.Next();
        EXPECT_EQ(static_cast<uint32_t>(pixel::Rnd::RandSeed), g.s) << c.distribution << " " << c.mono;
    }
}

TEST_F(PointFilters, UniformDeviationRangeAndStopKeepsTheStateOfTheRowsDone)
{
    // Grey 128 with amount 100: Trunc of [-100, 100) reaches -100 only for a
    // draw of exactly 0, so the deviations seen lie in -99..99.
    TBitmap b = Filled(64, 64, 0xFF808080u);
    pixel::Rnd::RandSeed = 1;
    NoiseFilter(b, 100, UNIFORM, true, 10);
    int low = 255, high = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            low = std::min(low, pixel::RedComponent(b.Pixel(x, y)));
            high = std::max(high, pixel::RedComponent(b.Pixel(x, y)));
        }
    // The ends are 128 - 99 and 128 + 99. Both must be met among the 4096 pixels, so the test
    // depends on this seed as well as on the range.
    EXPECT_EQ(low, 29);
    EXPECT_EQ(high, 227);

    // A stop before row 3: rows 0..2 noised, the state after exactly their draws.
    platform::SetWorkerCount(4);
    const TBitmap source = NoiseBitmap(20, 40, 2);
    TBitmap stopped = source;
    int yields = 0;
    // One yield comes before each row, so the fourth falls before row 3.
    pixel::ApplicationProcessMessages = [&] {
        if (++yields == 4) pixel::FlagEnd = 1;
    };
    pixel::Rnd::RandSeed = 5;
    NoiseFilter(stopped, 50, UNIFORM, false, 10);
    uint32_t after = 0;
    // UniformGrain steps its own Lcg and leaves Rnd alone, so the state left by the stopped run
    // can still be checked below.
    const TBitmap full = UniformGrain(source, 5, 50, false, 10, after);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(stopped.Pixel(x, y), y < 3 ? full.Pixel(x, y) : source.Pixel(x, y)) << x << "," << y;
    // Three rows of 20 pixels at four draws each make 240 draws. Draws for later rows must not
    // show in the state, even with four workers.
    Lcg g{5};
    for (int i = 0; i < 3 * 20 * 4; ++i) g.Next();
    EXPECT_EQ(static_cast<uint32_t>(pixel::Rnd::RandSeed), g.s);
}

TEST_F(PointFilters, GaussianDeviatesAreStandardNormal)
{
    platform::rtl::RandSeed = 12345;
    double sum = 0, squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double g = GaussianDeviate();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        squares += g * g;
    }
    // The mean of 20000 deviates has a standard error of about 0.007 and the mean square one of
    // about 0.01, so the limits lie some four and five errors away.
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(squares / n, 1.0, 0.05);

    // A first pair outside the unit circle is drawn again: find a seed whose
    // first pair is rejected, then the deviate comes from the second pair.
    uint32_t seed = 1;
    // About 21 percent of pairs fall outside the circle (1 - pi / 4), so the search ends after a
    // few seeds.
    for (;; ++seed) {
        Lcg g{seed};
        const double a = 2 * g.Next() - 1, b = 2 * g.Next() - 1;
        if (a * a + b * b >= 1.0) break;
    }
    Lcg g{seed};
    g.Next();
    g.Next();
    platform::rtl::RandSeed = g.s;  // the state after the rejected pair
    const float fromSecondPair = GaussianDeviate();
    platform::rtl::RandSeed = seed;
    // Exact equality is right because both calls end on the same pair. It also requires that no
    // spare deviate is kept from one call to the next, as that would be returned here instead.
    EXPECT_EQ(GaussianDeviate(), fromSecondPair);
}

TEST_F(PointFilters, GaussianGrainDrawsPixelByPixelInRasterOrder)
{
    // Both generators seeded: the grain is the raster-order sequence of
    // density draws (Rnd) and deviates (run-time generator), whatever the
    // number of threads.
    const TBitmap source = NoiseBitmap(40, 37, 6);
    for (bool mono : {false, true})
        for (float density : {10.0f, 0.4f})
            for (int workers : {1, 4}) {
                platform::SetWorkerCount(workers);
                pixel::Rnd::RandSeed = 17;
                platform::rtl::RandSeed = 23;
                TBitmap expected = source;
                for (int y = 0; y < 37; ++y)
                    for (int x = 0; x < 40; ++x) {
                        // Density and deviates use separate states, so a skipped pixel advances
                        // Rnd but not the run-time generator.
                        if (pixel::Rnd::Random() > density) continue;
                        int64_t n[3];
                        // Mono takes a single deviate and copies it to the other channels; drawing
                        // three would move every later pixel along the sequence.
                        for (int k = 0; k < (mono ? 1 : 3); ++k)
                            n[k] = static_cast<int64_t>(std::trunc(static_cast<double>(GaussianDeviate()) * 70));
                        if (mono) n[1] = n[2] = n[0];
                        const TAlphaColor c = source.Pixel(x, y);
                        expected.SetPixel(
                            x, y,
                            pixel::Color32(Clamp(pixel::RedComponent(c) + n[0]), Clamp(pixel::GreenComponent(c) + n[1]),
                                           Clamp(pixel::BlueComponent(c) + n[2]), c >> 24));
                    }
                // Both end states are saved before reseeding, because the filter's run starts from
                // the same seeds and overwrites them.
                const int64_t rndAfter = pixel::Rnd::RandSeed;
                const uint32_t rtlAfter = platform::rtl::RandSeed;
                pixel::Rnd::RandSeed = 17;
                platform::rtl::RandSeed = 23;
                TBitmap b = source;
                NoiseFilter(b, 70, GAUSSIAN, mono, density);
                EXPECT_TRUE(SamePixels(b, expected)) << mono << " " << density << " " << workers;
                EXPECT_EQ(pixel::Rnd::RandSeed, rndAfter);
                EXPECT_EQ(platform::rtl::RandSeed, rtlAfter);
            }
}

TEST_F(PointFilters, GaussianGrainUsesTheRunTimeGenerator)
{
    const TBitmap source = Filled(16, 8, 0xFF808080u);
    TBitmap a = source, b = source;
    pixel::Rnd::RandSeed = 7;
    platform::rtl::RandSeed = 1;
    NoiseFilter(a, 100, GAUSSIAN, false, 10);
    // Rnd gets the same seed in both runs, so a difference between a and b can come only from the
    // run-time generator.
    pixel::Rnd::RandSeed = 7;
    platform::rtl::RandSeed = 2;
    NoiseFilter(b, 100, GAUSSIAN, false, 10);
    EXPECT_FALSE(SamePixels(a, source));
    EXPECT_FALSE(SamePixels(a, b)) << "the same variant does not replay Gaussian grain";
}

TEST_F(PointFilters, ChannelMix)
{
    const TBitmap source = NoiseBitmap(8, 8, 1);
    TBitmap b = source;
    // 128 in the first three arguments with zeros after them is the neutral setting, which must
    // return every pixel unchanged.
    ChannelMixFilter(b, 128, 128, 128, 0, 0, 0);
    EXPECT_TRUE(SamePixels(b, source));

    b = source;
    ChannelMixFilter(b, 255, 0, 0, 255, 0, 0);  // red takes green
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const TAlphaColor s = source.Pixel(x, y);
            // The mask clears bits 16 to 23, the red byte, and the green value is shifted into its
            // place; alpha, green and blue must survive.
            ASSERT_EQ(b.Pixel(x, y), (s & 0xFF00FFFFu) | (static_cast<uint32_t>(pixel::GreenComponent(s)) << 16));
        }

    // Half mixes, worked by hand: (128 x (128 x 200 + 127 x 100) / 255 + 127 x 10) / 255 = 80.1 -> 80.
    TBitmap one = Filled(1, 1, pixel::Color32(10, 200, 100, 9));
    ChannelMixFilter(one, 128, 128, 128, 128, 0, 0);
    EXPECT_EQ(one.Pixel(0, 0), pixel::Color32(80, 200, 100, 9));
}

TEST_F(PointFilters, GainPosterizeToneTables)
{
    TBitmap ramp(256, 1);
    // Red and green rise while blue falls, so a pixel's index is also its red value. Alpha follows
    // the index too, which shows whether a filter touches it.
    for (int i = 0; i < 256; ++i) ramp.SetPixel(i, 0, pixel::Color32(i, i, 255 - i, i));
    {
        TBitmap b = ramp;
        // Gain and bias of 0.5 change nothing, so b still equals the ramp when the next call uses
        // it.
        GainFilter(b, 0.5f, 0.5f);
        EXPECT_TRUE(SamePixels(b, ramp));
        GainFilter(b, 0.5f, 0.25f);  // bias 0.25: a / (3 - 2a); 128 -> 0.25147 x 255 -> 64
        EXPECT_EQ(pixel::RedComponent(b.Pixel(128, 0)), 64);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(255, 0)), 255);
        EXPECT_EQ(pixel::AlphaComponent(b.Pixel(128, 0)), 128);
    }
    // Levels 0 and 1 must act as 2, giving one step between 127 and 128.
    for (int levels : {0, 1, 2}) {
        TBitmap b = ramp;
        PosterizeFilter(b, levels);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(127, 0)), 0);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(128, 0)), 255);
    }
    {
        TBitmap b = ramp;
        // Three bands of 256 / 3 = 85.33 inputs each: 85 is the last of the first, 86 starts the
        // second and 171 the third. The middle output is 255 / 2 rounded down.
        PosterizeFilter(b, 3);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(85, 0)), 0);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(86, 0)), 127);
        EXPECT_EQ(pixel::RedComponent(b.Pixel(171, 0)), 255);
    }
    {  // levels 7: channels rounded down to multiples of 36
        TBitmap grey(256, 1);
        for (int i = 0; i < 256; ++i) grey.SetPixel(i, 0, pixel::Color32(i, i, i, 255));
        ToneFilter(grey, 7);
        for (int i = 0; i < 256; ++i) {
            int32_t h, s, l;
            pixel::RGBtoHSL2(pixel::Color32(i, i, i, 255), h, s, l);
            // The table is applied after a trip through HSL, which can shift a grey slightly, so
            // the expected value starts from v and not from i.
            const int v = pixel::RedComponent(pixel::HSLtoRGB2(h, s, l));
            // The step is 255 / 7 = 36 in whole numbers: a v of 100 becomes 2 x 36 = 72, and 255
            // becomes 252.
            ASSERT_EQ(pixel::RedComponent(grey.Pixel(i, 0)), v / 36 * 36) << i;
        }
    }
}

TEST_F(PointFilters, ToneLimitsSaturationOfColouredPixelsAndCapsLevels)
{
    TBitmap b(2, 1);
    b.SetPixel(0, 0, 0xFFFF0000u);  // hue 0: saturation kept
    b.SetPixel(1, 0, 0xFF0000FFu);  // blue: saturation limited to 192
    TBitmap coarse = b;
    ToneFilter(coarse, 7);
    int32_t h, s, l;
    // Confirms that pure red starts with a saturation above 192, so that a limit applied to it
    // would show in the next check.
    pixel::RGBtoHSL2(0xFFFF0000u, h, s, l);
    EXPECT_EQ(s, 255);
    // 253 / 36 is 7 and 7 x 36 = 252, or 0xFC, while 1 drops to 0.
    EXPECT_EQ(coarse.Pixel(0, 0), 0xFFFC0000u);  // (253, 1, 1) through the table of 7 levels
    // More than 256 levels work as 256 (step 1, no division by zero).
    for (int levels : {256, 257, 100000}) {
        TBitmap fine = b;
        ToneFilter(fine, levels);
        // Refills h, s and l from the blue pixel; its own s is then replaced by the limit of 192
        // in the expected colour.
        pixel::RGBtoHSL2(0xFF0000FFu, h, s, l);
        EXPECT_EQ(fine.Pixel(1, 0), pixel::SetAlpha(pixel::HSLtoRGB2(h, 192, l), 255)) << levels;
        EXPECT_EQ(fine.Pixel(0, 0), pixel::SetAlpha(pixel::HSLtoRGB2(0, 255, 127), 255)) << levels;
    }
}

TEST_F(PointFilters, Threshold)
{
    const TBitmap source = NoiseBitmap(10, 10, 4);
    TBitmap b = source;
    // The channel sum can be neither below 0 nor above 3 x 255 = 765, so these limits select no
    // pixel.
    ThresholdFilter(b, 0, 255, 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_TRUE(SamePixels(b, source));
    ThresholdFilter(b, 100, 0, 0xFF000000u, 0xFFFFFFFFu);  // the watercolour call
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const TAlphaColor s = source.Pixel(x, y);
            const int sum = pixel::RedComponent(s) + pixel::GreenComponent(s) + pixel::BlueComponent(s);
            // The limits apply to the channel sum, so 100 becomes 300: a sum of 299 turns black
            // and 300 turns white. The lower limit is tested first; otherwise nearly all dark
            // pixels would pass the upper limit of 0 and turn white.
            const TAlphaColor colour = sum < 300 ? 0x000000u : (sum > 0 ? 0xFFFFFFu : s & 0xFFFFFFu);
            // Only the colour comes from the two arguments; the pixel keeps its own alpha although
            // both arguments carry 0xFF.
            ASSERT_EQ(b.Pixel(x, y), colour | (s & 0xFF000000u));
        }
}

}  // namespace
