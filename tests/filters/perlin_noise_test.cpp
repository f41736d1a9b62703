/*
 * Compares PerlinNoise with Oracle, a slow version that keeps every layer for every pixel, and
 * then checks two-level output and early stops. Oracle draws a grid of random values per layer,
 * spreads them over the layer, smooths layers 1 to 7 unless plain is set, and picks or blends
 * layers into grey pixels. Both sides draw from the global pixel::Rnd::RandSeed, so a run can be
 * repeated only if the seed is set again just before it. The stop tests count calls of
 * ApplicationProcessMessages and raise FlagEnd at a chosen one.
 */
#include "filters/perlin_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using platform::TAlphaColor;
using testing_support::Filled;
using testing_support::SamePixels;

class PerlinNoiseTest : public testing_support::FreshServices {};

// The layered noise as full matrices: every layer stored for every pixel of
// the square M + 1, cells painted one after the other so that later cells
// overwrite shared borders; worked at 129 at least and cropped to w x h.
TBitmap Oracle(int w, int h, int grain, int mode, int twoLevel, int plain, int64_t seed)
{
    pixel::Rnd::RandSeed = seed;
    // These are last indices, not sizes. The floor of 129 keeps M >> 7 at 1 or more; a 20 pixel
    // square would otherwise give F = 0 and a division by zero below.
    const int XW = std::max(w, 129) - 1, XH = std::max(h, 129) - 1, M = std::max(XW, XH);
    const int n = M + 1;
    std::vector<std::vector<int>> grid(8, std::vector<int>(static_cast<std::size_t>(n) * n, 0));
    std::vector<std::vector<int>> layer(8, std::vector<int>(static_cast<std::size_t>(n) * n, 0));
    auto at = [n](std::vector<int>& m, int col, int row) -> int& { return m[static_cast<std::size_t>(col) * n + row]; };
    // The order of draws, by layer, then column, then row, is part of the expected result. For 140
    // x 131 layer 7 draws 2 x 2 values, since 139 >> 7 and 130 >> 7 are both 1.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j <= (XW >> i); ++j)
            for (int k = 0; k <= (XH >> i); ++k) {
                // From 2 upwards nothing is drawn: the grids stay zero and the seed stays as it
                // was set.
                if (twoLevel > 1) continue;
                const int r = pixel::Rnd::Random(32768);
                at(grid[i], j, k) = twoLevel == 0 ? r % 256 : (r > 16384 ? 255 : 0);
            }
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x <= XW; ++x)
            for (int y = 0; y <= XH; ++y) at(layer[i], x, y) = at(grid[i], x >> i, y >> i);
    if (plain == 0)
        for (int i = 1; i < 8; ++i) {
            const int F = M >> i;
            const float c = static_cast<float>(static_cast<double>(M) / F);
            for (int b = 0; b < F; ++b)
                for (int a = 0; a < F; ++a) {
                    // A float times a small index is exact in double, so the right edge of one
                    // cell equals the left edge of the next and neighbours share a border.
                    const int left = static_cast<int>(std::nearbyint(a * static_cast<double>(c)));
                    const int top = static_cast<int>(std::nearbyint(b * static_cast<double>(c)));
                    const int right = static_cast<int>(std::nearbyint(a * static_cast<double>(c) + c));
                    const int bottom = static_cast<int>(std::nearbyint(b * static_cast<double>(c) + c));
                    const unsigned tl = at(grid[i], a, b), tr = at(grid[i], a + 1, b);
                    const unsigned bl = at(grid[i], a, b + 1), br = at(grid[i], a + 1, b + 1);
                    const unsigned dx = right - left, dy = bottom - top, area = dx * dy == 0 ? 1 : dx * dy;
                    // Both ends are included, so a cell also paints its right and bottom borders,
                    // which the next cell then overwrites.
                    for (unsigned v = 0; v <= dy; ++v)
                        for (unsigned u = 0; u <= dx; ++u) {
                            if (left + u > static_cast<unsigned>(M) || top + v > static_cast<unsigned>(M)) continue;
                            // Each term is divided on its own and truncated, so the four must not
                            // be merged. With dx = dy = 2 and all corners 255, the centre is 4 x
                            // 63 = 252, not 255.
                            at(layer[i], left + u, top + v) = tl * (dy - v) * (dx - u) / area +
                                                              tr * (dy - v) * u / area + bl * v * (dx - u) / area +
                                                              br * v * u / area;
                        }
                }
        }
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int g;
            // Modes count layers from 1 and stop at the last: mode 12 shows layer 7, as mode 8
            // does.
            if (mode > 0) {
                g = at(layer[std::min(mode, 8) - 1], x, y);
            } else {
                g = at(layer[0], x, y);
                // The weights sum to 255 but the shift divides by 256, so each step darkens a
                // little: with grain 255 a value of 200 ends at 193 after seven steps.
                for (int i = 1; i < 8; ++i) g = (g * grain + at(layer[i], x, y) * (255 - grain)) >> 8;
            }
            out.SetPixel(x, y, pixel::Color32(g, g, g, 255));
        }
    return out;
}

TEST_F(PerlinNoiseTest, MatchesTheFullLayerMatricesAndKeepsTheSize)
{
    const struct {
        int w, h, grain, mode, twoLevel, plain;
    } cases[] = {
        {140, 131, 128, 0, 0, 0}, {140, 131, 0, 0, 0, 0},  {140, 131, 255, 0, 0, 0}, {131, 170, 77, 0, 0, 1},
        {100, 100, 128, 0, 0, 0}, {20, 150, 60, 3, 0, 0},  {150, 7, 60, 8, 0, 0},    {133, 133, 0, 1, 1, 1},
        {133, 133, 0, 7, 1, 0},   {135, 130, 90, 0, 2, 0}, {135, 130, 90, 12, 0, 0}, {1, 1, 128, 0, 0, 0},
        {300, 140, 100, 0, 0, 0}, {290, 150, 40, 0, 1, 1},
    };
    for (const auto& c : cases)
        for (int workers : {1, 4}) {
            platform::SetWorkerCount(workers);
            const TBitmap expected = Oracle(c.w, c.h, c.grain, c.mode, c.twoLevel, c.plain, 1234);
            // Must be read before the seed is set again for the filter's own run.
            const int64_t stateAfter = pixel::Rnd::RandSeed;
            TBitmap b = Filled(c.w, c.h, 0);
            pixel::Rnd::RandSeed = 1234;
            PerlinNoise(b, static_cast<uint8_t>(c.grain), static_cast<uint8_t>(c.mode),
                        static_cast<uint8_t>(c.twoLevel), static_cast<uint8_t>(c.plain));
            ASSERT_TRUE(SamePixels(b, expected)) << c.w << "x" << c.h << " grain " << c.grain << " mode " << c.mode
                                                 << " two " << c.twoLevel << " plain " << c.plain;
            EXPECT_EQ(pixel::Rnd::RandSeed, stateAfter);
        }
}

TEST_F(PerlinNoiseTest, TwoLevelBlocksAreBlackAndWhite)
{
    TBitmap b = Filled(200, 160, 0);
    pixel::Rnd::RandSeed = 8;
    PerlinNoise(b, 0, 4, 1, 1);  // layer 3: blocks of 8
    bool black = false, white = false;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const TAlphaColor p = b.Pixel(x, y);
            ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu);
            // Clearing the low three bits gives the corner of the block, so x = 13 is compared
            // with x = 8.
            ASSERT_EQ(p, b.Pixel(x & ~7, y & ~7));
            (p == 0xFF000000u ? black : white) = true;
        }
    EXPECT_TRUE(black && white);
}

TEST_F(PerlinNoiseTest, StopDuringSmoothingLeavesTheBitmap)
{
    TBitmap b = Filled(140, 140, 0x12345678u);
    int yields = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++yields == 3) pixel::FlagEnd = 1;
    };
    PerlinNoise(b, 128, 0, 0, 0);
    // Exactly 3 also proves that the filter yields no more once the flag is up.
    EXPECT_EQ(yields, 3);
    EXPECT_TRUE(SamePixels(b, Filled(140, 140, 0x12345678u)));
}

TEST_F(PerlinNoiseTest, StopDuringTheOutputKeepsTheRowsDone)
{
    // Seven yields for the smoothing, then one before each row: a stop on
    // yield 10 keeps rows 0 and 1.
    pixel::Rnd::RandSeed = 4;
    // The complete run comes before the hook is installed, so its yields are neither counted nor
    // stopped.
    TBitmap full = Filled(150, 140, 0);
    PerlinNoise(full, 90, 0, 0, 0);
    int yields = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++yields == 10) pixel::FlagEnd = 1;
    };
    pixel::Rnd::RandSeed = 4;
    TBitmap b = Filled(150, 140, 0x12345678u);
    PerlinNoise(b, 90, 0, 0, 0);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 150; ++x) ASSERT_EQ(b.Pixel(x, y), y < 2 ? full.Pixel(x, y) : 0x12345678u) << x << "," << y;
}

}  // namespace
