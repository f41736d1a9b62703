/*
 * Checks a pencil sketch effect that turns a picture grey, inverts it, blurs it and combines the
 * result with the grey picture by a colour dodge. The building blocks are checked against worked
 * numbers, and the whole effect against recorded hashes and against properties such as white
 * staying white. The passes yield before each row, and a stop at a yield ends the work: a single
 * pass keeps the rows already done, while the whole sketch leaves its destination untouched.
 */
#include "pixel/pencil_sketch.h"

#include <gtest/gtest.h>

#include <thread>

#include "pixel/pixel_core.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;

namespace {

using testing_support::Filled;
using testing_support::SamePixels;

// White with a black vertical line at column 6 and a colourful corner.
TBitmap Drawing()
{
    // The line at column 6 gives the sketch an edge to keep, and the corner (12, 8) has alpha 0 so
    // that the handling of transparent pixels can be seen.
    TBitmap b = Filled(13, 9, 0xFFFFFFFF);
    for (int y = 0; y < 9; ++y) b.SetPixel(6, y, 0xFF000000);
    b.SetPixel(0, 0, 0xFFC86432);
    b.SetPixel(12, 8, 0x00336699);
    return b;
}

class PencilSketch : public ::testing::Test {
protected:
    // A trigger of 0 asks for no stop, so the passes in this fixture run to their end. Tests that
    // need a stop belong to the PencilSketchStop suite and build their own trigger.
    testing_support::StopTrigger noStop_{0};
};

// Results recorded from the sketch that kept a copy of the grey picture
// through the blur: with and without smoothing, pictures with alpha, padded
// rows, with one worker and many.
TEST_F(PencilSketch, RecordedResultsWithOneWorkerAndMany)
{
    // Pitch 0 stands for a bitmap without padding. 4 x 43 = 172 bytes against 40 x 4 = 160 leaves
    // three spare slots at the end of each row.
    const struct {
        int w, h, pitch;
        float radius, smoothing;
        uint64_t fingerprint;
    } cases[] = {
        {47, 33, 0, 3.0f, 0.0f, 0x12a9492bd58bbb9bull},
        {47, 33, 0, 5.0f, 1.5f, 0x5fc5d601cb9cdc93ull},
        {40, 29, 4 * 43, 4.0f, 0.0f, 0x5844ccf1af9ab677ull},
        {40, 29, 4 * 43, 2.0f, 1.0f, 0xa8bf35eeadc6cd70ull},
    };
    for (const auto& c : cases)
        for (int workers : {1, 6}) {
            platform::SetWorkerCount(workers);
            const TBitmap noise = testing_support::NoiseBitmap(c.w, c.h, 41);
            TBitmap src = c.pitch ? TBitmap::WithPitch(c.w, c.h, c.pitch) : TBitmap(c.w, c.h);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) src.SetPixel(x, y, noise.Pixel(x, y));
            TBitmap dst = src;
            PencilSketchScaled(&src, &dst, c.radius, c.smoothing, 40.0f);
            EXPECT_EQ(testing_support::PixelHash(dst), c.fingerprint) << c.w << "x" << c.h << ", " << workers;
        }
    // The worker count outlives the test, so it is set back to the machine's own.
    // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of 1.
    platform::SetWorkerCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace

TEST_F(PencilSketch, ColorDodge)
{
    // Each channel is base x 255 div (255 - top), held at 255, and the alpha is the base's. The
    // rows with differing alphas would show it if top's were taken.
    struct Case {
        TAlphaColor top, base, expected;
    } cases[] = {
        {Color32(128, 128, 128, 0), Color32(100, 100, 100, 0x80), Color32(200, 200, 200, 0x80)},  // 100 x 255 div 127
        {Color32(255, 255, 255, 255), Color32(1, 0, 1, 255), Color32(255, 0, 255, 255)},          // divides by 1
        {Color32(90, 200, 0, 0), Color32(255, 255, 255, 7), Color32(255, 255, 255, 7)},           // base 255 stays
        {Color32(0, 0, 0, 255), Color32(100, 0, 254, 0), Color32(100, 0, 254, 0)},                // top 0: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorDodgeBlend(c.top, c.base), c.expected) << std::hex << c.top << " " << c.base;
}

TEST_F(PencilSketch, DesaturateAndInverse)
{
    TBitmap b(4, 1);
    b.SetPixel(0, 0, 0x80FF0000);  // 0.299 x 255 = 76.245
    b.SetPixel(1, 0, 0xFF0A1428);  // 2.99 + 11.74 + 4.56 = 19.29
    b.SetPixel(2, 0, 0x00FF0000);  // transparent: not written
    // The weights 0.299, 0.587 and 0.114 add up to 1, so a grey pixel keeps its value.
    b.SetPixel(3, 0, 0xFF424242);  // grey already
    Desaturate32(b);
    EXPECT_EQ(b.Pixel(0, 0), 0x804C4C4Cu);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF131313u);
    EXPECT_EQ(b.Pixel(2, 0), 0x00FF0000u);
    EXPECT_EQ(b.Pixel(3, 0), 0xFF424242u);
    InverseBitmap32(b);
    EXPECT_EQ(b.Pixel(0, 0), 0x80B3B3B3u);
    // Unlike the desaturation, the inversion also writes transparent pixels; only the alpha byte
    // is left alone.
    EXPECT_EQ(b.Pixel(2, 0), 0x0000FFFFu);
}

TEST(PencilSketchStop, LinearPassesKeepRowsDone)
{
    // The stop comes on the yield before row 1, so only row 0 turns grey: 4.78 + 18.78 + 5.47 =
    // 29.04, which is 1D.
    testing_support::StopTrigger trigger(2);
    TBitmap b = Filled(3, 4, 0xFF102030);
    Desaturate32(b);
    EXPECT_EQ(trigger.Yields(), 2);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixel(1, y), y == 0 ? 0xFF1D1D1Du : 0xFF102030u) << y;
}

TEST_F(PencilSketch, FlatAreasGoWhiteAndLinesStayDark)
{
    const TBitmap src = Drawing();
    // The wrong size is deliberate: the sketch must give dst the size of the source.
    TBitmap dst(1, 1);
    PencilSketchExe(&src, &dst, 2, 0);  // value 0: no gamma
    ASSERT_EQ(dst.Width(), 13);
    ASSERT_EQ(dst.Height(), 9);
    EXPECT_EQ(dst.Pixel(6, 4), 0xFF000000u);  // the line: base 0 stays 0
    EXPECT_EQ(dst.Pixel(1, 4), 0xFFFFFFFFu);  // white stays white
    EXPECT_EQ(dst.Pixel(12, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Pixel(12, 8) >> 24, 0u);  // a transparent pixel keeps alpha 0
}

TEST_F(PencilSketch, WhiteAndBlackPictures)
{
    // Base 0 and base 255 come through the dodge unchanged, and the gamma must hold both ends of
    // the range in place for negative, zero and positive values.
    for (TAlphaColor c : {0xFFFFFFFFu, 0xFF000000u})
        for (float value : {-70.0f, 0.0f, 100.0f}) {
            const TBitmap src = Filled(6, 5, c);
            TBitmap dst;
            PencilSketchExe(&src, &dst, 5, value);
            EXPECT_TRUE(SamePixels(dst, src)) << std::hex << c << " " << value;
        }
}

TEST_F(PencilSketch, RadiusIsLimited)
{
    const TBitmap src = Drawing();
    struct Case {
        int radius, same;
    } cases[] = {{0, 1}, {-5, 1}, {30, 20}};
    // The radius is held to 1..20, so an out-of-range radius must draw the same picture as the
    // nearest limit.
    for (const Case& c : cases) {
        TBitmap a, b;
        PencilSketchExe(&src, &a, c.radius, -70);
        PencilSketchExe(&src, &b, c.same, -70);
        EXPECT_TRUE(SamePixels(a, b)) << c.radius;
    }
}

TEST_F(PencilSketch, MissingBitmapsAndSketchInPlace)
{
    TBitmap b = Drawing();
    // With either bitmap missing the call does nothing. The check below also makes sure that b is
    // still the plain drawing when it is sketched in place.
    PencilSketchExe(nullptr, &b, 3, -70);
    PencilSketchExe(&b, nullptr, 3, -70);
    EXPECT_TRUE(SamePixels(b, Drawing()));

    TBitmap separate;
    const TBitmap src = Drawing();
    PencilSketchExe(&src, &separate, 3, -70);
    PencilSketchExe(&b, &b, 3, -70);
    EXPECT_TRUE(SamePixels(b, separate));
}

TEST(PencilSketchStop, StopAnywhereLeavesDstAsItWas)
{
    // Yields: 9 in the desaturation, 9 in the inversion, then the dodge pass.
    const TBitmap src = Drawing();
    // Stops 1 and 5 fall in the desaturation, 12 in the inversion, and 19 and 22 on the first and
    // fourth rows of the dodge pass. Even there dst must keep its old size and pixels.
    for (int stopOn : {1, 5, 12, 19, 22}) {
        testing_support::StopTrigger trigger(stopOn);
        TBitmap dst = Filled(4, 4, 0xFF445566);
        const TBitmap before = dst;
        PencilSketchExe(&src, &dst, 3, -70);
        EXPECT_TRUE(SamePixels(dst, before)) << stopOn;
    }
}
