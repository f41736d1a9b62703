/*
 * Checks the two in-place resizers. ResizeB takes factors, rounds each new side with ties to even
 * and keeps it at 1 or more; SmoothResize takes the target size and ignores a request whose width
 * or height is not positive. Flat pictures show that no foreign colour enters, and checkerboards
 * show whether pixels were left alone or blended.
 */
#include "pixel/resize.h"

#include <gtest/gtest.h>

#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;

namespace {

using testing_support::SamePixels;

TBitmap Checker(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    return b;
}

}  // namespace

TEST(Resize, ResizeBSizes)
{
    // 10 x 0.01 rounds to 0 and 3 x -1 is negative; both become a side of 1.
    struct Case {
        int w, h;
        float fx, fy;
        int expectedW, expectedH;
    } cases[] = {
        {101, 101, 1.0f, 0.5f, 101, 50},  // Round(50.5) = 50: ties to even
        {100, 40, 2.0f, 0.25f, 200, 10}, {10, 10, 0.2f, 1.5f, 2, 15}, {10, 10, 0.01f, 0.0f, 1, 1},  // never a side of 0
        {3, 3, -1.0f, 1.0f, 1, 3},
    };
    for (const Case& c : cases) {
        TBitmap b(c.w, c.h);
        b.Clear(0xFF336699);
        ResizeB(b, c.fx, c.fy);
        EXPECT_EQ(b.Width(), c.expectedW) << c.w << " x " << c.fx;
        EXPECT_EQ(b.Height(), c.expectedH) << c.h << " x " << c.fy;
        EXPECT_EQ(b.Pixel(b.Width() - 1, b.Height() - 1), 0xFF336699u);  // a flat picture stays flat
    }
}

TEST(Resize, FactorsOfOneLeaveTheBitmapUntouched)
{
    TBitmap b = Checker(7, 5);
    const TBitmap before = b;
    ResizeB(b, 1.0f, 1.0f);
    EXPECT_TRUE(SamePixels(b, before));

    TBitmap empty;
    ResizeB(empty, 2.0f, 2.0f);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Resize, SmoothResize)
{
    TBitmap b = Checker(8, 8);
    const TBitmap before = b;
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}}) {
        SmoothResize(b, w, h);
        EXPECT_TRUE(SamePixels(b, before)) << w << "," << h;
    }
    SmoothResize(b, 16, 4);
    EXPECT_EQ(b.Width(), 16);
    EXPECT_EQ(b.Height(), 4);

    // Only a size of 0 is refused: an empty bitmap takes the new size.
    TBitmap empty;
    SmoothResize(empty, 3, 2);
    ASSERT_EQ(empty.Width(), 3);
    ASSERT_EQ(empty.Height(), 2);
    EXPECT_EQ(empty.Pixel(2, 1), 0u);

    // Halving a checkerboard blends its squares into grey: it resamples.
    TBitmap half = Checker(16, 16);
    SmoothResize(half, 8, 8);
    const int red = RedComponent(half.Pixel(3, 3));
    // Picking single pixels would give 0 or 255 here, so a value well between them proves
    // blending.
    EXPECT_GT(red, 40);
    EXPECT_LT(red, 215);
}

TEST(Resize, NeitherRoutineYields)
{
    // Set to stop at the first yield, so a routine that did yield would show it in the count.
    testing_support::StopTrigger trigger(1);
    TBitmap b = Checker(20, 20);
    ResizeB(b, 0.5f, 0.5f);
    SmoothResize(b, 30, 30);
    EXPECT_EQ(trigger.Yields(), 0);
    EXPECT_EQ(b.Width(), 30);
}
