/*
 * Holds two mean shift filters to slow models that search the window offset by offset. In both, a
 * window walks from a pixel to the mean position of the similar pixels inside it until position
 * and colour hardly move, and the pixel takes the mean colour found there. MeanShift measures
 * similarity against the starting pixel's RGB, MeanShiftImageJ against the running mean in YIQ. In
 * place, MeanShift reads pixels already written and can give another picture, while
 * MeanShiftImageJ must give the same one, so only the first model has an in-place form.
 */
#include "filters/mean_shift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pixel/pixel_core.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class MeanShiftTest : public testing_support::FreshServices {};

using namespace testing_support::channels;

// MeanShift as described, pixel after pixel, reading `read` (the destination
// itself for the in-place form) with the window tested offset by offset.
void ExpectedMeanShift(const TBitmap& src, TBitmap& dst, float radius, float distance, int maxIt, bool inPlace)
{
    const int w = src.Width(), h = src.Height();
    // Rounded up so that the loops cover the whole disc, while the disc test uses the exact
    // radius. Radius 2.5 gives r = 3 and a limit of 6.25: offset (2, 1) with 5 is inside, (2, 2)
    // with 8 and (3, 0) with 9 are outside. With a negative radius the loops over the window do
    // not run at all.
    const int r = static_cast<int>(std::ceil(radius));
    const float rs = radius * radius, cs = distance * distance;
    // In place the model reads what it writes, so dst must hold the picture on entry and src gives
    // only the size.
    const TBitmap& read = inPlace ? dst : src;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = read.Pixel(x, y);
            const int r0 = R(p), g0 = G(p), b0 = B(p);
            float rm = float(r0), gm = float(g0), bm = float(b0);
            long cx = x, cy = y;
            // A start above 2 lets the first round run. With maxIt 0 no round runs and the pixel
            // keeps its colour.
            float shift = 3;
            int it = 0;
            while (shift > 2.0f && it < maxIt) {
                const long pcx = cx, pcy = cy;
                const float prm = rm, pgm = gm, pbm = bm;
                long sx = 0, sy = 0, sr = 0, sg = 0, sb = 0, n = 0;
                for (int dy = -r; dy <= r; ++dy) {
                    const long yy = cy + dy;
                    if (yy < 0 || yy >= h) continue;
                    for (int dx = -r; dx <= r; ++dx) {
                        const long xx = cx + dx;
                        if (xx < 0 || xx >= w || !(double(dx * dx + dy * dy) <= rs)) continue;
                        const uint32_t q = read.Pixel(int(xx), int(yy));
                        if (double((r0 - R(q)) * (r0 - R(q)) + (g0 - G(q)) * (g0 - G(q)) + (b0 - B(q)) * (b0 - B(q))) <= cs) {
                            sx += xx;
                            sy += yy;
                            sr += R(q);
                            sg += G(q);
                            sb += B(q);
                            ++n;
                        }
                    }
                }
                // A negative radius, or a centre that has moved away from similar colours, finds
                // no pixel. The last means then stand, and the division by n is not reached.
                if (n == 0) break;
                // The reciprocal is cut to float before it is multiplied in double. Dividing the
                // sums by n directly could round to another colour.
                const float inv = static_cast<float>(1.0 / n);
                rm = static_cast<float>(sr * double(inv));
                gm = static_cast<float>(sg * double(inv));
                bm = static_cast<float>(sb * double(inv));
                // Halves go to the even position: columns 2 and 3 average 2.5, so the centre
                // becomes 2.
                cx = std::lround(std::nearbyint(sx * double(inv)));
                cy = std::lround(std::nearbyint(sy * double(inv)));
                // The squared moves of centre and colour are added up. One pixel across and one
                // down with the colour unchanged gives 2, which already ends the loop.
                shift = static_cast<float>(double(cx - pcx) * (cx - pcx) + double(cy - pcy) * (cy - pcy) +
                                           (double(rm) - prm) * (double(rm) - prm) + (double(gm) - pgm) * (double(gm) - pgm) +
                                           (double(bm) - pbm) * (double(bm) - pbm));
                ++it;
            }
            auto ch = [](float v) { return static_cast<int>(std::nearbyint(v)); };
            dst.SetPixel(x, y, pixel::Color32(ch(rm), ch(gm), ch(bm), pixel::AlphaComponent(p)));
        }
}

// Colour areas with noise, so windows move and stop at edges.
TBitmap Patches(int w, int h, uint32_t seed)
{
    TBitmap n = NoiseBitmap(w, h, seed), b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three flat areas, split by a curve and slanting stripes. The noise adds at most 0x1F
            // per channel, and even the largest base, 0xC0, then reaches only 0xDF, so nothing
            // carries into the next channel.
            const uint32_t base = (x * x + y * 3 < 200) ? 0x305070u : ((x + 2 * y) % 17 < 9 ? 0xB09060u : 0x60C0A0u);
            b.SetPixel(x, y, (n.Pixel(x, y) & 0xFF000000u) | (base + (n.Pixel(x, y) & 0x1F1F1Fu)));
        }
    return b;
}

TEST_F(MeanShiftTest, MatchesTheIterationWithTwoBitmapsAndInPlace)
{
    struct Case {
        int w, h;
        float radius, distance;
        int maxIt;
    };
    for (const Case& c : {Case{19, 14, 3, 60, 100}, Case{12, 25, 2.5f, 30, 100}, Case{9, 9, 4, 200, 3},
                          Case{14, 8, 1, 0, 100}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius << " d" << c.distance);
        const TBitmap src = Patches(c.w, c.h, static_cast<uint32_t>(c.w));
        TBitmap s = src, dst(c.w, c.h), expected(c.w, c.h);
        filters::MeanShift(s, dst, c.radius, c.distance, c.maxIt);
        ExpectedMeanShift(src, expected, c.radius, c.distance, c.maxIt, false);
        EXPECT_TRUE(SamePixels(dst, expected));

        TBitmap inPlace = src, expectedInPlace = src;
        filters::MeanShift(inPlace, inPlace, c.radius, c.distance, c.maxIt);
        ExpectedMeanShift(src, expectedInPlace, c.radius, c.distance, c.maxIt, true);
        EXPECT_TRUE(SamePixels(inPlace, expectedInPlace));
        // At distance 0 a window averages only equal colours, so both forms agree. A difference is
        // asked for only in the cases with a wide colour distance.
        if (c.distance >= 60) {
            EXPECT_FALSE(SamePixels(inPlace, dst)) << "the in-place reads see the rows written";
        }
    }
}

TEST_F(MeanShiftTest, RadiusZeroNoIterationsAndAnEmptyWindowKeepTheColours)
{
    const TBitmap src = Patches(10, 7, 3);
    // Radius 0 averages the pixel with itself and moves by 0, maxIt 0 skips the loop, and radius
    // -2 has an empty window.
    for (const auto& [radius, maxIt] : std::vector<std::pair<float, int>>{{0, 100}, {5, 0}, {-2, 100}}) {
        TBitmap s = src, dst(10, 7);
        filters::MeanShift(s, dst, radius, 50, maxIt);
        EXPECT_TRUE(SamePixels(dst, src)) << radius << " " << maxIt;
    }
}

TEST_F(MeanShiftTest, GivesTheDestinationTheSourceSize)
{
    TBitmap src = Patches(6, 5, 1), dst(2, 2);
    filters::MeanShift(src, dst, 2, 40, 10);
    EXPECT_EQ(dst.Width(), 6);
    EXPECT_EQ(dst.Height(), 5);
    TBitmap dst2;
    filters::MeanShiftImageJ(src, dst2, 2, 40);
    EXPECT_EQ(dst2.Width(), 6);
}

TEST_F(MeanShiftTest, ImageJRadiusZeroIsTheYiqRoundTrip)
{
    TBitmap src(4, 1);
    src.SetPixel(0, 0, 0x00FFFFFFu);
    src.SetPixel(1, 0, 0x40808080u);
    src.SetPixel(2, 0, 0xFFFF0000u);
    src.SetPixel(3, 0, 0xFF000000u);
    for (const int radius : {0, -3}) {  // a negative radius has an empty window from the start
        TBitmap dst(4, 1);
        filters::MeanShiftImageJ(src, dst, radius, 25);
        EXPECT_EQ(dst.Pixel(0, 0), 0xFFFFFFFEu);
        EXPECT_EQ(dst.Pixel(1, 0), 0xFF80807Fu);
        EXPECT_EQ(dst.Pixel(2, 0), 0xFFFE0000u);
        EXPECT_EQ(dst.Pixel(3, 0), 0xFF000000u);
    }
}

// MeanShiftImageJ straight from its description.
TBitmap ExpectedImageJ(const TBitmap& src, int radius, float distance)
{
    const int w = src.Width(), h = src.Height();
    std::vector<float> Y(w * h), I(w * h), Q(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = src.Pixel(x, y);
            const double r = R(c), g = G(c), b = B(c);
            // The three planes are filled before a pixel is written, so the result does not depend
            // on whether source and destination are one bitmap.
            Y[y * w + x] = float(0.299 * r + 0.587 * g + 0.114 * b);
            I[y * w + x] = float(0.5957 * r - 0.2744 * g - 0.3212 * b);
            Q[y * w + x] = float(0.2114 * r - 0.5226 * g + 0.3111 * b);
        }
    const float cs = distance * distance;
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long cx = x, cy = y;
            float yc = Y[y * w + x], ic = I[y * w + x], qc = Q[y * w + x], shift = 0;
            int it = 0;
            do {
                const long pcx = cx, pcy = cy;
                const float py = yc, pi = ic, pq = qc;
                // Float sums depend on the order of adding, here row by row from left to right;
                // another order could change the last bit and with it a pixel.
                float sx = 0, sy = 0, sY = 0, sI = 0, sQ = 0;
                int n = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    const long yy = cy + dy;
                    if (yy < 0 || yy >= h) continue;
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const long xx = cx + dx;
                        if (xx < 0 || xx >= w || dx * dx + dy * dy > radius * radius) continue;
                        const long k = yy * w + xx;
                        // yc, ic and qc are the means of the round before, so the colours let in
                        // can drift away from the starting pixel's.
                        const double a = double(yc) - Y[k], b = double(ic) - I[k], c = double(qc) - Q[k];
                        if (a * a + b * b + c * c <= cs) {
                            sx += float(xx);
                            sy += float(yy);
                            sY += Y[k];
                            sI += I[k];
                            sQ += Q[k];
                            ++n;
                        }
                    }
                }
                if (n == 0) break;
                const float inv = float(1.0 / n);
                yc = float(double(sY) * inv);
                ic = float(double(sI) * inv);
                qc = float(double(sQ) * inv);
                // Halves go up here: 2.5 becomes 3, where the MeanShift model gets 2.
                cx = long(std::trunc(double(sx) * inv + 0.5));
                cy = long(std::trunc(double(sy) * inv + 0.5));
                shift = float(double(cx - pcx) * (cx - pcx) + double(cy - pcy) * (cy - pcy) +
                              (double(yc) - py) * (double(yc) - py) + (double(ic) - pi) * (double(ic) - pi) +
                              (double(qc) - pq) * (double(qc) - pq));
                // Counted before the test, so at least one and at most 100 rounds run.
                ++it;
            } while (!(shift <= 3.0f || it == 100));
            // Cut towards zero, then clamped: pure red comes back with red 254.99, which becomes
            // 254, and blue -0.02, which becomes 0.
            auto ch = [](double v) { return std::clamp(int(std::trunc(v)), 0, 255); };
            out.SetPixel(x, y, pixel::Color32(ch(yc + 0.9563 * ic + 0.621 * qc), ch(yc - 0.2721 * ic - 0.6473 * qc),
                                              ch(yc - 1.107 * ic + 1.7046 * qc), 255));
        }
    return out;
}

TEST_F(MeanShiftTest, ImageJMatchesTheIterationAlsoInPlace)
{
    const TBitmap src = Patches(17, 13, 5);
    for (const auto& [radius, distance] : std::vector<std::pair<int, float>>{{3, 25}, {2, 0}, {5, 70}}) {
        TBitmap s = src, dst;
        filters::MeanShiftImageJ(s, dst, radius, distance);
        const TBitmap expected = ExpectedImageJ(src, radius, distance);
        EXPECT_TRUE(SamePixels(dst, expected)) << radius;
        TBitmap inPlace = src;
        filters::MeanShiftImageJ(inPlace, inPlace, radius, distance);
        EXPECT_TRUE(SamePixels(inPlace, expected)) << radius;
    }
}

TEST_F(MeanShiftTest, NeitherCallsRefreshFilterAndBothYieldSixTimesPerRow)
{
    int refreshes = 0, yields = 0;
    pixel::RefreshFilter = [&] { ++refreshes; };
    pixel::ApplicationProcessMessages = [&] { ++yields; };
    TBitmap src = Patches(5, 4, 2), dst(5, 4);
    filters::MeanShift(src, dst, 2, 30, 10);
    filters::MeanShiftImageJ(src, dst, 2, 30);
    EXPECT_EQ(refreshes, 0);
    // Two calls with six yields for each of four rows make 48.
    EXPECT_EQ(yields, 2 * 6 * 4);
}

}  // namespace
