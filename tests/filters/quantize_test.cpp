/*
 * Checks how one channel value snaps to a multiple of a step, then that the bitmap pass gives the
 * same values. The pass takes a level, and its step is 2 to the power of that level. Level 0 must
 * copy the picture, and alpha must survive at each level tried.
 */
#include "filters/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class Quantize : public testing_support::FreshServices {};

TEST_F(Quantize, QuantizeSteps)
{
    using filters::unit2::quantize;
    EXPECT_EQ(quantize(255, 32), 224);
    EXPECT_EQ(quantize(31, 32), 0);
    const float step = static_cast<float>(std::pow(2.0, double(static_cast<float>(1.0 / 3))));
    // 254 / 1.2599 = 201.6 is cut to 201, and 201 x 1.2599 = 253.24 gives 253. For 255 the product
    // is 202 x 1.2599 = 254.50, just over the half, so it rounds up to 255.
    EXPECT_EQ(quantize(254, step), 253);
    EXPECT_EQ(quantize(1, step), 0);
    EXPECT_EQ(quantize(255, step), 255);

    TBitmap src = NoiseBitmap(10, 6, 1), same(10, 6), q5(10, 6);
    filters::QuantizeFilter(src, same, 0);
    EXPECT_TRUE(SamePixels(same, src));
    filters::QuantizeFilter(src, q5, 5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(q5.Pixel(x, y), src.Pixel(x, y) & 0xFFE0E0E0u);
}

// Every channel of every pixel as quantize gives it, at whole levels (where
// the pass keeps high bits) and between them (where it looks values up).
TEST_F(Quantize, PassMatchesTheStepOfEachChannel)
{
    const TBitmap src = NoiseBitmap(37, 9, 4);
    for (const float level : {0.0f, 1.0f / 3, 1.0f, 2.5f, 5.0f, 7.0f, 8.0f, 9.0f}) {
        SCOPED_TRACE(level);
        TBitmap in = src, out(37, 9);
        filters::QuantizeFilter(in, out, level);
        // Narrowed to float as in the test above, since a step kept in double could tip a product
        // across a half.
        const float step = static_cast<float>(std::pow(2.0, static_cast<double>(level)));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint32_t p = src.Pixel(x, y);
                uint32_t want = p & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    want |= (static_cast<uint32_t>(filters::unit2::quantize((p >> shift) & 0xFF, step)) & 0xFFu)
                            << shift;
                ASSERT_EQ(out.Pixel(x, y), want) << x << "," << y;
            }
    }
}

}  // namespace
