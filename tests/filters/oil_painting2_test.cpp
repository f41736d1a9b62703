/*
 * Checks the oil painting filter that sorts pixels by brightness, using an oracle that counts each
 * window from scratch. Noise pictures cover the limits of radius and levels, and a three-pixel
 * picture is worked out by hand. The last test covers a destination of another size and a bitmap
 * that is both source and destination.
 */
#include "filters/oil_painting2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class OilPainting2 : public testing_support::FreshServices {};

using namespace testing_support::channels;

// Every window counted afresh.
TBitmap ExpectedOil(const TBitmap& s, int radius, int levels)
{
    const int w = s.Width(), h = s.Height();
    // Radius 0 acts as 1 and 150 as 100, matching two of the test's cases.
    const int r = std::clamp(radius, 1, 100);
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<unsigned> n(256), sr(256), sg(256), sb(256);
            for (int yy = y - r; yy <= y + r; ++yy)
                for (int xx = x - r; xx <= x + r; ++xx) {
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const uint32_t c = s.Pixel(xx, yy);
                    // One brightness bin serves all three channels, so the output averages whole
                    // pixels that belong together. (10, 20, 31) has brightness 20, and with 26
                    // levels 520 / 255 gives bin 2. White lands in bin levels itself, so there are
                    // levels + 1 bins, up to 256.
                    const int bin = (R(c) + G(c) + B(c)) / 3 * levels / 255;
                    ++n[bin];
                    sr[bin] += R(c);
                    sg[bin] += G(c);
                    sb[bin] += B(c);
                }
            // max_element returns the first maximum, so a tie goes to the darkest bin. The centre
            // pixel is always counted, so n[best] is at least 1.
            const int best = static_cast<int>(std::max_element(n.begin(), n.end()) - n.begin());
            out.SetPixel(x, y, pixel::Color32(sr[best] / n[best], sg[best] / n[best], sb[best] / n[best],
                                              pixel::AlphaComponent(s.Pixel(x, y))));
        }
    return out;
}

TEST_F(OilPainting2, OilPaintingMatchesWindowCounting)
{
    for (const auto& [w, h, radius, levels] : std::vector<std::tuple<int, int, unsigned, int>>{
             {21, 17, 3, 26}, {8, 30, 5, 255}, {5, 4, 0, 10}, {12, 9, 150, 3}, {30, 3, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " r" << radius << " l" << levels);
        TBitmap src = NoiseBitmap(w, h, radius + 1), dst(w, h);
        filters::OilPainting2Filter(src, dst, radius, static_cast<uint8_t>(levels));
        EXPECT_TRUE(SamePixels(dst, ExpectedOil(src, static_cast<int>(radius), levels)));
        EXPECT_EQ(filters::unit2::IntensityLUT(static_cast<uint8_t>(levels))[255], levels);
    }
}

TEST_F(OilPainting2, OilPaintingLevelsZeroIsATruncatedBoxMean)
{
    TBitmap src(3, 1), dst(3, 1);
    src.SetPixel(0, 0, 0xFF000000u);
    src.SetPixel(1, 0, 0x80010203u);
    src.SetPixel(2, 0, 0xFF0A0B0Cu);
    // With 0 levels every pixel falls into bin 0. Alpha neither weights the mean nor is averaged:
    // the 0x80 pixel counts in full.
    filters::OilPainting2Filter(src, dst, 1, 0);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000101u);  // (0 + 1) div 2, (0 + 2) div 2, (0 + 3) div 2
    EXPECT_EQ(dst.Pixel(1, 0), 0x80030405u);  // 11 div 3, 13 div 3, 15 div 3
}

TEST_F(OilPainting2, OilPaintingLeavesADestinationOfAnotherSizeAndReadsInPlaceFromBefore)
{
    TBitmap src = NoiseBitmap(6, 6, 1), other = NoiseBitmap(5, 6, 2);
    const TBitmap before = other;
    filters::OilPainting2Filter(src, other, 2, 26);
    EXPECT_TRUE(SamePixels(other, before));
    TBitmap inPlace = src;
    // The oracle reads the untouched src, so a match means no window saw pixels already painted.
    filters::OilPainting2Filter(inPlace, inPlace, 2, 26);
    EXPECT_TRUE(SamePixels(inPlace, ExpectedOil(src, 2, 26)));
}

}  // namespace
