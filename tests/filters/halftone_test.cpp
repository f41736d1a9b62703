/*
 * Compares the halftone filter with its rule written out pixel by pixel, and checks the edge cases
 * on small pictures. A source value is held against the mask value at the same place, with the
 * mask repeated like tiles, and that decides how light the dot is; alpha comes from the source. An
 * output pixel needs only its own source pixel, so one model serves both separate bitmaps and the
 * in-place call.
 */
#include "filters/halftone.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class Halftone : public testing_support::FreshServices {};

// The rule written out pixel by pixel.
TBitmap Expected(const TBitmap& src, const TBitmap& mask, float softness, bool invert, bool mono)
{
    TBitmap out(src.Width(), src.Height());
    const float s = static_cast<float>(softness * 255.0);
    auto bright = [](uint32_t c) {
        return static_cast<int>(std::nearbyint((pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c)) / 3.0));
    };
    auto dot = [s](int p, int m) {
        // The result falls from 255 to 0 as the mask value climbs past the source value. With p =
        // 128 and softness 0.1 the change lies between 102.5 and 153.5: mask 102 gives 255 and
        // mask 154 gives 0.
        const float t = pixel::smoothStep(static_cast<float>(p - double(s)), static_cast<float>(p + double(s)), float(m));
        return static_cast<int>(std::nearbyint((1.0 - t) * 255));
    };
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            // The modulo needs a mask of at least 1 x 1, so the empty mask is tested without this
            // function.
            uint32_t m = mask.Pixel(x % mask.Width(), y % mask.Height());
            const uint32_t p = src.Pixel(x, y);
            // Turns each colour channel v into 255 - v and leaves alpha alone; it has to come
            // before the mean or the dot uses m.
            if (invert) m ^= 0xFFFFFFu;
            if (mono) {
                const int g = dot(bright(p), bright(m));
                out.SetPixel(x, y, pixel::Color32(g, g, g, pixel::AlphaComponent(p)));
            } else {
                out.SetPixel(x, y, pixel::Color32(dot(pixel::RedComponent(p), pixel::RedComponent(m)),
                                                  dot(pixel::GreenComponent(p), pixel::GreenComponent(m)),
                                                  dot(pixel::BlueComponent(p), pixel::BlueComponent(m)),
                                                  pixel::AlphaComponent(p)));
            }
        }
    return out;
}

TEST_F(Halftone, FollowsTheRuleForEveryModeWithATiledMask)
{
    TBitmap src = NoiseBitmap(19, 13, 1);
    // 4 x 5 does not divide 19 x 13, so the last tiles to the right and at the bottom are cut.
    TBitmap mask = NoiseBitmap(4, 5, 2);
    int refreshes = 0;
    pixel::RefreshFilter = [&] { ++refreshes; };
    for (const float softness : {0.0f, 0.1f, 0.5f})
        for (const bool invert : {false, true})
            for (const bool mono : {false, true}) {
                SCOPED_TRACE(testing::Message() << softness << invert << mono);
                TBitmap dst = src;
                filters::HalftoneFilter(src, dst, mask, 0, softness, invert, mono);
                EXPECT_TRUE(SamePixels(dst, Expected(src, mask, softness, invert, mono)));
            }
    // 3 softness values times 2 times 2 makes 12 calls, with one refresh each.
    EXPECT_EQ(refreshes, 12);
}

TEST_F(Halftone, SoftnessZeroGivesHardDots)
{
    TBitmap src = testing_support::Filled(2, 1, 0xFF808080u);
    TBitmap mask(2, 1);
    mask.SetPixel(0, 0, 0xFF808080u);  // equal: dark
    mask.SetPixel(1, 0, 0xFF7F7F7Fu);  // below: light
    TBitmap dst = src;
    filters::HalftoneFilter(src, dst, mask, 0, 0, false, false);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFFFFFFFFu);
}

TEST_F(Halftone, AnEmptyMaskLeavesTheDestinationUnchanged)
{
    TBitmap src = NoiseBitmap(5, 4, 3);
    // Noise unlike the source, so that a plain copy of the source would be noticed.
    TBitmap dst = NoiseBitmap(5, 4, 4);
    const TBitmap before = dst;
    TBitmap mask;
    filters::HalftoneFilter(src, dst, mask, 0, 0.1f, false, false);
    EXPECT_TRUE(SamePixels(dst, before));
}

TEST_F(Halftone, OneBitmapAsSourceAndDestination)
{
    TBitmap src = NoiseBitmap(9, 7, 5);
    TBitmap mask = NoiseBitmap(3, 3, 6);
    TBitmap inPlace = src;
    filters::HalftoneFilter(inPlace, inPlace, mask, 0, 0.2f, false, false);
    EXPECT_TRUE(SamePixels(inPlace, Expected(src, mask, 0.2f, false, false)));
}

}  // namespace
