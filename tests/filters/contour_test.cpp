/*
 * Checks the contour filter against a plain reference pass written out pixel by pixel. The
 * reference quantises brightness through a level table, looks for a change of level among four
 * neighbouring pixels, and blends the line colour in by the strength of the step. Noise pictures
 * must match it exactly, also when source and destination are one bitmap. Further cases pin low
 * level counts, narrow, flat and fully transparent pictures, and empty bitmaps.
 */
#include "filters/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "filters/colour_mixing.h"
#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class Contour : public testing_support::FreshServices {};

int Bright(uint32_t c)
{
    return static_cast<int>(std::nearbyint((pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c)) / 3.0));
}

// Maps each brightness to its quantised level, less the rounded offset o. With 30 levels and
// offset 20, o is 171: entry 0 has q = 20 and gives 175.86 - 171, so 5, while entry 255 reaches
// 260 and is clamped to 255.
std::vector<int> LevelTable(float levels, float offset)
{
    // A count of 1 would make the divisor levels - 1 zero, so smaller counts are raised to 2.
    if (levels < 2) levels = 2;
    const double o = std::nearbyint(offset * 256.0 / levels);
    std::vector<int> t(256);
    for (int i = 0; i < 256; ++i) {
        const double q = std::floor(levels * (i + o) / 256.0);
        t[i] = std::clamp(static_cast<int>(std::nearbyint(q * 255 / (levels - 1.0) - o)), 0, 255);
    }
    return t;
}

// The pass as described, with rows rolled one by one.
TBitmap Expected(const TBitmap& src, float levels, float scale, float offset, uint32_t colour)
{
    const int w = src.Width(), h = src.Height();
    const std::vector<int> t = LevelTable(levels, offset);
    TBitmap out = src;
    std::vector<int> prev(w, 0), cur(w), next(w);
    for (int x = 0; x < w; ++x) cur[x] = Bright(src.Pixel(x, 0));
    for (int y = 0; y < h; ++y) {
        // On the last row next keeps its old values, which is harmless because that row is only
        // copied.
        if (y < h - 1)
            for (int x = 0; x < w; ++x) next[x] = Bright(src.Pixel(x, y + 1));
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (y >= 1 && y <= h - 2 && x >= 1 && x <= w - 2) {
                // The square is the pixel itself (se), its left neighbour and the two pixels above
                // them, so a line lands below or right of the step.
                const int nw = prev[x - 1], ne = prev[x], sw = cur[x - 1], se = cur[x];
                if (!(t[nw] == t[ne] && t[ne] == t[sw] && t[sw] == t[se])) {
                    // The table only decides whether there is a line; its strength comes from the
                    // raw brightness differences along the four sides of the square.
                    v = static_cast<int>(std::nearbyint(scale * double(std::abs(nw - ne) + std::abs(nw - sw) +
                                                                       std::abs(ne - se) + std::abs(sw - se))));
                    // The four differences can add up to 1020, which would wrap to 252 in the
                    // uint8_t weight.
                    v = std::min(v, 255);
                }
            }
            const uint32_t p = src.Pixel(x, y);
            out.SetPixel(x, y, v != 0 && (p >> 24) != 0 ? filters::unit2::combinePixels(p, colour, uint8_t(v)) : p);
        }
        // prev must take the current row before cur is overwritten.
        prev = cur;
        cur = next;
    }
    return out;
}

TEST_F(Contour, MatchesTheRowByRowPass)
{
    struct Case {
        float levels, scale, offset;
        uint32_t colour;
    };
    const TBitmap src = NoiseBitmap(23, 17, 9);
    for (const Case& c : {Case{5, 1, 0, 0xFF000000u}, Case{2, 0.3f, 7.4f, 0x80FF0000u}, Case{30, 0.01f, 20, 0xFF00FF00u},
                          Case{1, 1, 0, 0xFF000000u}, Case{0, 1, 0, 0xFF000000u}, Case{11.5f, 2, 3, 0x00123456u}}) {
        SCOPED_TRACE(testing::Message() << c.levels << " " << c.scale << " " << c.offset);
        TBitmap dst(23, 17);
        filters::ContourFilter(const_cast<TBitmap&>(src), dst, c.levels, c.scale, c.offset, c.colour);
        EXPECT_TRUE(SamePixels(dst, Expected(src, c.levels, c.scale, c.offset, c.colour)));
    }
}

TEST_F(Contour, LevelsBelowTwoActAsTwoAndSplitAt128)
{
    const std::vector<int> t = LevelTable(2, 0);
    EXPECT_EQ(t[127], 0);
    EXPECT_EQ(t[128], 255);
    // A step from 127 to 128 draws a line below and right of the boundary.
    TBitmap src(4, 4);
    // At (2, 1) the square holds 127, 128, 127, 128: two sides differ by 1, so scale 100 gives
    // weight 200. At (1, 1) all four are 127 and nothing is drawn.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixel(x, y, x < 2 ? 0xFF7F7F7Fu : 0xFF808080u);
    TBitmap a(4, 4), b(4, 4);
    filters::ContourFilter(src, a, 1, 100, 0, 0xFF0000FFu);
    filters::ContourFilter(src, b, 2, 100, 0, 0xFF0000FFu);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_NE(a.Pixel(2, 1), src.Pixel(2, 1));
    EXPECT_EQ(a.Pixel(1, 1), src.Pixel(1, 1));
}

TEST_F(Contour, EdgesFlatPicturesAndTransparentPixelsAreCopied)
{
    // A width or height below 3 leaves no interior pixel, so the whole picture must come back
    // unchanged.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{2, 9}, {9, 2}, {1, 1}}) {
        TBitmap src = NoiseBitmap(w, h, 3), dst(w, h);
        filters::ContourFilter(src, dst, 5, 1, 0, 0xFF000000u);
        EXPECT_TRUE(SamePixels(dst, src));
    }
    TBitmap flat = testing_support::Filled(6, 6, 0xFF102030u), flatOut(6, 6);
    filters::ContourFilter(flat, flatOut, 30, 1, 0, 0xFFFF0000u);
    EXPECT_TRUE(SamePixels(flatOut, flat));
    TBitmap clear = NoiseBitmap(8, 8, 5);
    // Only the alpha is cleared; the colours stay noisy, so level changes remain and the alpha
    // test alone must hold the lines back.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) clear.SetPixel(x, y, clear.Pixel(x, y) & 0x00FFFFFFu);
    TBitmap clearOut(8, 8);
    filters::ContourFilter(clear, clearOut, 30, 1, 0, 0xFFFF0000u);
    EXPECT_TRUE(SamePixels(clearOut, clear));
}

TEST_F(Contour, AnEmptyPictureLeavesTheDestinationAlone)
{
    TBitmap empty, dst = NoiseBitmap(3, 3, 1);
    const TBitmap before = dst;
    filters::ContourFilter(empty, dst, 5, 1, 0, 0xFF000000u);
    EXPECT_TRUE(SamePixels(dst, before));
    TBitmap wide(5, 0), out(5, 0);
    filters::ContourFilter(wide, out, 5, 1, 0, 0xFF000000u);  // no crash
}

TEST_F(Contour, OneBitmapAsBothGivesTheTwoBitmapResult)
{
    const TBitmap src = NoiseBitmap(15, 12, 21);
    // src stays apart as the input of the reference, because the filter overwrites inPlace while
    // it still needs the original brightness of neighbouring pixels.
    TBitmap inPlace = src;
    filters::ContourFilter(inPlace, inPlace, 4, 0.5f, 2, 0xFF000000u);
    EXPECT_TRUE(SamePixels(inPlace, Expected(src, 4, 0.5f, 2, 0xFF000000u)));
}

}  // namespace
