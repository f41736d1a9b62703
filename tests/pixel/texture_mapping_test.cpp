/*
 * Runs the spraying, mosaic, tiling and texture-relief routines on small bitmaps and compares the
 * pixels with values worked out from position, replayed random draws, the sine table or recorded
 * hashes. The tests on the fixture hold a trigger that lets the work run to its end; the stop
 * tests are plain tests that build their own trigger with a yield number and check what a
 * half-done call leaves behind. The routines share global state, namely the random seed, the
 * worker count and the tables MapVal and MapVal2, so a test sets the seed before the call and
 * reads the tables after it.
 */
#include "pixel/texture_mapping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pixel/hsl.h"
#include "pixel/pixel_core.h"
#include "platform/rtl_random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;

namespace {

using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::Numbered;
using testing_support::PixelHash;
using testing_support::SamePixels;

// Passes a colour through float HSL and back. Expected values start from this result, not from the
// plain colour, so that rounding in the conversion is not mistaken for jitter.
TAlphaColor RoundTrip(TAlphaColor c)
{
    float h, s, l;
    RGBtoHSL(c, h, s, l);
    return HSLtoRGB(h, s, l);
}

class TextureMapping : public ::testing::Test {
protected:
    // Built with 0, it never cuts a call short, and it still counts yields, which the last test
    // reads.
    testing_support::StopTrigger noStop_{0};
};

}  // namespace

// ---- Spray ----

TEST_F(TextureMapping, SprayOfAmountZeroOrOneChangesNothing)
{
    for (int amount : {0, 1, -4}) {
        TBitmap b = NoiseBitmap(9, 6, 1);
        const TBitmap before = b;
        Spray(amount, b);
        EXPECT_TRUE(SamePixels(b, before)) << amount;
    }
}

TEST_F(TextureMapping, SprayOfTwoTakesSelfRightOrBelow)
{
    // A fixed seed makes the draws repeatable; the check that some pixel moved depends on them.
    platform::rtl::RandSeed = 99;
    const TBitmap src = Numbered(12, 10);
    TBitmap b = src;
    Spray(2, b);
    int moved = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // Numbered stores 1000 * y + x below the alpha byte, so pixel (3, 2) holds 2003 and a
            // moved pixel still tells where it came from. This works only for widths up to 1000.
            const uint32_t v = b.Pixel(x, y) & 0xFFFFFF;
            const int dx = static_cast<int>(v % 1000) - x, dy = static_cast<int>(v / 1000) - y;
            // The range also covers the borders: in column 11 a dx of 1 would need a source column
            // 12, which the bitmap does not have.
            EXPECT_TRUE(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1) << x << "," << y;
            moved += dx != 0 || dy != 0;
        }
    EXPECT_GT(moved, 0);
}

TEST_F(TextureMapping, SprayDrawsThreeNumbersPerPixel)
{
    platform::rtl::RandSeed = 1234;
    // Replays 105 draws to find the seed Spray should end on. The comparison relies on the seed
    // advancing the same way whatever range is asked for, so Random(2) can stand for draws of
    // other ranges.
    for (int k = 0; k < 3 * 7 * 5; ++k) platform::rtl::Random(2);
    const uint32_t expected = platform::rtl::RandSeed;
    platform::rtl::RandSeed = 1234;
    TBitmap b = NoiseBitmap(7, 5, 2);
    Spray(4, b);
    EXPECT_EQ(platform::rtl::RandSeed, expected);
}

TEST(TextureMappingStop, SprayStoppedLeavesTheBitmapUnchanged)
{
    // The stop comes after three of the eight rows, so the unchanged bitmap shows that finished
    // rows must not reach the caller until the whole pass is done.
    testing_support::StopTrigger trigger(3);
    TBitmap b = NoiseBitmap(8, 8, 3);
    const TBitmap before = b;
    Spray(5, b);
    EXPECT_EQ(trigger.Yields(), 3);  // one yield after each row
    EXPECT_TRUE(SamePixels(b, before));
}

// ---- Mosaic ----

TEST_F(TextureMapping, MosaicBelowTwoChangesNothing)
{
    for (int size : {0, 1, -3}) {
        TBitmap b = NoiseBitmap(7, 7, 4);
        const TBitmap before = b;
        Mosaic(b, size);
        EXPECT_TRUE(SamePixels(b, before)) << size;
    }
}

TEST_F(TextureMapping, MosaicCellsAndPartialEdges)
{
    const TBitmap src = Numbered(25, 25);
    TBitmap b = src;
    Mosaic(b, 10);
    auto at = [&](int x, int y) { return src.Pixel(x, y); };
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            // Columns 20 to 24 form a partial cell whose centre, 25, lies outside the bitmap, so
            // the sample is held at 24. Pixel (13, 22), for example, takes the colour of (15, 24).
            const int cx = x < 20 ? (x / 10) * 10 + 5 : 24;  // cell centre column, or the last column
            const int cy = y < 20 ? (y / 10) * 10 + 5 : 24;
            ASSERT_EQ(b.Pixel(x, y), at(cx, cy)) << x << "," << y;
        }
}

TEST(TextureMappingStop, MosaicStoppedKeepsCellRowsDone)
{
    // Stopping on the second yield leaves one row of cells done: pixel rows 0 to 9 show their
    // centre row 5, and row 10 onwards is still the source.
    testing_support::StopTrigger trigger(2);
    const TBitmap src = Numbered(25, 25);
    TBitmap b = src;
    Mosaic(b, 10);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const TAlphaColor expected = y < 10 ? src.Pixel(x < 20 ? (x / 10) * 10 + 5 : 24, 5) : src.Pixel(x, y);
            ASSERT_EQ(b.Pixel(x, y), expected) << x << "," << y;
        }
}

// ---- Spread ----

TEST_F(TextureMapping, SpreadTilesTheTexture)
{
    // The colour edge lies between columns 1 and 2, so halving the width averages only equal
    // pixels and each cell is exactly one red and one blue column.
    TBitmap tex(4, 2);
    const TAlphaColor red = 0xFFFF0000, blue = 0xFF0000FF;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) tex.SetPixel(x, y, x < 2 ? red : blue);
    TBitmap dst = Filled(4, 2, 0xFF00FF00);
    Spread(tex, dst, 2, 1, 0, 0);  // cells of 2 x 2 holding the texture halved
    ASSERT_EQ(dst.Width(), 4);
    ASSERT_EQ(dst.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, y), x % 2 == 0 ? red : blue) << x << "," << y;
}

TEST_F(TextureMapping, SpreadSizes)
{
    struct Case {
        int texW, texH, countX, countY, width, height, dstW, dstH, outW, outH;
    } cases[] = {
        {100, 100, 3, 3, 0, 0, 100, 100, 100, 100},  // tiled at 99 x 99, then drawn back to 100 x 100
        {4, 2, 2, 1, 8, 4, 1, 1, 8, 4},              // a given size
        {5, 5, 0, -2, 0, 0, 7, 3, 7, 3},             // counts below 1 count as 1
    };
    for (const Case& c : cases) {
        // With one flat colour, resizing cannot alter the pixels, so a gap between cells or an
        // unfilled border shows up as a different value.
        const TAlphaColor colour = 0xFF336699;
        const TBitmap tex = Filled(c.texW, c.texH, colour);
        TBitmap dst(c.dstW, c.dstH);
        Spread(tex, dst, c.countX, c.countY, c.width, c.height);
        ASSERT_EQ(dst.Width(), c.outW);
        ASSERT_EQ(dst.Height(), c.outH);
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW; ++x) ASSERT_EQ(dst.Pixel(x, y), colour) << x << "," << y;
    }
}

TEST_F(TextureMapping, SpreadOfAnEmptyTextureDoesNotFail)
{
    TBitmap dst = Filled(5, 4, 0xFF123456);
    // Only the destination's size is pinned here, not its pixels.
    Spread(TBitmap(), dst, 3, 3, 0, 0);
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 4);
}

// Results recorded from the version that always drew a cell and kept the
// texture through the tiling: both overloads, with one worker and with five,
// must still give them; the overload that uses the texture up leaves it empty.
TEST_F(TextureMapping, SpreadKeepsItsRecordedResults)
{
    struct Case {
        const char* name;
        TBitmap tex;
        int countX, countY, width, height, dstW, dstH;
        uint64_t recorded;
    };
    const TBitmap noise = NoiseBitmap(37, 23, 1);
    // Rows take 160 bytes where 37 pixels need 148. The pixels equal those of noise, so both share
    // one recorded hash, which fails if the padding is read as picture data.
    TBitmap padded = TBitmap::WithPitch(37, 23, 4 * 40);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) padded.SetPixel(x, y, noise.Pixel(x, y));
    Case cases[] = {
        {"one cell, translucent", noise, 1, 1, 0, 0, 37, 23, 17283218834586794381u},
        {"one cell, padded rows", padded, 1, 1, 0, 0, 37, 23, 17283218834586794381u},
        {"one cell, drawn larger", NoiseBitmap(37, 23, 2), 1, 1, 0, 0, 50, 31, 6302607071675313255u},
        {"rounded cells, scaled back", NoiseBitmap(37, 23, 3), 3, 2, 0, 0, 37, 23, 2948031949814874535u},
        {"cells that fit", testing_support::OpaqueNoiseBitmap(40, 30, 4), 4, 3, 0, 0, 40, 30, 721925313906346131u},
        {"the texture's own size given", NoiseBitmap(20, 10, 5), 2, 2, 20, 10, 3, 3, 14203257107982861515u},
        {"another size given: whole-texture cells", NoiseBitmap(9, 7, 6), 2, 3, 25, 16, 4, 4, 10923436079967504134u},
    };
    // The worker count outlives the test, so it is put back at the end. The loop uses EXPECT
    // rather than ASSERT, which would return early and skip that.
    const int saved = platform::WorkerCount();
    for (const Case& c : cases) {
        for (int workers : {1, 5}) {
            platform::SetWorkerCount(workers);
            TBitmap kept(c.dstW, c.dstH);
            Spread(c.tex, kept, c.countX, c.countY, c.width, c.height);
            EXPECT_EQ(PixelHash(kept), c.recorded) << c.name << ", " << workers << " workers";

            // A copy is needed because the moving overload empties its texture, while c.tex must
            // serve again for the second worker count.
            TBitmap usedUp = c.tex;
            TBitmap dst(c.dstW, c.dstH);
            Spread(std::move(usedUp), dst, c.countX, c.countY, c.width, c.height);
            EXPECT_TRUE(SamePixels(dst, kept)) << c.name << ", " << workers << " workers";
            // Looking at the moved-from bitmap is intended: being empty afterwards is part of this
            // overload's contract.
            EXPECT_TRUE(usedUp.IsEmpty()) << c.name;
        }
    }
    platform::SetWorkerCount(saved);
}

// ---- MapTexture2 ----

TEST_F(TextureMapping, MapTexture2ScalesBySineOfTheTexture)
{
    // At depth 10 a white texture pixel gives the factor sin(1), about 0.841, so red 200 becomes
    // 168 and green 100 becomes 84. At depth 50 the factor is five times that, and both clamp to
    // 255. Alpha 0x40 is kept throughout.
    const double s1 = std::sin(1.0);
    struct Case {
        float depth;
        TAlphaColor texture;
        TAlphaColor expected;
    } cases[] = {
        {10, 0xFFFFFFFF,
         Color32(static_cast<int>(std::nearbyint(200 * s1)), static_cast<int>(std::nearbyint(100 * s1)), 0, 0x40)},
        {10, 0xFF000000, Color32(0, 0, 0, 0x40)},
        {0, 0xFFFFFFFF, Color32(0, 0, 0, 0x40)},       // depth 0 means 0.001: (nearly) black
        {50, 0xFFFFFFFF, Color32(255, 255, 0, 0x40)},  // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        TBitmap b = Filled(3, 2, Color32(200, 100, 0, 0x40));
        // Made anew for each case because MapTexture2 overwrites the texture with its grey
        // version.
        TBitmap tex = Filled(3, 2, c.texture);
        MapTexture2(b, tex, c.depth);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), c.expected);
    }
    // The table keeps the values of the latest call, so this line depends on the depth 50 case
    // staying last.
    EXPECT_FLOAT_EQ(MapVal[255], static_cast<float>(5 * std::sin(1.0)));  // depth 50 was the last
    EXPECT_EQ(MapVal2, MapVal);
}

TEST_F(TextureMapping, MapTexture2TurnsTheTextureGreyAndReadsItInItsOwnRowOrder)
{
    // A 3 x 2 bitmap meets a 6 x 1 texture pixel by pixel number.
    TBitmap b = Filled(3, 2, Color32(255, 255, 255, 255));
    TBitmap tex(6, 1);
    // Texture pixel 4 meets bitmap pixel (1, 1), since 4 % 3 = 1 and 4 / 3 = 1. The shapes may
    // differ as long as the texture has enough pixels.
    for (int x = 0; x < 6; ++x) tex.SetPixel(x, 0, x == 4 ? 0xFFFF0000u : 0xFFFFFFFFu);
    MapTexture2(b, tex, 10);
    EXPECT_EQ(tex.Pixel(4, 0), 0xFF4C4C4Cu);  // grey of red: (77 x 255) shr 8 = 76
    // The table is filled by the call above, so it can only be read after it.
    const int white = static_cast<int>(std::nearbyint(255 * MapVal[255]));
    const int red = static_cast<int>(std::nearbyint(255 * MapVal[0x4C]));
    for (int i = 0; i < 6; ++i) {
        const int v = i == 4 ? red : white;
        EXPECT_EQ(b.Pixel(i % 3, i / 3), Color32(v, v, v, 255)) << i;
    }
}

TEST_F(TextureMapping, SmallerTextureLeavesBothUnchanged)
{
    for (bool chroma : {false, true}) {
        TBitmap b = NoiseBitmap(4, 4, 5);
        // The number of pixels decides, not width or height alone: this texture is wider than the
        // bitmap and still too small.
        TBitmap tex = NoiseBitmap(5, 3, 6);  // 15 pixels for 16
        const TBitmap before = b, texBefore = tex;
        if (chroma)
            MapChromaTexture(b, tex, 10, 0.5f, 0.5f, 0.5f, 100, 100, 100, 2, true);
        else
            MapTexture2(b, tex, 10);
        EXPECT_TRUE(SamePixels(b, before)) << chroma;
        // The refusal has to come before the grey conversion, or the texture would already be
        // changed.
        EXPECT_TRUE(SamePixels(tex, texBefore)) << chroma;
    }
}

TEST(TextureMappingStop, MapTexture2StoppedKeepsRowsDone)
{
    // The texture's grey conversion yields once per texture row (4), then the
    // mapping pass once before each of its rows.
    testing_support::StopTrigger trigger(4 + 3);
    const TBitmap original = Filled(5, 4, Color32(200, 100, 50, 255));
    TBitmap b = original;
    // White gives a factor of about 0.841, which changes the non-zero channels, so a mapped row
    // surely differs from the original.
    TBitmap tex = Filled(5, 4, 0xFFFFFFFF);
    MapTexture2(b, tex, 10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            if (y < 2)
                EXPECT_NE(b.Pixel(x, y), original.Pixel(x, y)) << x << "," << y;
            else
                EXPECT_EQ(b.Pixel(x, y), original.Pixel(x, y)) << x << "," << y;
}

// ---- createStrokeColor and MapChromaTexture ----

TEST_F(TextureMapping, StrokeColorWithoutJitterOnlyRoundTrips)
{
    // With m = Amount x factor - Amount, both calls give zero (2 x 1 - 2 and 0 x 7 - 0), so even
    // large jitter settings add nothing. The varied input alphas show that the result is opaque
    // regardless.
    for (TAlphaColor c : {0x00C86432u, 0x80123456u, 0xFFFFFFFFu, 0x00000000u}) {
        // Factor 1 or Amount 0: m = 0.
        EXPECT_EQ(createStrokeColor(c, 1, 1, 1, 255, 255, 255, 2, 1), RoundTrip(c) | 0xFF000000u);
        EXPECT_EQ(createStrokeColor(c, 1, 1, 1, 255, 255, 255, 0, 7), RoundTrip(c) | 0xFF000000u);
    }
}

TEST_F(TextureMapping, StrokeColorJitters)
{
    const TAlphaColor grey = Color32(100, 100, 100, 0);
    // m = 1 x 3 - 1 = 2.
    EXPECT_EQ(createStrokeColor(grey, 0, 0, 0.2f, 0, 0, 0, 1, 3), Color32(151, 151, 151, 255));  // l + 0.2
    // Settings are applied times m / 2, which is 1 here: 100 + 10 = 110, 100 - 20 = 80, and 100 +
    // 200 is clamped to 255.
    EXPECT_EQ(createStrokeColor(grey, 0, 0, 0, 10, -20, 200, 1, 3), Color32(110, 80, 255, 255));
    EXPECT_EQ(createStrokeColor(grey, 0, 0, 5, 0, 0, 0, 1, 3), Color32(255, 255, 255, 255));  // l clamped to 1
    EXPECT_EQ(createStrokeColor(grey, 0, 0, 0, -200, 0, 0, 1, 3), Color32(0, 100, 100, 255));
}

TEST_F(TextureMapping, ChromaTextureJitterFollowsTheTexture)
{
    const TAlphaColor pixel = Color32(200, 100, 50, 77);
    TBitmap b = Filled(2, 2, pixel);
    TBitmap tex = Filled(2, 2, 0xFF000000);  // factor MapVal2[0] = 0, so m = -Amount
    // Here m = 1 x 0 - 1 = -1, so the red setting of 100 is applied as -50. Unlike
    // createStrokeColor, this call keeps the pixel's own alpha, 77.
    MapChromaTexture(b, tex, 10, 0, 0, 0, 100, 0, 0, 1, false);
    const TAlphaColor base = RoundTrip(pixel);
    const TAlphaColor expected = Color32(RedComponent(base) - 50, GreenComponent(base), BlueComponent(base), 77);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(b.Pixel(x, y), expected);
}

TEST_F(TextureMapping, ChromaTextureReliefScalesByTheTexture)
{
    const TAlphaColor pixel = Color32(200, 100, 50, 77);
    TBitmap b = Filled(3, 1, pixel);
    TBitmap tex = Filled(3, 1, 0xFFFFFFFF);
    MapChromaTexture(b, tex, 10, 0, 0, 0, 0, 0, 0, 0, true);  // no jitter: Amount 0
    const TAlphaColor base = RoundTrip(pixel);
    // Widens the float table entry to double before multiplying and rounds to nearest, so the
    // expected channel is not truncated.
    auto scaled = [](int v) { return static_cast<int>(std::nearbyint(v * static_cast<double>(MapVal[255]))); };
    const TAlphaColor expected =
        Color32(scaled(RedComponent(base)), scaled(GreenComponent(base)), scaled(BlueComponent(base)), 77);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, 0), expected);
    // The texture has a single row, hence one yield; a yield in the colour pass would raise the
    // count.
    EXPECT_EQ(noStop_.Yields(), 1);  // only the texture's grey conversion yields
}
