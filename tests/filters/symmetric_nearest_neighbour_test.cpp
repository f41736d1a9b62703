/*
 * Compares the symmetric nearest neighbour filter with a slow reference that applies the pair rule
 * pixel by pixel. For each offset in the window the reference takes the two pixels mirrored
 * through the centre, keeps the one closer in colour and averages those kept. The tests cover
 * ties, windows larger than the picture, radius 0 and filtering in place.
 */
#include "filters/symmetric_nearest_neighbour.h"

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

class SymmetricNearestNeighbour : public testing_support::FreshServices {};

using namespace testing_support::channels;
// The nearest neighbour straight from its description, with square roots and
// single-precision sums.
TBitmap ExpectedSnn(const TBitmap& s, int r)
{
    const int w = s.Width(), h = s.Height();
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = s.Pixel(x, y);
            // Floats hold whole numbers exactly only up to 2^24 = 16777216. Radius 200 adds 401 x
            // 401 = 160801 samples, up to 41004255 a channel, so rounding and the order of
            // addition can show in the result.
            float sr = 0, sg = 0, sb = 0;
            int n = 0;
            for (int j = -r; j <= r; ++j)
                for (int k = -r; k <= r; ++k) {
                    const uint32_t p1 = s.Pixel(std::clamp(x + k, 0, w - 1), std::clamp(y + j, 0, h - 1));
                    const uint32_t p2 = s.Pixel(std::clamp(x - k, 0, w - 1), std::clamp(y - j, 0, h - 1));
                    auto d = [&](uint32_t p) {
                        return std::sqrt(filters::unit2::deltaE(float(R(c)), float(G(c)), float(B(c)), float(R(p)),
                                                                float(G(p)), float(B(p))));
                    };
                    // A tie takes p2. The loop meets each pair again with its members swapped, so
                    // a tie adds both members once, while a clear winner is added twice.
                    const uint32_t k1 = d(p1) < d(p2) ? p1 : p2;
                    sr += float(R(k1));
                    sg += float(G(k1));
                    sb += float(B(k1));
                    ++n;
                }
            auto m = [n](float v) { return static_cast<int>(std::nearbyint(double(v) / n)); };
            out.SetPixel(x, y, pixel::Color32(m(sr), m(sg), m(sb), pixel::AlphaComponent(c)));
        }
    return out;
}

TEST_F(SymmetricNearestNeighbour, NearestNeighbourMatchesThePairRule)
{
    for (const auto& [w, h, r] : std::vector<std::tuple<int, int, int>>{{16, 11, 2}, {5, 40, 6}, {3, 3, 20}, {1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " r" << r);
        TBitmap src = NoiseBitmap(w, h, static_cast<uint32_t>(r));
        // Three bits a channel remain, so equal distances become likely.
        for (int y = 0; y < h; ++y)  // few values: ties between pair members happen
            for (int x = 0; x < w; ++x) src.SetPixel(x, y, src.Pixel(x, y) & 0xFFE0E0E0u);
        TBitmap dst(w, h);
        filters::SymmetricNearestNeighbour(src, dst, static_cast<uint8_t>(r));
        EXPECT_TRUE(SamePixels(dst, ExpectedSnn(src, r)));
    }
}

TEST_F(SymmetricNearestNeighbour, NearestNeighbourWithAHugeRadiusKeepsSinglePrecisionSums)
{
    TBitmap src = NoiseBitmap(3, 2, 8), dst(3, 2);
    filters::SymmetricNearestNeighbour(src, dst, 200);
    EXPECT_TRUE(SamePixels(dst, ExpectedSnn(src, 200)));
}

TEST_F(SymmetricNearestNeighbour, NearestNeighbourRadiusZeroAndInPlace)
{
    TBitmap src = NoiseBitmap(9, 8, 2), dst(9, 8);
    filters::SymmetricNearestNeighbour(src, dst, 0);
    EXPECT_TRUE(SamePixels(dst, src));
    // The expected picture comes from the untouched src, so a pass that read pixels it had already
    // overwritten would fail here.
    TBitmap inPlace = src;
    filters::SymmetricNearestNeighbour(inPlace, inPlace, 3);
    EXPECT_TRUE(SamePixels(inPlace, ExpectedSnn(src, 3)));
}

}  // namespace
