/*
 * Tests WoodFilter by its effects: how far it moves the global random seed, which alpha values
 * survive, and that scale 0 draws the same picture as scale 1. The first test sets the seed before
 * each call; the second runs variants on copies of one noise picture and compares them pixel by
 * pixel.
 */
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

using filters::WoodFilter;
using platform::TAlphaColor;
using platform::TBitmap;
using texture_testing::Advance;
using texture_testing::RndState;

class Wood : public texture_testing::TextureTest {};

const std::string kGradient = "$FF000000$FFFFFFFF,$0000$2710";

TEST_F(Wood, WoodDrawsOneNumberPerRowOnlyAtNinetyAndTwoSeventy)
{
    const double toRadians = 0.017453292519943295;
    for (double degrees : {90.0, 270.0, 45.0, 0.0, 89.9}) {
        TBitmap bitmap(10, 6);
        // Setting the seed again for each angle makes the check below see only the draws of this
        // one call.
        pixel::Rnd::RandSeed = 31;
        WoodFilter(bitmap, {.scale = 20.0f, .angle = static_cast<float>(degrees * toRadians), .monochrome = true,
                            .gradientText = kGradient});
        const bool draws = degrees == 90.0 || degrees == 270.0;
        // The bitmap is 10 wide and 6 high, so 6 steps mean one draw per row, not per column. The
        // other angles listed, even 89.9, must leave the seed at 31.
        EXPECT_EQ(RndState(), Advance(31, draws ? 6 : 0)) << degrees;
    }
}

TEST_F(Wood, WoodAlphaAndScaleZero)
{
    TBitmap picture = testing_support::NoiseBitmap(10, 6, 8);
    TBitmap kept = picture, opaque = picture, grey = picture;
    // 0.5 radians is about 28.6 degrees, away from the two angles that draw random numbers, so
    // these runs are compared without setting the seed.
    WoodFilter(kept, {.scale = 30.0f, .angle = 0.5f, .transparent = true, .gradientText = kGradient});
    WoodFilter(opaque, {.scale = 30.0f, .angle = 0.5f, .gradientText = kGradient});
    WoodFilter(grey, {.scale = 30.0f, .angle = 0.5f, .monochrome = true, .gradientText = kGradient});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(kept.Pixel(x, y) >> 24, picture.Pixel(x, y) >> 24);
            EXPECT_EQ(opaque.Pixel(x, y) >> 24, 0xFFu);
            EXPECT_EQ(kept.Pixel(x, y) & 0xFFFFFFu, opaque.Pixel(x, y) & 0xFFFFFFu);
            const TAlphaColor g = grey.Pixel(x, y);
            EXPECT_TRUE(pixel::RedComponent(g) == pixel::GreenComponent(g) &&
                        pixel::GreenComponent(g) == pixel::BlueComponent(g));
        }
    TBitmap zero = picture, one = picture;
    ASSERT_NO_THROW(WoodFilter(zero, {.scale = 0.0f, .angle = 0.5f, .monochrome = true, .gradientText = kGradient}));
    WoodFilter(one, {.scale = 1.0f, .angle = 0.5f, .monochrome = true, .gradientText = kGradient});
    EXPECT_TRUE(testing_support::SamePixels(zero, one));
}

}  // namespace
