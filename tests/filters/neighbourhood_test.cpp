/*
 * Checks the despeckle, oil, maximum, minimum and edge filters against slow oracles that recompute
 * every pixel directly. A test builds a source from seeded noise or a small hand-made picture,
 * runs the filter into a destination filled with a constant, and compares the whole bitmap with
 * the oracle's. The oracles take neighbours only from the source, so the order in which they write
 * pixels does not matter. The comparison is exact, so an oracle must follow the same rounding, tie
 * and border rules as its filter.
 */
#include "filters/neighbourhood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using platform::TAlphaColor;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class Neighbourhood : public testing_support::FreshServices {};

int Ch(TAlphaColor c, int k) { return static_cast<int>((c >> (16 - 8 * k)) & 0xFFu); }  // k: 0 red, 1 green, 2 blue

// Noise whose channels take only a few values, so histograms tie often.
TBitmap FewValues(int w, int h, uint32_t seed)
{
    // The mask keeps alpha and the top two bits of each colour: 0, 64, 128 or 192. With 7 levels
    // these land in bins 0, 1, 3 and 5.
    TBitmap b = NoiseBitmap(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, b.Pixel(x, y) & 0xFFC0C0C0u);
    return b;
}

const std::pair<int, int> kSizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 3}, {17, 9}, {33, 7}};

// ---- Despeckle: the three-row arrays, one channel at a time ----

TBitmap DespeckleOracle(const TBitmap& s)
{
    const int W = s.Width(), H = s.Height();
    TBitmap out = s;
    for (int k = 0; k < 3; ++k) {
        // The rows above, at and below y, copied from the source, so the tests never see filtered
        // neighbours. The zeros in rows[0] are not read, because row 0 fails inY.
        std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(W, 0));
        for (int x = 0; x < W; ++x) rows[1][x] = static_cast<uint8_t>(Ch(s.Pixel(x, 0), k));
        for (int y = 0; y < H; ++y) {
            const bool inY = y > 0 && y < H - 1;
            if (y < H - 1)
                for (int x = 0; x < W; ++x) rows[2][x] = static_cast<uint8_t>(Ch(s.Pixel(x, y + 1), k));
            for (int x = 0; x < W; ++x) {
                const bool inX = x > 0 && x < W - 1;
                uint8_t c = rows[1][x];
                // The four tests are chained: each starts from the c the one before left, so their
                // order can change the result. Border pixels skip the tests that would need
                // neighbours outside; a corner pixel skips all four.
                if (inY) c = pepperAndSalt(c, rows[0][x], rows[2][x]);
                if (inX) c = pepperAndSalt(c, rows[1][x - 1], rows[1][x + 1]);
                if (inY && inX) {
                    c = pepperAndSalt(c, rows[0][x - 1], rows[2][x + 1]);
                    c = pepperAndSalt(c, rows[2][x - 1], rows[0][x + 1]);
                }
                const int shift = 16 - 8 * k;
                out.SetPixel(x, y, (out.Pixel(x, y) & ~(0xFFu << shift)) | (static_cast<uint32_t>(c) << shift));
            }
            // This order matters: moving rows[2] first would put the row below into rows[0] as
            // well.
            rows[0] = rows[1];
            rows[1] = rows[2];
        }
    }
    return out;
}

TEST_F(Neighbourhood, PepperAndSaltMovesTowardTheNeighbours)
{
    EXPECT_EQ(pepperAndSalt(0, 255, 255), 2);
    EXPECT_EQ(pepperAndSalt(255, 0, 0), 253);
    EXPECT_EQ(pepperAndSalt(100, 50, 150), 100);
    EXPECT_EQ(pepperAndSalt(10, 11, 0), 10);  // +1 then -1
}

TEST_F(Neighbourhood, DespeckleMatchesTheRowArrays)
{
    for (const auto& [w, h] : kSizes) {
        const TBitmap source = NoiseBitmap(w, h, static_cast<uint32_t>(w * 31 + h));
        TBitmap destination = Filled(w, h, 0);
        DespeckleFilter(source, destination);
        EXPECT_TRUE(SamePixels(destination, DespeckleOracle(source))) << w << "x" << h;
    }
    // A black speck in white: 2 for each of the four tests.
    const TBitmap speck = [] {
        TBitmap b = Filled(5, 5, 0xFFFFFFFFu);
        b.SetPixel(2, 2, 0xFF000000u);
        return b;
    }();
    TBitmap out = Filled(5, 5, 0);
    DespeckleFilter(speck, out);
    EXPECT_EQ(out.Pixel(2, 2), 0xFF080808u);
}

// ---- Oil: a fresh histogram for every pixel ----

TBitmap OilOracle(const TBitmap& s, int r, int levels)
{
    const int W = s.Width(), H = s.Height();
    TBitmap out = s;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::vector<int> count[3], sum[3];
            for (int k = 0; k < 3; ++k) count[k].assign(levels, 0), sum[k].assign(levels, 0);
            TAlphaColor last = 0;
            // The window has 2r + 1 columns but only 2r rows: with r = 1 it is the row above and
            // the pixel's own row. For r >= 1 the pixel itself is always inside, so the winning
            // bin is never empty when it divides the sum.
            for (int dy = -r; dy <= r - 1; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= H || xx < 0 || xx >= W) continue;
                    // Ends up as the lower right pixel of the clipped window. The output takes its
                    // alpha from there, not from the centre.
                    last = s.Pixel(xx, yy);
                    for (int k = 0; k < 3; ++k) {
                        // The bin stays below levels: 255 with 3 levels gives 765 / 256 = 2.
                        const int v = Ch(last, k), b = v * levels / 256;
                        ++count[k][b];
                        sum[k][b] += v;
                    }
                }
            int c[3];
            for (int k = 0; k < 3; ++k) {
                int best = 0;
                // The strict comparison leaves a tie with the lowest bin.
                for (int i = 1; i < levels; ++i)
                    if (count[k][best] < count[k][i]) best = i;
                c[k] = sum[k][best] / count[k][best];
            }
            out.SetPixel(x, y, pixel::Color32(c[0], c[1], c[2], pixel::AlphaComponent(last)));
        }
    return out;
}

TEST_F(Neighbourhood, OilMatchesAFreshHistogramPerPixel)
{
    // One level puts the whole window into one bin, which gives a truncated mean. 256 levels give
    // every value its own bin, and 255 merge only the values 0 and 1.
    for (const auto& [w, h] : kSizes)
        for (int r : {1, 2, 4})
            for (int levels : {1, 3, 7, 255, 256}) {
                const TBitmap source = levels > 7 ? NoiseBitmap(w, h, 77) : FewValues(w, h, 78);
                TBitmap destination = Filled(w, h, 0);
                OilFilter(source, destination, r, levels);
                ASSERT_TRUE(SamePixels(destination, OilOracle(source, r, levels)))
                    << w << "x" << h << " r " << r << " levels " << levels;
            }
}

TEST_F(Neighbourhood, OilWithVeryLargeWindows)
{
    // Windows reaching past the picture on most sides: thousands of pixels per window.
    for (int levels : {16, 255}) {
        // Near the middle the window covers all 70 x 66 = 4620 pixels, so a channel sum can reach
        // 4620 * 255 = 1178100, far beyond 16 bits.
        const TBitmap source = levels > 16 ? NoiseBitmap(70, 66, 3) : FewValues(70, 66, 4);
        TBitmap destination = Filled(70, 66, 0);
        OilFilter(source, destination, 40, levels);
        EXPECT_TRUE(SamePixels(destination, OilOracle(source, 40, levels))) << levels;
    }
}

TEST_F(Neighbourhood, OilClampsRangeAndLevels)
{
    const TBitmap source = FewValues(12, 9, 5);
    // Ranges below 1 count as 1 and levels are held to 1..256. From 12 on, a window covers the
    // whole 12 x 9 picture, so 1000 must look like 12.
    const struct {
        int range, levels, asRange, asLevels;
    } cases[] = {{0, 5, 1, 5}, {-3, 5, 1, 5}, {2, 0, 2, 1}, {2, -7, 2, 1}, {2, 300, 2, 256}, {1000, 4, 12, 4}};
    for (const auto& c : cases) {
        TBitmap destination = Filled(12, 9, 0);
        OilFilter(source, destination, c.range, c.levels);
        EXPECT_TRUE(SamePixels(destination, OilOracle(source, c.asRange, c.asLevels))) << c.range << " " << c.levels;
    }
}

// ---- Maximum and minimum: the 2 x 2 window combined in order ----

TBitmap ExtremumOracle(const TBitmap& s, bool max)
{
    TBitmap out = s;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            TAlphaColor acc = max ? 0xFF000000u : 0xFFFFFFFFu;
            // The window reaches only up and left. At (0, 0) just the pixel itself is left, which
            // the test also checks directly.
            for (const auto& [dx, dy] : {std::pair{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}) {
                if (x + dx < 0 || y + dy < 0) continue;
                const TAlphaColor p = s.Pixel(x + dx, y + dy);
                acc = max ? pixel::combinePixelsMax(acc, p) : pixel::combinePixelsMin(acc, p);
            }
            out.SetPixel(x, y, acc);
        }
    return out;
}

TEST_F(Neighbourhood, MaximumAndMinimumUseTheTwoByTwoWindow)
{
    for (const auto& [w, h] : kSizes)
        for (int extra = 0; extra < 4; ++extra) {  // widths around the four-pixel steps
            const TBitmap source = NoiseBitmap(w + extra, h, 9);
            TBitmap a = Filled(w + extra, h, 0), b = Filled(w + extra, h, 0);
            MaximumFilter(source, a);
            MinimumFilter(source, b);
            EXPECT_TRUE(SamePixels(a, ExtremumOracle(source, true))) << w + extra << "x" << h;
            EXPECT_TRUE(SamePixels(b, ExtremumOracle(source, false))) << w + extra << "x" << h;
            EXPECT_EQ(a.Pixel(0, 0), source.Pixel(0, 0));
        }
}

// ---- Edges: the sums term by term ----

TBitmap EdgeOracle(const TBitmap& s, float amount)
{
    const int W = s.Width(), H = s.Height();
    TBitmap out = s;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int64_t hs[3] = {0, 0, 0}, vs[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int yy = y + dy, xx = x + dx;
                    // Each axis falls back to the centre on its own: at x = 0, y = 3 the neighbour
                    // (-1, 2) becomes (0, 2). Border sums therefore keep all nine terms.
                    if (yy < 0 || yy >= H) yy = y;
                    if (xx < 0 || xx >= W) xx = x;
                    const int i = 3 * (dy + 1) + (dx + 1);
                    const float hw = static_cast<float>(hEdgeMatrix[i] * static_cast<double>(amount));
                    const float vw = static_cast<float>(vEdgeMatrix[i] * static_cast<double>(amount));
                    for (int k = 0; k < 3; ++k) {
                        const int c = Ch(s.Pixel(xx, yy), k);
                        // Every term is truncated before it is added, and the weight was narrowed
                        // to float first. With a weight of 1 and amount 0.01f, slightly below
                        // 0.01, a channel of 100 adds 0, not 1; truncating the finished sum would
                        // differ.
                        hs[k] += static_cast<int64_t>(std::trunc(static_cast<double>(hw) * c));
                        vs[k] += static_cast<int64_t>(std::trunc(static_cast<double>(vw) * c));
                    }
                }
            int c[3];
            for (int k = 0; k < 3; ++k) {
                const double m = std::sqrt(static_cast<double>(hs[k] * hs[k] + vs[k] * vs[k])) / 1.8;
                c[k] = pixel::clamp(static_cast<int32_t>(std::trunc(m)));
            }
            out.SetPixel(x, y, pixel::Color32(c[0], c[1], c[2], pixel::AlphaComponent(s.Pixel(x, y))));
        }
    return out;
}

TEST_F(Neighbourhood, EdgeMatchesTheSobelSums)
{
    for (const auto& [w, h] : kSizes)
        for (float amount : {0.01f, 0.37f, 1.0f, 2.5f, 4.0f}) {
            const TBitmap source = NoiseBitmap(w, h, 21);
            TBitmap destination = Filled(w, h, 0);
            EdgeFilter(source, destination, amount);
            ASSERT_TRUE(SamePixels(destination, EdgeOracle(source, amount))) << w << "x" << h << " " << amount;
        }
    // A uniform picture has no edge, also along the border.
    TBitmap flat = Filled(6, 4, 0x7F336699u), out = Filled(6, 4, 0);
    // Truncation toward zero treats opposite weights alike, so equal colours cancel exactly. Alpha
    // comes from the centre pixel and stays 0x7F.
    EdgeFilter(flat, out, 1.0f);
    EXPECT_TRUE(SamePixels(out, Filled(6, 4, 0x7F000000u)));
    // A vertical step 0 -> 255: 1020 / 1.8 = 566 on both sides, clamped to 255.
    TBitmap step = Filled(6, 3, 0xFF000000u);
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x) step.SetPixel(x, y, 0xFFFFFFFFu);
    // The assignment yields out itself, so the call gets a freshly cleared destination. Columns 2
    // and 3 each have the other side of the step in their window; column 0 does not.
    EdgeFilter(step, out = Filled(6, 3, 0), 1.0f);
    EXPECT_EQ(out.Pixel(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(out.Pixel(3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(out.Pixel(0, 1), 0xFF000000u);
    EXPECT_THROW(EdgeFilter(step, out, std::nanf("")), platform::EInvalidOp);
}

TEST_F(Neighbourhood, OtherSizesWriteNothingAndOneBitmapReadsItsFormerSelf)
{
    const TBitmap source = NoiseBitmap(9, 6, 1);
    TBitmap small = Filled(8, 6, 0x12345678u);
    DespeckleFilter(source, small);
    OilFilter(source, small, 2, 8);
    MaximumFilter(source, small);
    EdgeFilter(source, small, 1.0f);
    EXPECT_TRUE(SamePixels(small, Filled(8, 6, 0x12345678u)));

    TBitmap expected = Filled(9, 6, 0), self = source;
    MaximumFilter(source, expected);
    // The window looks left and up, where an in-place pass in reading order has already written:
    // (2, 0) would receive (0, 0) through the new (1, 0). Equality shows that the old values are
    // used.
    MaximumFilter(self, self);
    EXPECT_TRUE(SamePixels(self, expected));
}

}  // namespace
