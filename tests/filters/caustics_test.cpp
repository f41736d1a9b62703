/*
 * Checks the caustics filter by properties of its output instead of a stored picture: grey light
 * in equal steps on black, an exact number of Rnd draws, and channels that never get darker in
 * transparent mode. Tests that count draws or compare two runs set Rnd's seed first. The
 * transparent check has to hold for whatever draws it gets, so it sets none.
 */
#include "filters/caustics.h"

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

using filters::CausticsFilter;
using platform::TAlphaColor;
using platform::TBitmap;
using texture_testing::Advance;
using texture_testing::RndState;

class Caustics : public texture_testing::TextureTest {};

TEST_F(Caustics, CausticsHitsAddTheBrightnessShare)
{
    struct Case {
        int brightness, samples;
        // The share one hit adds is brightness / samples in whole numbers, but at least 1: 20 / 10
        // is 2, 40 / 3 is 13, and 3 / 10 counts as 1, since a share of 0 would leave no pixel lit.
        int step;  // every channel is a multiple of it on a black background
    } cases[] = {{20, 10, 2}, {3, 10, 1}, {40, 3, 13}};
    for (const Case& c : cases) {
        TBitmap bitmap(24, 16);
        pixel::Rnd::RandSeed = 8;
        CausticsFilter(
            bitmap,
            {.scale = 6.0f, .brightness = c.brightness, .time = 1.0f, .samples = c.samples, .background = 0xFF000000u});
        // Two draws per sample, also for hits that are dropped: 24 * 16 * 10 * 2 = 7680 in the
        // first case.
        EXPECT_EQ(RndState(), Advance(8, 24ull * 16 * c.samples * 2));
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const TAlphaColor p = bitmap.Pixel(x, y);
                EXPECT_EQ(p >> 24, 0xFFu);
                const int red = pixel::RedComponent(p);
                EXPECT_EQ(red, pixel::GreenComponent(p));
                EXPECT_EQ(red, pixel::BlueComponent(p));
                // A channel that reaches 255 is cut off there, and 255 is a multiple of neither 2
                // nor 13.
                if (red < 255) {
                    EXPECT_EQ(red % c.step, 0) << c.brightness << "/" << c.samples;
                }
                lit += red > 0;
                if (x == 23 || y == 15) {
                    EXPECT_EQ(p, 0xFF000000u);  // hits on the last row and column are dropped
                }
            }
        EXPECT_GT(lit, 24 * 16 / 3);
    }
}

TEST_F(Caustics, CausticsEdgeCases)
{
    const TBitmap picture = testing_support::NoiseBitmap(12, 8, 2);
    // No samples: nothing added, nothing drawn from Rnd, no division by 0.
    TBitmap none = picture;
    pixel::Rnd::RandSeed = 4;
    ASSERT_NO_THROW(CausticsFilter(none, {.scale = 6.0f, .time = 1.0f, .samples = 0, .background = 0xFF102030u}));
    EXPECT_TRUE(testing_support::SamePixels(none, testing_support::Filled(12, 8, 0xFF102030u)));
    EXPECT_EQ(RndState(), 4u);

    // Transparent: light is added onto the picture, alpha unchanged.
    TBitmap onto = picture;
    CausticsFilter(onto, {.scale = 5.0f, .turbulence = 2.0f, .dispersion = 0.3f, .time = 2.0f, .samples = 4,
                          .background = 0xFF102030u, .transparent = true});
    // The >= checks below would also pass if no light were added, so at least one pixel has to
    // differ.
    int brighter = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const TAlphaColor a = picture.Pixel(x, y), b = onto.Pixel(x, y);
            EXPECT_EQ(a >> 24, b >> 24);
            for (int shift = 0; shift < 24; shift += 8) EXPECT_GE((b >> shift) & 0xFF, (a >> shift) & 0xFF);
            brighter += a != b;
        }
    EXPECT_GT(brighter, 0);

    // A scale of 0 acts as 1.
    TBitmap zero = picture, one = picture;
    pixel::Rnd::RandSeed = 4;
    ASSERT_NO_THROW(CausticsFilter(zero, {.scale = 0.0f, .time = 1.0f, .samples = 2, .background = 0xFF000000u}));
    // The same seed again gives both runs the same draws, leaving scale as the only difference.
    pixel::Rnd::RandSeed = 4;
    CausticsFilter(one, {.scale = 1.0f, .time = 1.0f, .samples = 2, .background = 0xFF000000u});
    EXPECT_TRUE(testing_support::SamePixels(zero, one));
}

}  // namespace
