/*
 * Checks rectangle arithmetic, block copies, rolling and seamless tiles on small bitmaps, mostly
 * by comparing single pixels with the source pixel that should have landed there. MakeSeamlessEx
 * leaves its tile in the global PrimaBitmap, so the tests read it from there and reset it when
 * done. MakeSeamless delivers a bitmap of the source's size to the caller instead and leaves the
 * global empty. SeamSize sets how many columns or rows the tile loses.
 */
#include "pixel/rectangles.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;
using platform::TRectF;

namespace {

using testing_support::Numbered;
using testing_support::SamePixels;

// The % operator keeps the sign of its left operand, so a negative position needs m added: Mod(-1,
// 7) = (-1 + 7) % 7 = 6.
int Mod(int a, int m) { return ((a % m) + m) % m; }

}  // namespace

TEST(Rectangles, MulDivRoundsHalvesAwayFromZero)
{
    // 7 x 10 / 4 = 17.5 gives 18, and -17.5 gives -18. The product of 100000 x 100000 needs more
    // than 32 bits before the division brings it back into range. A divisor of 0 returns -1, even
    // when the product is 0.
    struct Case {
        int32_t a, b, c, expected;
    } cases[] = {
        {7, 10, 4, 18}, {-7, 10, 4, -18}, {5, 3, 2, 8}, {-5, 3, 2, -8}, {100000, 100000, 100000, 100000},
        {1, 1, 0, -1},  {0, 9, 0, -1},    {1, 1, 3, 0}, {2, 1, 3, 1},   {10, -3, 7, -4},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Rectangles, IntersectRect)
{
    struct Case {
        TRect a, b;
        bool overlaps;
        TRect expected;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},  // touching: true, empty
        {{0, 0, 5, 5}, {6, 6, 9, 9}, false, ZERO_RECT},
        {{-3, -3, 4, 4}, {0, 0, 10, 10}, true, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        // Filled with other values first, so a miss passes only if the result is really
        // overwritten with ZERO_RECT.
        TRect r{1, 2, 3, 4};
        EXPECT_EQ(IntersectRect(r, c.a, c.b), c.overlaps);
        EXPECT_EQ(r, c.expected);
    }
    TRect same{0, 0, 8, 8};
    EXPECT_TRUE(IntersectRect(same, same, TRect{2, 2, 20, 20}));  // result may be an input
    EXPECT_EQ(same, (TRect{2, 2, 8, 8}));
}

TEST(Rectangles, BlockTransferClipsAndPlacesTheSourceCorner)
{
    TBitmap source = Numbered(6, 5);
    TBitmap dest(8, 8);
    dest.Clear(0xFF000000);
    // Starting at (-2, -2): the source pixel (0, 0) lands on (X + 2, Y + 2).
    BlockTransfer(dest, 1, 1, BoundsRect(dest), source, TRect{-2, -2, 3, 3});
    EXPECT_EQ(dest.Pixel(3, 3), source.Pixel(0, 0));
    // The source rectangle ends before column 3, so source pixel (2, 2) is the last one copied: 1
    // + 2 + 2 = 5.
    EXPECT_EQ(dest.Pixel(5, 5), source.Pixel(2, 2));
    EXPECT_EQ(dest.Pixel(6, 6), 0xFF000000u);  // outside the source rectangle
    EXPECT_EQ(dest.Pixel(2, 3), 0xFF000000u);  // left of the source bitmap

    // A clip limits the copy; a block off the destination copies nothing.
    TBitmap clipped(8, 8);
    BlockTransfer(clipped, 0, 0, TRect{0, 0, 2, 8}, source, BoundsRect(source));
    EXPECT_EQ(clipped.Pixel(1, 4), source.Pixel(1, 4));
    // The clip's right edge is exclusive: column 2 keeps the 0 of a new bitmap.
    EXPECT_EQ(clipped.Pixel(2, 0), 0u);
    TBitmap untouched(8, 8);
    BlockTransfer(untouched, 20, 20, BoundsRect(untouched), source, BoundsRect(source));
    EXPECT_TRUE(SamePixels(untouched, TBitmap(8, 8)));
}

TEST(Rectangles, BlendBlockAdvancesEachBitmapByItsOwnPitch)
{
    TBitmap source = Numbered(10, 6);
    TBitmap narrow(4, 6);
    // Four pixels take 16 bytes, so a pitch of 32 leaves 16 bytes of padding after each row. The
    // source is 10 pixels wide; stepping one bitmap by another's pitch would shift the rows after
    // the first.
    TBitmap padded = TBitmap::WithPitch(4, 6, 32);
    for (TBitmap* dest : {&narrow, &padded}) {
        // Column 1 of the destination takes source column 5 and row 1 takes source row 0, hence x
        // + 4 and y - 1 in the comparison.
        BlendBlock(*dest, TRect{1, 1, 3, 5}, source, 5, 0);
        for (int y = 1; y < 5; ++y)
            for (int x = 1; x < 3; ++x) EXPECT_EQ(dest->Pixel(x, y), source.Pixel(x + 4, y - 1)) << x << "," << y;
        EXPECT_EQ(dest->Pixel(0, 1), 0u);
    }
}

TEST(Rectangles, RollWrapsAroundEveryWay)
{
    const int W = 7, H = 5;
    const TBitmap original = Numbered(W, H);
    // W and -H are full turns that must change nothing. 15 = 2 x 7 + 1 and 11 = 2 x 5 + 1 go round
    // more than once, and -9 and -13 do so the other way.
    const std::pair<int, int> shifts[] = {{0, 0}, {1, 0},  {0, 1},   {-1, -1},  {3, -2}, {-4, 2},
                                          {W, 0}, {0, -H}, {15, 11}, {-9, -13}, {2, 3},  {-3, 4}};
    for (auto [dx, dy] : shifts) {
        TBitmap inPlace = original;
        RollEx(inPlace, nullptr, dx, dy);
        TBitmap dest(W, H);
        TBitmap source = original;
        RollEx(source, &dest, dx, dy);
        EXPECT_TRUE(SamePixels(source, original));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Looks back from the target: the pixel now at x came from x - dx, so a roll by 1
                // fills column 0 from column 6.
                const TAlphaColor expected = original.Pixel(Mod(x - dx, W), Mod(y - dy, H));
                ASSERT_EQ(inPlace.Pixel(x, y), expected) << dx << "," << dy << " at " << x << "," << y;
                ASSERT_EQ(dest.Pixel(x, y), expected) << dx << "," << dy << " at " << x << "," << y;
            }
    }
    TBitmap corner = original;
    // The source given as its own destination has to roll like nullptr does: (0, 0) moves to (-1,
    // -1) and wraps to the last corner.
    RollEx(corner, &corner, -1, -1);
    EXPECT_EQ(corner.Pixel(W - 1, H - 1), original.Pixel(0, 0));
}

TEST(Rectangles, RollRefusesADestinationOfAnotherWidth)
{
    TBitmap source = Numbered(6, 4);
    TBitmap wider(9, 4);
    wider.Clear(0xFF112233);
    EXPECT_THROW(RollEx(source, &wider, 1, 1), std::invalid_argument);
    // The refusal comes before any write, so the fill colour is still there.
    EXPECT_EQ(wider.Pixel(0, 0), 0xFF112233u);

    TBitmap empty(0, 5);
    RollEx(empty, nullptr, 3, 3);  // nothing to roll
    EXPECT_EQ(empty.Width(), 0);
}

TEST(Rectangles, SeamSizes)
{
    // The seam is side x percentage / 200, rounded: 400 x 30 / 200 = 60. A percentage of 0, or the
    // switch off, gives 10 instead. The result is then held between 0 and side - 1, which turns
    // that 10 into 9 for a side of 10.
    struct Case {
        int32_t side;
        double percentage;
        bool on;
        int32_t expected;
    } cases[] = {
        {400, 30, true, 60},  {200, 30, true, 30},   {400, 0, true, 10},
        {400, 30, false, 10}, {400, 100, true, 200},                      // half the picture at the slider's end
        {10, 0, true, 9},     {5, 30, false, 4},     {1, 50, true, 0},    // the tile keeps a pixel
        {50, 200, true, 49},  {50, 1, true, 0},      {50, -40, true, 0},  // as wide as the picture; tiny; negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeamSize(c.side, c.percentage, c.on), c.expected) << c.side << " " << c.percentage;
}

TEST(Rectangles, SeamlessTileSizes)
{
    const TBitmap source = Numbered(400, 200);
    MakeSeamlessEx(source, 30, 30, true, true);
    ASSERT_TRUE(PrimaBitmap);
    EXPECT_EQ(PrimaBitmap->Width(), 340);
    EXPECT_EQ(PrimaBitmap->Height(), 170);
    MakeSeamlessEx(source, 0, 0, true, true);
    EXPECT_EQ(PrimaBitmap->Width(), 390);
    EXPECT_EQ(PrimaBitmap->Height(), 190);
    PrimaBitmap.reset();

    // Created after the MakeSeamlessEx calls, so the two yields counted below belong to
    // MakeSeamless alone.
    testing_support::StopTrigger trigger;
    TBitmap dest;
    MakeSeamless(source, dest, 30, 30);
    EXPECT_EQ(dest.Width(), 400);
    EXPECT_EQ(dest.Height(), 200);
    EXPECT_EQ(trigger.Yields(), 2);
    EXPECT_FALSE(PrimaBitmap);
}

TEST(Rectangles, SeamlessTileEdgesMatch)
{
    // Red follows x and green follows y: a plain picture jumps from 99 to 0
    // where it wraps; the tile must step by one like its inner neighbours.
    const int W = 100, H = 60;
    TBitmap source(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) source.SetPixel(x, y, Color32(x, y, 50, 255));
    MakeSeamlessEx(source, 30, 30, true, true);
    const TBitmap& tile = *PrimaBitmap;
    // 100 x 30 / 200 = 15 and 60 x 30 / 200 = 9.
    const int sw = 15, sh = 9;
    ASSERT_EQ(tile.Width(), W - sw);
    ASSERT_EQ(tile.Height(), H - sh);
    for (int y = 0; y < tile.Height(); ++y) {
        const int left = RedComponent(tile.Pixel(0, y));
        const int right = RedComponent(tile.Pixel(tile.Width() - 1, y));
        EXPECT_EQ(left, W - sw);  // column 0 is the former column W - sw
        // The tile's last column is source column 84 and its first is column 85, neighbours in the
        // picture, so the wrap is a step of one.
        EXPECT_LE(std::abs(left - right), 1) << y;
    }
    for (int x = 0; x < tile.Width(); ++x) {
        const int top = GreenComponent(tile.Pixel(x, 0));
        const int bottom = GreenComponent(tile.Pixel(x, tile.Height() - 1));
        EXPECT_EQ(top, H - sh);
        EXPECT_LE(std::abs(top - bottom), 1) << x;
    }
    // The seam's last column keeps the picture's own colour.
    EXPECT_EQ(tile.Pixel(sw - 1, 30), source.Pixel(sw - 1, 30));
    PrimaBitmap.reset();
}

TEST(Rectangles, SeamlessNeverEmptiesTheTileNorChangesTheSource)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {5, 3}, {10, 10}, {11, 4}};
    // A percentage of 0 asks for a seam of 10, and 200 for one as wide as the whole side. Both
    // would leave no tile for the small sizes here without the limit of side - 1.
    const std::pair<double, double> percentages[] = {{0, 0}, {30, 30}, {100, 100}, {200, 200}};
    for (auto [w, h] : sizes)
        for (auto [ph, pv] : percentages) {
            const TBitmap original = Numbered(w, h);
            TBitmap source = original;
            MakeSeamlessEx(source, ph, pv, true, true);
            ASSERT_TRUE(PrimaBitmap);
            EXPECT_GE(PrimaBitmap->Width(), 1) << w << "x" << h << " " << ph;
            EXPECT_GE(PrimaBitmap->Height(), 1) << w << "x" << h << " " << ph;
            EXPECT_TRUE(SamePixels(source, original));
            TBitmap dest;
            MakeSeamless(source, dest, ph, pv);
            EXPECT_EQ(dest.Width(), w);
            EXPECT_EQ(dest.Height(), h);
            EXPECT_TRUE(SamePixels(source, original));
        }
    // A one-pixel seam takes the far column's colour.
    const TBitmap two = Numbered(2, 30);
    MakeSeamlessEx(two, 100, 0, true, false);  // sw = Round(2 x 100 / 200) = 1
    ASSERT_EQ(PrimaBitmap->Width(), 1);
    EXPECT_EQ(PrimaBitmap->Pixel(0, 5), two.Pixel(1, 5));
    PrimaBitmap.reset();

    TBitmap same = Numbered(40, 30);
    MakeSeamless(same, same, 30, 30);  // source and destination one bitmap
    EXPECT_EQ(same.Width(), 40);
    EXPECT_NE(same.Pixel(20, 20), 0u);
}

TEST(Rectangles, CopyRectCopiesExactlyAndStretches)
{
    const TBitmap source = Numbered(6, 6);
    TBitmap dest(10, 10);
    // Both rectangles are 3 x 2 with exclusive right and bottom edges, so pixels map one to one:
    // (6, 5) comes from (1 + 2, 2 + 1), and column 7 stays untouched.
    CopyRect(dest, source, TRectF(4, 4, 7, 6), TRectF(1, 2, 4, 4));
    EXPECT_EQ(dest.Pixel(4, 4), source.Pixel(1, 2));
    EXPECT_EQ(dest.Pixel(6, 5), source.Pixel(3, 3));
    EXPECT_EQ(dest.Pixel(7, 5), 0u);

    TBitmap flat(2, 2);
    // With one colour throughout, any mix of source samples gives that colour again. A corner that
    // differed would show something from outside the source mixed in.
    flat.Clear(0xFF204060);
    TBitmap big(8, 8);
    CopyRect(big, flat, BoundsOf(big), BoundsOf(flat));
    EXPECT_EQ(big.Pixel(0, 0), 0xFF204060u);
    EXPECT_EQ(big.Pixel(7, 7), 0xFF204060u);
}
