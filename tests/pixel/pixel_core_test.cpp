/*
 * Checks the helpers that the pixel effects build on: packing and clamping of colours, small
 * arithmetic functions, index scaling for padded bitmaps, the column repair of CleanBitmap, and
 * the row loops that can be stopped. The row loops yield through a shared hook and read the shared
 * FlagEnd, which the tests drive with StopTrigger or by hand.
 */
#include "pixel/pixel_core.h"

#include <gtest/gtest.h>

#include "support/stop_trigger.h"

using namespace pixel;

TEST(PixelCore, PackingAndClamps)
{
    EXPECT_EQ(Color32(1, 2, 3, 4), 0x04010203u);
    EXPECT_EQ(Color32(256 + 7, -1, 0, 255), 0xFF07FF00u);  // low eight bits kept
    // SetAlpha clamps to 0..255, where Color32 masks.
    EXPECT_EQ(AlphaComponent(SetAlpha(0x11223344u, 300)), 255);
    EXPECT_EQ(SetAlpha(0x11223344u, -5), 0x00223344u);
    // The bounds are reversed here: 5 is below 10 and above 0, and the expected 10 means that the
    // first bound wins.
    EXPECT_FLOAT_EQ(clamps(5, 10, 0), 10);
    EXPECT_EQ(clamp3(5, 10, 0), 10);
    EXPECT_EQ(clampint(5, 0, 0), 0);
}

TEST(PixelCore, ArithmeticHelpers)
{
    // The result takes the sign of the divisor, while the built-in % would give -1.
    EXPECT_EQ(pixel::fmod(-1, 5), 4);
    EXPECT_FLOAT_EQ(fmod2(-0.25f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(triangle(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(triangle(0.75f), 0.5f);
    EXPECT_FLOAT_EQ(triangle(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(smoothStep(0, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(smoothStep(0, 1, -0.1f), 0.0f);
    EXPECT_FLOAT_EQ(smoothStep(0, 1, 0.5f), 0.5f);
    // 127.5 is truncated, not rounded.
    EXPECT_EQ(pixel::lerp(0.5f, 0, 255), 127);
    const TAlphaColor c1 = 0x10203040, c2 = 0x80506070;
    // A first argument of exactly 0 keeps the alpha of c2; the smallest step above it switches to
    // the alpha of c1.
    EXPECT_EQ(AlphaComponent(mixColorsBokeh(0.0f, 0.5f, c1, c2)), 0x80);
    EXPECT_EQ(AlphaComponent(mixColorsBokeh(0.0001f, 0.5f, c1, c2)), 0x10);
    EXPECT_EQ(combinePixelsMax(0x01FF0010u, 0x02000F00u), 0x02FF0F10u);
    EXPECT_EQ(bilinearInterpolate(0.5f, 0.5f, 0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu), 0xFF00007Fu);
}

TEST(PixelCore, FixIsIdentityWithoutPadding)
{
    TBitmap b(7, 3);
    ScopedMap map(b, DstData);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(Fix(b, i), i);
}

TEST(PixelCore, FixScalesByThePitchAndRaisesWithoutWidth)
{
    // Index 10, the first pixel of row 1, becomes 10 x 1.2 = 12, which is the first slot after the
    // 12 slots of row 0. Index 7 becomes 8.4 and is cut to 8.
    TBitmap padded = TBitmap::WithPitch(10, 3, 48);  // quotient 1.2
    ScopedMap map(padded, DstData);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Fix(padded, i), platform::Trunc(i * (48.0 / 40.0))) << i;
    // No width and no pitch: 0 / 0 is no quotient, not the identity.
    EXPECT_THROW(FixMap(TBitmap(), TBitmapData{}, 0), platform::EInvalidOp);
}

namespace {
// Every slot, padding included, holds a number that tells its row and column, so a copied value
// shows where it came from.
TBitmap Numbered(int width, int height, int pitch)
{
    TBitmap b = TBitmap::WithPitch(width, height, pitch);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < pitch / 4; ++x) b.ScanLine(y)[x] = static_cast<TAlphaColor>(y * 10000 + x);
    return b;
}
}  // namespace

TEST(PixelCore, CleanBitmapFillsSkippedColumns)
{
    TBitmap unpadded = Numbered(10, 2, 40);
    const TBitmap before = unpadded;
    CleanBitmap(unpadded);
    EXPECT_EQ(0, memcmp(before.Bits(), unpadded.Bits(), 80));

    TBitmap b = Numbered(100, 2, 416);  // d = 26, columns 25, 51, 77, 103 visited
    CleanBitmap(b);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 104; ++x) {
            // A visited column takes the value two to its left, so 25 receives 23. Column 103 lies
            // in the padding and stays as it was.
            const int expected = (x == 25 || x == 51 || x == 77) ? x - 2 : x;
            EXPECT_EQ(b.ScanLine(y)[x], static_cast<TAlphaColor>(y * 10000 + expected)) << x;
        }
    }

    TBitmap wide = Numbered(1000, 1, 4016);  // d = 251 > 80: pairs of columns
    CleanBitmap(wide);
    EXPECT_EQ(wide.ScanLine(0)[250], 248u);
    EXPECT_EQ(wide.ScanLine(0)[251], 249u);

    TBitmap tiny = Numbered(1, 2, 16);  // visited columns below 2 are skipped
    const TBitmap tinyBefore = tiny;
    CleanBitmap(tiny);
    EXPECT_EQ(0, memcmp(tinyBefore.Bits(), tiny.Bits(), 32));
}

TEST(PixelCore, PassStopsAfterTheYieldAndKeepsDoneRows)
{
    for (bool parallel : {false, true}) {
        testing_support::StopTrigger trigger(4);  // stop on the 4th yield
        std::vector<int> done(40, 0);
        // Each row writes its own element, so the parallel loop needs no lock.
        auto body = [&](int y) { done[y] = 1; };
        const bool finished = parallel ? PassRowsParallel(40, body) : PassRows(40, body);
        EXPECT_FALSE(finished);
        EXPECT_EQ(trigger.Yields(), 4);
        // The yield comes before the row: three yields let rows 0 to 2 run, and the fourth stops
        // the pass ahead of row 3.
        for (int y = 0; y < 40; ++y) EXPECT_EQ(done[y], y < 3 ? 1 : 0) << y;
    }
    testing_support::StopTrigger already(0);
    // The flag is already set, yet the pass yields once before it gives up without running a row.
    FlagEnd = 1;
    int rows = 0;
    EXPECT_FALSE(PassRows(5, [&](int) { ++rows; }));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(already.Yields(), 1);
}
