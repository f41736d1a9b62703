#include "filters/smear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "pixel/random.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using filters::CIRCLES;
using filters::CROSSES;
using filters::LINES;
using filters::SmearFilter;
using filters::SQUARES;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::NoiseBitmap;
using testing_support::OpaqueNoiseBitmap;
using testing_support::SamePixels;

class Smear : public testing_support::FreshServices {};

// Rnd's generator written out, to know where each mark lands.
struct Draws {
    uint32_t s;
    int32_t Next(uint32_t n = 0x7FFFFFFF)
    {
        s = s * 134775813u + 1u;
        return static_cast<int32_t>((static_cast<uint64_t>(n) * s) >> 32);
    }
};

TEST_F(Smear, OneCrossLandsWhereItsThreeDrawsSay)
{
    // 2 x 0.02 x 9 x 9 / 3 = 1.08: one mark; with mix 1 it paints its colour.
    const TBitmap src = OpaqueNoiseBitmap(9, 9, 5);
    TBitmap dst;
    pixel::Rnd::RandSeed = 321;
    SmearFilter(src, dst, {.density = 0.02, .distance = 2, .shape = CROSSES, .mix = 1.0});
    Draws d{321};
    const int x = d.Next() % 9, y = d.Next() % 9, len = d.Next() % 3;
    EXPECT_EQ(static_cast<uint32_t>(pixel::Rnd::RandSeed), d.s);
    const TAlphaColor c = src.Pixel(x, y);
    for (int py = 0; py < 9; ++py)
        for (int px = 0; px < 9; ++px) {
            const bool arm = (py == y && std::abs(px - x) <= len) || (px == x && std::abs(py - y) <= len);
            EXPECT_EQ(dst.Pixel(px, py), arm ? c : src.Pixel(px, py)) << px << "," << py;
        }
}

TEST_F(Smear, DrawsPerMarkAndMarkCounts)
{
    // Crosses and lines draw three numbers a mark, discs and squares two.
    struct Case {
        uint8_t shape;
        double density;
        int distance;
        int marks;
        int drawsPerMark;
    };
    const Case cases[] = {
        {CROSSES, 0.5, 4, 20, 3},  // 2 x 0.5 x 100 / 5
        {LINES, 0.25, 4, 25, 3},   // 2 x 0.25 x 100 / 2
        {CIRCLES, 0.5, 1, 50, 2},  // 2 x 0.5 x 100 / 2
        {SQUARES, 0.3, 2, 20, 2},  // 2 x 0.3 x 100 / 3
        {7, 0.5, 1, 0, 0},         // another shape: nothing
    };
    for (const Case& c : cases) {
        const TBitmap src = OpaqueNoiseBitmap(10, 10, 9);
        TBitmap dst;
        pixel::Rnd::RandSeed = 1;
        SmearFilter(src, dst,
                    {.angle = 0.3, .density = c.density, .distance = c.distance, .shape = c.shape, .mix = 0.5});
        Draws d{1};
        for (int i = 0; i < c.marks * c.drawsPerMark; ++i) d.Next();
        EXPECT_EQ(static_cast<uint32_t>(pixel::Rnd::RandSeed), d.s) << int(c.shape);
    }
}

TEST_F(Smear, DensityZeroAndMixBounds)
{
    const TBitmap src = OpaqueNoiseBitmap(12, 12, 3);
    TBitmap dst;
    SmearFilter(src, dst, {.density = 0.0, .distance = 3, .shape = CIRCLES, .mix = 1.0});
    EXPECT_TRUE(SamePixels(dst, src));
    SmearFilter(src, dst, {.density = 0.0, .distance = 3, .shape = CIRCLES, .mix = 1.0, .background = true});
    EXPECT_TRUE(SamePixels(dst, testing_support::Filled(12, 12, 0xFFFFFFFFu)));
    // Mix 0 leaves every pixel as it was (white with a background).
    SmearFilter(src, dst, {.density = 1.0, .distance = 3, .shape = SQUARES, .mix = 0.0});
    EXPECT_TRUE(SamePixels(dst, src));
    SmearFilter(src, dst, {.density = 1.0, .distance = 3, .shape = SQUARES, .mix = 0.0, .background = true});
    EXPECT_TRUE(SamePixels(dst, testing_support::Filled(12, 12, 0xFFFFFFFFu)));
}

TEST_F(Smear, LastColumnAndRowAreNeverCentresWhenTheSideIsAMultipleOf8)
{
    // Single-pixel lines (distance 0) over a white background mark exactly
    // their centres.
    const auto centres = [](int w, int h) {
        const TBitmap src = OpaqueNoiseBitmap(w, h, 11);
        TBitmap dst;
        pixel::Rnd::RandSeed = 99;
        SmearFilter(src, dst, {.density = 3.0, .distance = 0, .shape = LINES, .mix = 1.0, .background = true});
        return dst;
    };
    const TBitmap eight = centres(8, 16);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(eight.Pixel(7, y), 0xFFFFFFFFu) << y;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(eight.Pixel(x, 15), 0xFFFFFFFFu) << x;
    const TBitmap nine = centres(9, 9);
    int lastColumn = 0;
    for (int y = 0; y < 9; ++y) lastColumn += nine.Pixel(8, y) != 0xFFFFFFFFu;
    EXPECT_GT(lastColumn, 0);
}

TEST_F(Smear, LinesFollowTheAngle)
{
    // Angle 0: every line is horizontal; 90 degrees: vertical. One line of
    // length up to 6 per picture, painted over white.
    for (const double degrees : {0.0, 90.0}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            const TBitmap src = OpaqueNoiseBitmap(20, 20, seed);
            TBitmap dst;
            pixel::Rnd::RandSeed = seed;
            SmearFilter(src, dst,
                        {.angle = degrees * std::numbers::pi / 180, .density = 0.0025, .distance = 6, .shape = LINES,
                         .mix = 1.0, .background = true});
            int minX = 99, maxX = -1, minY = 99, maxY = -1;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    if (dst.Pixel(x, y) != 0xFFFFFFFFu) {
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            ASSERT_GE(maxX, 0);
            if (degrees == 0)
                EXPECT_EQ(minY, maxY) << seed;
            else
                EXPECT_EQ(minX, maxX) << seed;
        }
    }
}

TEST_F(Smear, CrossesAtTheBorderAreClippedNotDropped)
{
    // Arms as long as the picture: every cross reaches the border.
    const TBitmap src = OpaqueNoiseBitmap(6, 6, 4);
    TBitmap dst;
    pixel::Rnd::RandSeed = 5;
    SmearFilter(src, dst, {.density = 0.5, .distance = 40, .shape = CROSSES, .mix = 1.0, .background = true});
    // 2 x 0.5 x 36 / 41 = 0.87: no mark. Distance 5 gives 6 marks.
    EXPECT_TRUE(SamePixels(dst, testing_support::Filled(6, 6, 0xFFFFFFFFu)));
    SmearFilter(src, dst, {.density = 0.5, .distance = 5, .shape = CROSSES, .mix = 1.0, .background = true});
    int painted = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) painted += dst.Pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(painted, 0);
}

TEST_F(Smear, StopKeepsTheMarksDrawnBeforeIt)
{
    // Stopped at the yield before mark 50, the picture equals a smear of
    // exactly 50 marks from the same seed.
    const TBitmap src = OpaqueNoiseBitmap(20, 20, 8);
    int calls = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++calls == 2) pixel::FlagEnd = 1;
    };
    TBitmap stopped;
    pixel::Rnd::RandSeed = 17;
    SmearFilter(src, stopped, {.density = 1.0, .distance = 3, .shape = CROSSES, .mix = 0.5});  // 200 marks planned
    EXPECT_EQ(calls, 2);
    pixel::FlagEnd = 0;
    pixel::ApplicationProcessMessages = [] {};
    TBitmap fifty;
    pixel::Rnd::RandSeed = 17;
    SmearFilter(src, fifty, {.density = 0.25, .distance = 3, .shape = CROSSES, .mix = 0.5});  // 50 marks
    EXPECT_TRUE(SamePixels(stopped, fifty));
    EXPECT_FALSE(SamePixels(stopped, src));
}

TEST_F(Smear, StopBetweenDiscsKeepsTheDiscsDrawnBeforeIt)
{
    // Discs yield every 5 marks: stopped at the third yield, 10 discs stay.
    const TBitmap src = OpaqueNoiseBitmap(30, 30, 8);
    int calls = 0;
    pixel::ApplicationProcessMessages = [&] {
        if (++calls == 3) pixel::FlagEnd = 1;
    };
    TBitmap stopped;
    pixel::Rnd::RandSeed = 23;
    SmearFilter(src, stopped, {.density = 0.5, .distance = 2, .shape = CIRCLES, .mix = 0.7});  // 300 discs planned
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(static_cast<uint32_t>(pixel::Rnd::RandSeed), [] {
        Draws d{23};
        for (int i = 0; i < 20; ++i) d.Next();
        return d.s;
    }());
    pixel::FlagEnd = 0;
    pixel::ApplicationProcessMessages = [] {};
    TBitmap ten;
    pixel::Rnd::RandSeed = 23;
    SmearFilter(src, ten,
                {.density = 10.0 * 3 / 1800 + 1e-9, .distance = 2, .shape = CIRCLES, .mix = 0.7});  // 10 discs
    EXPECT_TRUE(SamePixels(stopped, ten));
}

TEST_F(Smear, HugeDistanceIsHarmless)
{
    const TBitmap src = OpaqueNoiseBitmap(12, 12, 8);
    TBitmap dst;
    SmearFilter(src, dst, {.density = 1e7, .distance = 2000000000, .shape = CIRCLES, .mix = 0.5});
    SmearFilter(src, dst, {.density = 1e7, .distance = 2000000000, .shape = SQUARES, .mix = 0.5});
    // Two marks, each as large as the picture: every pixel was mixed.
    EXPECT_FALSE(SamePixels(dst, src));
}

TEST_F(Smear, SameSeedSameSmear)
{
    const TBitmap src = OpaqueNoiseBitmap(30, 20, 2);
    TBitmap a, b, c;
    for (auto [out, seed] : {std::pair{&a, 7}, std::pair{&b, 7}, std::pair{&c, 8}}) {
        pixel::Rnd::RandSeed = seed;
        SmearFilter(src, *out, {.angle = 0.7, .density = 0.4, .distance = 3, .shape = CIRCLES, .mix = 0.6});
    }
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, c));
}

TEST_F(Smear, DiscsAreRoundAndSquaresFull)
{
    // One mark of radius 3 (distance 2) painted over white, where its two
    // draws put it: exactly the disc x^2 + y^2 <= 9, or the full 7 x 7 block.
    for (const uint8_t shape : {CIRCLES, SQUARES}) {
        const TBitmap src = OpaqueNoiseBitmap(40, 40, 6);
        TBitmap dst;
        pixel::Rnd::RandSeed = 3;
        SmearFilter(src, dst,
                    {.density = 0.0014, .distance = 2, .shape = shape, .mix = 1.0,
                     .background = true});  // 2 x 0.0014 x 1600 / 3: one mark
        Draws d{3};
        const int x = d.Next() % 39, y = d.Next() % 39;  // 40 is a multiple of 8
        int painted = 0;
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 40; ++px) {
                const bool on = dst.Pixel(px, py) != 0xFFFFFFFFu;
                painted += on;
                const int dx = px - x, dy = py - y;
                const bool expected =
                    shape == SQUARES ? std::abs(dx) <= 3 && std::abs(dy) <= 3 : dx * dx + dy * dy <= 9;
                EXPECT_EQ(on, expected) << px << "," << py;
            }
        EXPECT_GT(painted, 0);
    }
}

TEST_F(Smear, BadInputIsHarmless)
{
    const TBitmap src = OpaqueNoiseBitmap(10, 10, 1);
    TBitmap dst;
    SmearFilter(src, dst, {.density = 1.0, .distance = -5, .shape = CROSSES, .mix = 0.5});  // negative distance
    SmearFilter(src, dst, {.density = 1.0, .distance = -1, .shape = CIRCLES, .mix = 0.5});
    const TBitmap empty;
    TBitmap out(3, 3);
    SmearFilter(empty, out, {.density = 1.0, .distance = 2, .shape = CIRCLES, .mix = 0.5, .background = true});
    EXPECT_TRUE(out.IsEmpty());
    // Padded destination rows: still a copy of the source with density 0.
    TBitmap padded = TBitmap::WithPitch(10, 10, 48);
    SmearFilter(src, padded, {.density = 0.0, .distance = 2, .shape = CIRCLES, .mix = 0.5});
    EXPECT_TRUE(SamePixels(padded, src));
}

}  // namespace
