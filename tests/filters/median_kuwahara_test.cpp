/*
 * Compares the median and Kuwahara filters with direct models, on noise and on pictures made to
 * hit the hard cases. ExpectedMedian picks one of nine candidates whole, alpha included, whereas
 * ExpectedKuwahara writes the mean colour of the least varied of four quadrants and keeps the
 * pixel's own alpha. In place, the median must work from the picture as it was, but Kuwahara sees
 * pixels already written. It also carries a colour from pixel to pixel, so its model has to go in
 * row order.
 */
#include "filters/median_kuwahara.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class MedianKuwahara : public testing_support::FreshServices {};

using namespace testing_support::channels;

// Vector median straight from its definition: the candidate list with
// fillers, the summed distances, the first smallest.
TBitmap ExpectedMedian(const TBitmap& s)
{
    TBitmap out(s.Width(), s.Height());
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            std::vector<uint32_t> c;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < s.Width() && y + dy >= 0 && y + dy < s.Height())
                        c.push_back(s.Pixel(x + dx, y + dy));
            while (c.size() < 9) c.push_back(0xFF000000u);
            long best = -1;
            size_t pick = 0;
            for (size_t i = 0; i < 9; ++i) {
                long sum = 0;
                for (size_t j = 0; j < 9; ++j)
                    sum += std::abs(R(c[i]) - R(c[j])) + std::abs(G(c[i]) - G(c[j])) + std::abs(B(c[i]) - B(c[j]));
                // Strictly smaller, so a tie goes to the lowest index. The fillers stand last, so
                // a real pixel beats a filler with the same sum. Alpha takes no part in the sums.
                if (best < 0 || sum < best) {
                    best = sum;
                    pick = i;
                }
            }
            out.SetPixel(x, y, c[pick]);
        }
    return out;
}

TEST_F(MedianKuwahara, RgbMedianTakesTheLowestIndexOnTies)
{
    std::array<int32_t, 9> r{}, g{}, b{};
    EXPECT_EQ(filters::rgbMedian(r, g, b), 0);
    // A 9 or a 1 is 16 away from the opposite pair and 20 from the five 5s, 36 in all; a 5 has
    // only 16. The first 5 stands at index 4.
    r = {9, 9, 1, 1, 5, 5, 5, 5, 5};
    EXPECT_EQ(filters::rgbMedian(r, g, b), 4);
}

TEST_F(MedianKuwahara, MedianMatchesTheDefinition)
{
    // In 1 x 1 and 2 x 5 no pixel has a full window, so fillers enter each result.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 5}, {3, 3}, {17, 11}, {40, 3}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TBitmap src = NoiseBitmap(w, h, static_cast<uint32_t>(w * 31 + h));
        // Fewer distinct values, so ties happen.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src.SetPixel(x, y, src.Pixel(x, y) & 0xFFC0C0C0u);
        TBitmap dst = src;
        filters::MedianFilter(src, dst);
        EXPECT_TRUE(SamePixels(dst, ExpectedMedian(src)));
    }
}

TEST_F(MedianKuwahara, MedianOfAUniformPictureBlackensOnlyTheCorners)
{
    TBitmap src = Filled(5, 4, 0x80336699u);
    TBitmap dst = src;
    filters::MedianFilter(src, dst);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The colour is 51 + 102 + 153 = 306 away from black. A corner has 4 real candidates
            // and 5 fillers: a real one sums to 5 * 306 = 1530, a filler to 4 * 306 = 1224, so
            // black wins. On an edge, with 6 real ones and 3 fillers, it is 918 against 1836 and
            // the colour stays.
            const bool corner = (x == 0 || x == 4) && (y == 0 || y == 3);
            EXPECT_EQ(dst.Pixel(x, y), corner ? 0xFF000000u : 0x80336699u) << x << "," << y;
        }
    TBitmap one = Filled(1, 1, 0xFF102030u), oneOut = one;
    filters::MedianFilter(one, oneOut);
    EXPECT_EQ(oneOut.Pixel(0, 0), 0xFF000000u);
}

TEST_F(MedianKuwahara, MedianInPlaceReadsThePictureAsItWas)
{
    TBitmap src = NoiseBitmap(12, 9, 8);
    TBitmap inPlace = src;
    filters::MedianFilter(inPlace, inPlace);
    EXPECT_TRUE(SamePixels(inPlace, ExpectedMedian(src)));
}

// Kuwahara straight from its definition, reading `live` (the destination
// itself for the in-place form), one pixel after the other.
void ExpectedKuwahara(const TBitmap& src, TBitmap& dst, int r, bool inPlace)
{
    const int w = src.Width(), h = src.Height();
    const TBitmap* read = inPlace ? &dst : &src;
    // Kept from pixel to pixel and across rows: a pixel that chooses no quadrant takes the colour
    // of the one before it.
    int cr = 0, cg = 0, cb = 0;
    bool have = false;
    auto quadrant = [&](int x1, int y1, int x2, int y2, int& mr, int& mg, int& mb) {
        // The quadrant is cut at the picture's edges. The pixel itself lies in all four quadrants,
        // so n is at least 1 and the means can be formed.
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        x2 = std::min(x2, w - 1);
        y2 = std::min(y2, h - 1);
        double lo = 1, hi = 0;
        long sr = 0, sg = 0, sb = 0, n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                const uint32_t c = read->Pixel(x, y);
                // The mean is rounded to a whole grey level before it is scaled to 0..1. The
                // scaling stays in double because a tie between two ranges can hang on the last
                // bit.
                const double v = std::nearbyint((R(c) + G(c) + B(c)) / 3.0) / 255.0;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sr += R(c);
                sg += G(c);
                sb += B(c);
                ++n;
            }
        mr = static_cast<int>(std::nearbyint(double(sr) / n));
        mg = static_cast<int>(std::nearbyint(double(sg) / n));
        mb = static_cast<int>(std::nearbyint(double(sb) / n));
        return hi - lo;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = read->Pixel(x, y) & 0xFF000000u;
            // Upper left, upper right, lower right, lower left. The order matters, because of
            // equal ranges the first one is kept.
            const int boxes[4][4] = {{x - r, y - r, x, y}, {x, y - r, x + r, y}, {x, y, x + r, y + r}, {x - r, y, x, y + r}};
            // A quadrant that holds both black and white has range 1.0, which is not below this
            // start, so it cannot be chosen.
            double best = 1.0;
            bool chosen = false;
            for (const auto& q : boxes) {
                int mr, mg, mb;
                const double range = quadrant(q[0], q[1], q[2], q[3], mr, mg, mb);
                if (range < best) {
                    best = range;
                    cr = mr;
                    cg = mg;
                    cb = mb;
                    chosen = true;
                }
            }
            if (!chosen && !have) quadrant(x - r, y - r, x, y, cr, cg, cb);
            have = true;
            // In the in-place form the windows of later pixels see this write, so their upper
            // quadrants average colours that are already filtered.
            dst.SetPixel(x, y, a | pixel::Color32(cr, cg, cb, 0));
        }
}

// Black and white squares of 2 x 2 with some grey: most windows hold both
// pure black and pure white, so many pixels choose no quadrant and carry
// the colour before them, also across rows and bands.
TBitmap Harsh(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = ((x / 2 + y / 2) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
            if ((x * 7 + y * 3) % 11 == 0) c = 0xFF808080u;
            // Alpha differs between neighbours, so a carried colour that brought its old alpha
            // along would show.
            b.SetPixel(x, y, (c & 0xFFFFFFu) | (static_cast<uint32_t>((x * 13 + y) & 0xFF) << 24));
        }
    return b;
}

TEST_F(MedianKuwahara, KuwaharaMatchesTheDefinition)
{
    struct Case {
        TBitmap picture;
        int radius;
    };
    // Radius 0 shrinks each quadrant to the pixel itself, and radius 10 on 5 x 4 has each quadrant
    // cut by the edges.
    const std::vector<Case> cases = {{NoiseBitmap(13, 9, 4), 2}, {NoiseBitmap(6, 30, 5), 4}, {Harsh(11, 140), 2},
                                     {Harsh(9, 7), 1},         {NoiseBitmap(3, 2, 6), 0},  {NoiseBitmap(5, 4, 7), 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.Width() << "x" << c.picture.Height() << " r" << c.radius);
        TBitmap src = c.picture, dst = c.picture, expected = c.picture;
        filters::KuwaharaFilter(src, dst, static_cast<uint8_t>(c.radius));
        ExpectedKuwahara(c.picture, expected, c.radius, false);
        EXPECT_TRUE(SamePixels(dst, expected));

        TBitmap inPlace = c.picture, expectedInPlace = c.picture;
        filters::KuwaharaFilter(inPlace, inPlace, static_cast<uint8_t>(c.radius));
        ExpectedKuwahara(c.picture, expectedInPlace, c.radius, true);
        EXPECT_TRUE(SamePixels(inPlace, expectedInPlace));
    }
}

TEST_F(MedianKuwahara, KuwaharaComparesRangesInDouble)
{
    // Grey 3 x 3, radius 1, centre (1, 1): the upper-left quadrant spans
    // brightness 1..4, the upper-right 0..3 (the same range; in double 3/255 - 0
    // is not below 4/255 - 1/255, in single precision it is), the lower two
    // hold 0 and 255. The upper left stays chosen: mean of 4, 1, 1, 1 is 2.
    const int grey[3][3] = {{4, 1, 0}, {1, 1, 3}, {255, 0, 255}};
    TBitmap src(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src.SetPixel(x, y, pixel::Color32(grey[y][x], grey[y][x], grey[y][x], 255));
    TBitmap dst = src;
    filters::KuwaharaFilter(src, dst, 1);
    // The upper right holds 1, 0, 1 and 3 with mean 1.25, so choosing it would give 0xFF010101
    // instead.
    EXPECT_EQ(dst.Pixel(1, 1), 0xFF020202u);
}

TEST_F(MedianKuwahara, KuwaharaOfAFlatAreaKeepsItsColourAndEachAlpha)
{
    TBitmap src = Filled(6, 5, 0xFF4080C0u);
    for (int x = 0; x < 6; ++x) src.SetPixel(x, 2, 0x104080C0u + (static_cast<uint32_t>(x) << 24));
    // Not a copy of the source, so the colour and the alphas 0x10 to 0x15 in row 2 have to come
    // from the filter.
    TBitmap dst(6, 5);
    int refreshes = 0;
    pixel::RefreshFilter = [&] { ++refreshes; };
    filters::KuwaharaFilter(src, dst, 4);
    EXPECT_TRUE(SamePixels(dst, src));
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
