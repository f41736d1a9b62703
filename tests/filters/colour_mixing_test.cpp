#include "filters/colour_mixing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using filters::unit2::brightness;
using filters::unit2::combinePixels;
using filters::unit2::combinePixelsAdd;

TEST(Unit2Helpers, BrightnessRoundsTheMeanToTheNearest)
{
    EXPECT_EQ(brightness(0xFF010101u), 1);
    EXPECT_EQ(brightness(0xFF010102u), 1);  // 4/3
    EXPECT_EQ(brightness(0xFF000101u), 1);  // 2/3
    EXPECT_EQ(brightness(0x00FFFFFFu), 255);
    // Against the rounding of the real quotient for every sum.
    for (int s = 0; s <= 765; ++s) {
        const uint32_t c = 0xFF000000u | (static_cast<uint32_t>(std::min(s, 255)) << 16) |
                           (static_cast<uint32_t>(std::clamp(s - 255, 0, 255)) << 8) |
                           static_cast<uint32_t>(std::clamp(s - 510, 0, 255));
        EXPECT_EQ(brightness(c), static_cast<int>(std::nearbyint(s / 3.0))) << s;
    }
}

TEST(Unit2Helpers, CombinePixelsLaysTheFirstOverTheSecond)
{
    // Full weight and opaque first colour: its channels with the second's alpha.
    EXPECT_EQ(combinePixels(0xFF102030u, 0x80405060u, 255), 0x80102030u);
    // Weight 0: the second colour scaled by its own alpha.
    EXPECT_EQ(combinePixels(0xFF102030u, 0x80FF8040u, 0), 0x80804020u);  // wa = 0, wb = 128
    // A half-transparent first colour at full weight mixes: wa = 128, wb = Round(127 x 255 / 255) = 127.
    const uint32_t c = combinePixels(0x80FF0000u, 0xFF0000FFu, 255);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_EQ((c >> 16) & 0xFF, static_cast<uint32_t>(std::nearbyint(255 * 128 / 255.0)));
    EXPECT_EQ(c & 0xFF, static_cast<uint32_t>(std::nearbyint(255 * 127 / 255.0)));
}

TEST(Unit2Helpers, CombinePixelsAddSaturatesAndKeepsTheFirstAlpha)
{
    EXPECT_EQ(combinePixelsAdd(0x80FF8000u, 0xFF020304u), 0x80FF8304u);
    EXPECT_EQ(combinePixelsAdd(0x00F0F0F0u, 0xFF202020u), 0x00FFFFFFu);
}

}  // namespace
