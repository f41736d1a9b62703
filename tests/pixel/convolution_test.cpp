/*
 * Checks the pixel convolutions on small pictures whose results can be worked out by hand: flat
 * ones, noise, and ones whose colours tell their own position. The filters change a bitmap in
 * place, so the tests keep a copy of the input and compare rows with that copy or with an
 * undisturbed run. The 3x3 filters reach the whole picture by wrapping at the edges, while the 5x5
 * ones leave a frame of two pixels. Alpha passes through both kinds unchanged. The worker count is
 * shared by the whole process and has to be put back after a change.
 */
#include "pixel/convolution.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;

namespace {

using testing_support::Filled;
using testing_support::NoiseBitmap;

// Compares rows fromRow up to but not including toRow, alpha included. The width comes from a, so
// b must be at least as wide.
bool SameRows(const TBitmap& a, const TBitmap& b, int fromRow, int toRow)
{
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

// Weights are stored row by row, so index i stands for the neighbour (x - 1 + i % 3, y - 1 + i /
// 3). With divisor 1 the filter copies that neighbour's colour, which shows where each read lands.
TKernel3x3 Pick3(int index)
{
    TKernel3x3 k{};
    k[index] = 1;
    return k;
}

}  // namespace

TEST(Convolution, PresetsWhoseSumEqualsTheDivisorKeepAFlatPicture)
{
    const TAlphaColor colour = 0x80336699;  // half-transparent: alpha must stay
    // A flat channel v comes out as v x sum / divisor. The relief kernel at 90 degrees adds up to
    // 3 x 100 - 200 = 100, hence the divisor 100 in the last entry.
    const std::pair<const char*, std::function<void(TBitmap&)>> presets[] = {
        {"HighPass2", HighPass2},
        {"Sharpen", Sharpen},
        {"SoftenVeryLess", SoftenVeryLess},
        {"ColorEmboss", ColorEmboss},
        {"EdgeEmbossMore", EdgeEmbossMore},
        {"HiPass", HiPass},
        {"EdgeEmbossLess2 /100", [](TBitmap& b) { EdgeEmbossLess2(b, 100, 90); }},
    };
    for (const auto& [name, run] : presets) {
        TBitmap b = Filled(9, 7, colour);
        run(b);
        EXPECT_TRUE(SameRows(b, Filled(9, 7, colour), 0, 7)) << name;
    }
}

TEST(Convolution, LaplaceBlackensTheInsideOfAFlatPictureAndKeepsTheFrame)
{
    TBitmap b = Filled(8, 6, 0x7F10C020);
    FindEdgesLaplace(b);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // A 5x5 kernel needs two pixels on every side: columns 2..8-3 and rows 2..6-3.
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 3;
            EXPECT_EQ(b.Pixel(x, y), inside ? 0x7F000000u : 0x7F10C020u) << x << "," << y;
        }
}

TEST(Convolution, FiveByFiveNeedsFivePixels)
{
    TBitmap small = NoiseBitmap(4, 4, 12345);
    const TBitmap before = small;
    ConvolveI5x5(kLaplaceKernel, 1, small);
    EXPECT_TRUE(SameRows(small, before, 0, 4));

    // Too narrow for a column, but each of rows 2..H-3 still yields once.
    for (const auto& [w, h, yields] : {std::tuple{4, 7, 3}, std::tuple{7, 4, 0}, std::tuple{1, 5, 1}}) {
        testing_support::StopTrigger count;
        TBitmap narrow = NoiseBitmap(w, h, 12345);
        const TBitmap unchanged = narrow;
        ConvolveI5x5(kLaplaceKernel, 1, narrow);
        EXPECT_TRUE(SameRows(narrow, unchanged, 0, h)) << w << " x " << h;
        // Height 7 yields for rows 2, 3 and 4, height 4 for none, height 5 for row 2 alone.
        EXPECT_EQ(count.Yields(), yields) << w << " x " << h;
    }

    // Only (2, 2) has a full neighbourhood here. It takes its colour from (0, 0) but keeps its own
    // alpha.
    TBitmap five = NoiseBitmap(5, 5, 12345);
    const TBitmap original = five;
    TKernel5x5 corner{};
    corner[0] = 1;                  // weighs the neighbour (x - 2, y - 2)
    ConvolveI5x5(corner, 0, five);  // divisor 0 counts as 1
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (x == 2 && y == 2)
                EXPECT_EQ(five.Pixel(2, 2),
                          (original.Pixel(0, 0) & 0x00FFFFFFu) | (original.Pixel(2, 2) & 0xFF000000u));
            else
                EXPECT_EQ(five.Pixel(x, y), original.Pixel(x, y));
}

TEST(Convolution, AdjustWrapsAroundTheEdgesAndRepeatsTheCorners)
{
    const int W = 4, H = 3;
    TBitmap pic(W, H);
    // Red holds the column and green the row, so a result tells which pixel was read.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pic.SetPixel(x, y, Color32(10 * x, 10 * y, 100, 255));
    auto rgb = [&](int x, int y) { return pic.Pixel(x, y) & 0x00FFFFFFu; };

    TBitmap topLeft = pic;
    Adjust(Pick3(0), 1, topLeft);                              // each pixel takes its (x - 1, y - 1) neighbour
    // Wrapping both ways would give (3, 2) here instead.
    EXPECT_EQ(topLeft.Pixel(0, 0) & 0xFFFFFF, rgb(0, 0));      // corner repeats the corner
    EXPECT_EQ(topLeft.Pixel(2, 0) & 0xFFFFFF, rgb(1, H - 1));  // above row 0: the last row
    EXPECT_EQ(topLeft.Pixel(0, 2) & 0xFFFFFF, rgb(W - 1, 1));  // left of column 0: the last column
    EXPECT_EQ(topLeft.Pixel(3, 2) & 0xFFFFFF, rgb(2, 1));      // inside: plain neighbour

    TBitmap bottomRight = pic;
    Adjust(Pick3(8), 1, bottomRight);  // each pixel takes its (x + 1, y + 1) neighbour
    EXPECT_EQ(bottomRight.Pixel(W - 1, H - 1) & 0xFFFFFF, rgb(W - 1, H - 1));
    EXPECT_EQ(bottomRight.Pixel(1, H - 1) & 0xFFFFFF, rgb(2, 0));  // below the last row: the first row
    EXPECT_EQ(bottomRight.Pixel(W - 1, 0) & 0xFFFFFF, rgb(0, 1));  // right of the last column: the first

    TBitmap one = Filled(1, 1, 0x40010203);
    Adjust({1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, one);  // all nine neighbours are the pixel itself
    // Nine equal weights over 3 triple each channel: 9 x 2 / 3 = 6. Alpha stays 0x40.
    EXPECT_EQ(one.Pixel(0, 0), 0x40030609u);
}

TEST(Convolution, SoftenReadsTheOppositeEdge)
{
    TBitmap b = Filled(5, 4, 0xFF000000);
    for (int x = 0; x < 5; ++x) b.SetPixel(x, 0, 0xFFFFFFFF);
    SoftenVeryLess(b);
    for (int x = 0; x < 5; ++x) {
        // 25 is 0x19. Reading row 0 after it was filtered would give 204 div 10 = 20, so this also
        // proves that neighbours come from the unfiltered picture.
        EXPECT_EQ(b.Pixel(x, 3), 0xFF191919u);  // 255 div 10 from the first row below the last
        EXPECT_EQ(b.Pixel(x, 0), 0xFFCCCCCCu);  // 2040 div 10
    }
}

TEST(Convolution, ChannelsAreTruncatedAndClamped)
{
    struct Case {
        TKernel3x3 kernel;
        uint16_t divisor;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 2, 7, 3},      // 7 div 2 = 3
        {{0, 0, 0, 0, -1, 0, 0, 0, 0}, 1, 50, 0},    // negative -> 0
        {{0, 0, 0, 0, 3, 0, 0, 0, 0}, 1, 100, 255},  // above 255 -> 255
        {{0, 0, 0, 0, 3, 0, 0, 0, 0}, 0, 60, 180},   // divisor 0 counts as 1
    };
    // Only the centre weight is set, so neighbours and wrapping play no part.
    for (const Case& c : cases) {
        TBitmap b = Filled(3, 3, Color32(c.value, c.value, c.value, 200));
        Adjust(c.kernel, c.divisor, b);
        EXPECT_EQ(b.Pixel(1, 1), Color32(c.expected, c.expected, c.expected, 200)) << c.value;
    }
}

TEST(Convolution, ReliefKernelRotatesInStepsOf45Degrees)
{
    EXPECT_EQ(RotatedReliefKernel(0), kReliefKernel);
    // The angle is cut down to whole steps of 45, and eight steps make a full turn.
    EXPECT_EQ(RotatedReliefKernel(44), kReliefKernel);
    EXPECT_EQ(RotatedReliefKernel(360), kReliefKernel);
    EXPECT_EQ(RotatedReliefKernel(45), (TKernel3x3{100, 0, -200, 0, 0, 0, 100, 0, 100}));
    // From 45 to 90 degrees the -200 moves from top right to top middle, one place anticlockwise
    // around the centre.
    EXPECT_EQ(RotatedReliefKernel(90), (TKernel3x3{0, -200, 0, 100, 0, 100, 0, 100, 0}));

    struct Case {
        uint16_t divisor;
        int32_t expected;
    } cases[] = {{100, 90}, {200, 45}, {0, 255}};  // v = 90: v, v div 2, min(255, 100 v)
    for (const Case& c : cases) {
        TBitmap b = Filled(4, 4, Color32(90, 90, 90));
        EdgeEmbossLess2(b, c.divisor, 0);
        EXPECT_EQ(b.Pixel(2, 2), Color32(c.expected, c.expected, c.expected)) << c.divisor;
    }
}

TEST(Convolution, StopKeepsTheRowsAlreadyDone)
{
    const TBitmap original = NoiseBitmap(11, 12, 12345);
    TBitmap full3 = original, full5 = original;
    Sharpen(full3);
    HighPass2(full5);

    {
        testing_support::StopTrigger stop(4);  // rows 0..2 done, stop before row 3
        TBitmap b = original;
        Sharpen(b);
        EXPECT_TRUE(SameRows(b, full3, 0, 3));
        EXPECT_TRUE(SameRows(b, original, 3, 12));
    }
    {
        // The 5x5 pass starts at row 2, so its third yield comes before row 4.
        testing_support::StopTrigger stop(3);  // rows 2 and 3 done, stop before row 4
        TBitmap b = original;
        HighPass2(b);
        EXPECT_TRUE(SameRows(b, full5, 0, 4));
        EXPECT_TRUE(SameRows(b, original, 4, 12));
    }
    {
        testing_support::StopTrigger stop(1);  // already set before the first row
        TBitmap b = original;
        HiPass(b);
        EXPECT_EQ(stop.Yields(), 1);
        EXPECT_TRUE(SameRows(b, original, 0, 12));
    }
}

TEST(Convolution, SameResultWithOneThreadAndMany)
{
    const TBitmap original = NoiseBitmap(37, 53, 12345);
    const int saved = platform::WorkerCount();
    TBitmap a3 = original, a5 = original, b3 = original, b5 = original;
    // The outcome must not depend on how rows are shared out between threads, for the wrapping 3x3
    // pass as well as the framed 5x5 one.
    platform::SetWorkerCount(1);
    EdgeEmbossLess2(a3, 150, 135);
    FindEdgesLaplace(a5);
    platform::SetWorkerCount(4);
    EdgeEmbossLess2(b3, 150, 135);
    FindEdgesLaplace(b5);
    platform::SetWorkerCount(saved);
    EXPECT_TRUE(SameRows(a3, b3, 0, 53));
    EXPECT_TRUE(SameRows(a5, b5, 0, 53));
}
