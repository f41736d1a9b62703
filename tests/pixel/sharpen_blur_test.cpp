/*
 * Tests the motion blur and the unsharp mask, both of which work row by row, yield once for each
 * row and may run on several workers. MBlur is compared with a slow reference that takes every
 * sample singly, after the sine and cosine tables behind both have been checked. UnsharpMaskExe is
 * compared with hand-worked pixels taken from a pinned blur, then with recorded hashes across
 * instruction sets and thread counts. StopTrigger counts yields and can stop a run at a chosen
 * one. Worker counts are global, so the tests that change them put the saved value back.
 */
#include "pixel/sharpen_blur.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "pixel/alpha.h"
#include "pixel/pixel_core.h"
#include "pixel/random.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/stop_trigger.h"

using namespace pixel;
using platform::TAlphaColor;

namespace {

using testing_support::NoiseBitmap;
using testing_support::SamePixels;

// The motion blur written plainly, sample by sample, from its description.
TBitmap ReferenceMBlur(const TBitmap& src, int length, int angle)
{
    // The tables start at -90 degrees, so angles -90..90 map to entries 0..180.
    const int a = angle + 90;
    std::vector<int64_t> S(length + 1), C(length + 1);
    for (int i = 1; i <= length; ++i) {
        S[i] = platform::Round(sintable[a] * i);
        C[i] = platform::Round(costable[a] * i);
    }
    // The offsets of the farthest sample decide which axis moves a whole pixel per step. At 30
    // degrees and length 3 they are Round(2.6) = 3 across and Round(1.5) = 2 down, so dx is i and
    // dy follows S: 0, 2, 2.
    const int64_t SL = S[length], CL = C[length];
    const int w = src.Width(), h = src.Height();
    TBitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t sum[4] = {};
            auto take = [&](int64_t px, int64_t py) {
                // A sample beyond the picture counts the nearest edge pixel again, so the number
                // of samples is the same for every pixel.
                px = std::clamp<int64_t>(px, 0, w - 1);
                py = std::clamp<int64_t>(py, 0, h - 1);
                const TAlphaColor c = src.Pixel(static_cast<int>(px), static_cast<int>(py));
                sum[0] += AlphaComponent(c), sum[1] += RedComponent(c), sum[2] += GreenComponent(c),
                    sum[3] += BlueComponent(c);
            };
            take(x, y);
            for (int i = 1; i <= length; ++i) {
                int64_t dx, dy;
                if (CL == SL)
                    dx = i, dy = i;
                else if (CL > SL)
                    dx = i, dy = S[i];
                else
                    dx = C[i], dy = i;
                // Both tables hold the same values for an angle and its negative, so the sign has
                // to pick the slope here: negative lines fall to the right, the others rise.
                if (angle < 0) {
                    take(x - dx, y - dy);
                    take(x + dx, y + dy);
                } else {
                    take(x + dx, y - dy);
                    take(x - dx, y + dy);
                }
            }
            // The centre plus length samples to either side make 2 x length + 1; the division
            // drops the fraction.
            auto mean = [&](int k) { return static_cast<int32_t>(std::min<int64_t>(255, sum[k] / (2 * length + 1))); };
            out.SetPixel(x, y, Color32(mean(1), mean(2), mean(3), mean(0)));
        }
    return out;
}

}  // namespace

// ---- Tables ----

TEST(MotionBlurTables, EntriesAgainstHandValues)
{
    // The sine entries are positive for negative angles too: -30 and 30 both hold 0.5. At the two
    // ends the cosine is a tiny negative number, not 0, which still rounds to an offset of 0.
    struct Case {
        int angle;
        double cos, sin;
    } cases[] = {
        {-90, -2.71050543121376E-20, 1.0}, {-60, 0.5, 0.86602540378443},
        {-30, 0.86602540378443, 0.5},      {0, 1.0, 0.0},
        {30, 0.86602540378443, 0.5},       {45, 0.70710678118654, 0.70710678118654},
        {60, 0.5, 0.86602540378443},       {90, -2.71050543121376E-20, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(costable[c.angle + 90], c.cos);  // exact: ties depend on these values
        EXPECT_EQ(sintable[c.angle + 90], c.sin);
    }
}

TEST(MotionBlurTables, HalfValuesTieToEven)
{
    // At 30 degrees the vertical offsets advance half a pixel per sample.
    const int64_t expected[] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 5};
    // Half of 1, 3, 5 and 7 is 0.5, 1.5, 2.5 and 3.5, which round to 0, 2, 2 and 4. Rounding
    // halves up would give 1, 2, 3 and 4 and move samples to other rows.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(platform::Round(sintable[30 + 90] * i), expected[i - 1]) << i;
        EXPECT_EQ(platform::Round(costable[60 + 90] * i), expected[i - 1]) << i;
    }
}

// ---- MBlur ----

class MBlurTest : public ::testing::Test {
protected:
    // Built anew with the fixture for each test; the argument 0 means that no yield asks for a
    // stop.
    testing_support::StopTrigger noStop_{0};
};

TEST_F(MBlurTest, MatchesSampleBySampleDefinition)
{
    const TBitmap src = NoiseBitmap(13, 9, 7);
    // Covers both ends, the two diagonals and the change of sign around 0. Length 7 reaches past
    // an edge from many pixels of a 13 x 9 picture, so clamping is exercised as well.
    for (int angle : {-90, -60, -45, -30, -1, 0, 1, 30, 45, 60, 89, 90})
        for (int length : {0, 1, 3, 7}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " length " << length);
            TBitmap dst(13, 9);
            MBlur(src, dst, length, angle);
            EXPECT_TRUE(SamePixels(dst, ReferenceMBlur(src, length, angle)));
        }
}

TEST_F(MBlurTest, LongLinesBeyondPackedSums)
{
    // 2 x 150 + 1 samples: more than the packed 16-bit sums can hold.
    TBitmap src(6, 5);
    src.Clear(0xFFFFFFFF);
    // One transparent black pixel in white, hit again and again by clamped samples. At angle 0 the
    // pixel (0, 0) takes it 151 times out of 301, so its channels become 150 x 255 / 301 = 127.
    // The full sum of white, 301 x 255 = 76755, does not fit in 16 bits.
    src.SetPixel(0, 0, 0x00000000);
    for (int angle : {-90, 0, 30}) {
        SCOPED_TRACE(angle);
        TBitmap dst(6, 5);
        MBlur(src, dst, 150, angle);
        EXPECT_TRUE(SamePixels(dst, ReferenceMBlur(src, 150, angle)));
    }
}

TEST_F(MBlurTest, HorizontalLengthOneCountsTheEdgeAgain)
{
    TBitmap src(3, 1);
    src.SetPixel(0, 0, Color32(0, 3, 0, 255));
    src.SetPixel(1, 0, Color32(30, 6, 0, 255));
    // Full blue at alpha 0 shows that colours are averaged without regard to alpha: the middle
    // pixel still gets 255 / 3 = 85 of blue.
    src.SetPixel(2, 0, Color32(90, 9, 255, 0));
    TBitmap dst(3, 1);
    MBlur(src, dst, 1, 0);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(10, 4, 0, 255));   // (0+0+30)/3, (3+3+6)/3
    EXPECT_EQ(dst.Pixel(1, 0), Color32(40, 6, 85, 170));  // alpha is averaged like colours
    EXPECT_EQ(dst.Pixel(2, 0), Color32(70, 8, 170, 85));  // (30+90+90)/3, (6+9+9)/3
}

TEST_F(MBlurTest, ZeroOrNegativeLengthCopies)
{
    const TBitmap src = NoiseBitmap(5, 4, 3);
    for (int length : {0, -1, -50}) {
        TBitmap dst(5, 4);
        // A filler that the copy must replace; a call that returned without writing would leave it
        // behind.
        dst.Clear(0x12345678);
        MBlur(src, dst, length, 17);
        EXPECT_TRUE(SamePixels(dst, src)) << length;
    }
}

TEST_F(MBlurTest, BadAngleOrSizeWritesNothing)
{
    const TBitmap src = NoiseBitmap(5, 4, 3);
    // Two angles just outside -90..90, then a destination narrower than the source and one taller
    // than it.
    struct Case {
        int width, height, angle;
    } cases[] = {{5, 4, 91}, {5, 4, -91}, {4, 4, 0}, {5, 5, 0}};
    for (const Case& c : cases) {
        TBitmap dst(c.width, c.height);
        dst.Clear(0x12345678);
        const TBitmap before = dst;
        MBlur(src, dst, 3, c.angle);
        EXPECT_TRUE(SamePixels(dst, before)) << c.width << "x" << c.height << " angle " << c.angle;
    }
}

TEST_F(MBlurTest, InPlaceBlursFromTheOriginal)
{
    const TBitmap src = NoiseBitmap(11, 7, 5);
    TBitmap inPlace = src;
    // Rows next to the one being written are sampled too, so the blur must read the old pixels and
    // not rows it has already replaced.
    MBlur(inPlace, inPlace, 4, 20);
    EXPECT_TRUE(SamePixels(inPlace, ReferenceMBlur(src, 4, 20)));
}

TEST(MBlurStop, StopKeepsRowsDoneAndLeavesTheRest)
{
    const TBitmap src = NoiseBitmap(8, 40, 9);
    const TBitmap full = ReferenceMBlur(src, 3, -45);
    // A stop on yield n keeps n - 1 rows. Even a stop on the 40th leaves the last of the 40 rows
    // with its filler, since a row's yield has to pass before the row counts as done.
    for (int stopOn : {1, 2, 20, 40}) {
        SCOPED_TRACE(stopOn);
        testing_support::StopTrigger trigger(stopOn);
        TBitmap dst(8, 40);
        dst.Clear(0xAABBCCDD);
        MBlur(src, dst, 3, -45);
        EXPECT_EQ(trigger.Yields(), stopOn);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(dst.Pixel(x, y), y < stopOn - 1 ? full.Pixel(x, y) : 0xAABBCCDD) << x << "," << y;
    }
}

TEST(MBlurThreads, OneThreadAndManyAgree)
{
    testing_support::StopTrigger noStop(0);
    const TBitmap src = NoiseBitmap(37, 53, 11);
    TBitmap one(37, 53), many(37, 53);
    const int saved = platform::WorkerCount();
    platform::SetWorkerCount(1);
    MBlur(src, one, 9, 33);
    platform::SetWorkerCount(4);
    MBlur(src, many, 9, 33);
    platform::SetWorkerCount(saved);
    EXPECT_TRUE(SamePixels(one, many));
    // One yield per row in each of the two runs, whatever the number of workers.
    EXPECT_EQ(noStop.Yields(), 2 * 53);
}

// ---- UnsharpMaskExe ----

namespace {

// A picture with edges: bands of colour with a soft ramp and some alpha.
TBitmap Bands(int width, int height)
{
    // Red jumps by 210 every four columns, green climbs slowly down the rows, and alpha varies
    // between 100 and 249.
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, Color32((x / 4) % 2 ? 230 : 20, (y * 255) / height, x * 7 % 256, 100 + (x + y) % 150));
    return b;
}

}  // namespace

class UnsharpMaskTest : public ::testing::Test {
protected:
    testing_support::StopTrigger noStop_{0};
};

// Two halves of 8 x 8: (200, 100, 30) opaque on the left, (60, 150, 240) at
// alpha 128 on the right. The blur at radius 2 (the routine of its own
// tests, pinned here) gives row 4 the values below; the results are worked
// out by hand from them: d = Round((o - b) x amount), ties to even; the
// pixel is written when (|dr| + |dg| + |db|) div 3 >= threshold, each d then
// moved toward 0 by the threshold and the sum clamped to 0..255.
TEST_F(UnsharpMaskTest, HandWorkedEdgePixels)
{
    TBitmap picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.SetPixel(x, y, x < 4 ? Color32(200, 100, 30, 255) : Color32(60, 150, 240, 128));
    {
        // Checks the blur first, so that a change in it fails here by name instead of showing up
        // as wrong mask results below.
        platform::TBitmapPtr blurred = platform::MakeBitmap();
        blurred->Assign(picture);
        GaussianBlur(blurred, 2.0f, true);
        const TAlphaColor blur[] = {Color32(200, 100, 31, 254), Color32(184, 106, 54, 229),
                                    Color32(107, 133, 170, 154), Color32(62, 149, 237, 129)};
        for (int x = 2; x <= 5; ++x) ASSERT_EQ(blurred->Pixel(x, 4), blur[x - 2]) << "the blur of column " << x;
    }
    struct Case {
        double amount;
        int threshold;
        TAlphaColor x2, x3, x4, x5;
        const char* working;
    };
    // Alpha in each expected pixel is the picture's own, 255 or 128, although the blurred copy has
    // 229 and 154 beside the edge: the mask changes colours only. Amounts outside 0.01..5 are
    // brought to the nearer limit, as the rows for 9 and -1 show.
    const Case cases[] = {
        {1, 0, Color32(200, 100, 29, 255), Color32(216, 94, 6, 255), Color32(13, 167, 255, 128),
         Color32(58, 151, 243, 128),
         "x3: d = (16, -6, -24); x4: d = (-47, 17, 70), 240 + 70 clamped; x5: d = (-2, 1, 3)"},
        {1, 10, Color32(200, 100, 30, 255), Color32(206, 100, 16, 255), Color32(23, 157, 255, 128),
         Color32(60, 150, 240, 128),
         "x2: mean 1/3 = 0 < 10; x3: mean 46/3 = 15, d -> (6, 0, -14); x4: mean 44, d -> (-37, 7, 60); x5: mean 2"},
        {2.5, 0, Color32(200, 100, 28, 255), Color32(240, 85, 0, 255), Color32(0, 192, 255, 128),
         Color32(55, 152, 248, 128),
         "x2: -2.5 ties to -2; x3: (40, -15, -60); x4: (-117.5 -> -118, 42.5 -> 42, 175); x5: (-5, 2.5 -> 2, 7.5 -> 8)"},
        {2.5, 10, Color32(200, 100, 30, 255), Color32(230, 95, 0, 255), Color32(0, 182, 255, 128),
         Color32(60, 150, 240, 128), "x3: mean 115/3 = 38, d -> (30, -5, -50); x4: mean 111, d -> (-108, 32, 165); x5: mean 5"},
        {9, 0, Color32(200, 100, 25, 255), Color32(255, 70, 0, 255), Color32(0, 235, 255, 128),
         Color32(50, 155, 255, 128), "amount limited to 5: x2 d = (0, 0, -5); x3 (80, -30, -120); x4 (-235, 85, 350)"},
        {-1, 0, Color32(200, 100, 30, 255), Color32(200, 100, 30, 255), Color32(60, 150, 241, 128),
         Color32(60, 150, 240, 128), "amount 0.01: only x4's blue, 70 x 0.01 = 0.7 -> 1, survives; mean 0 >= 0"},
        {2.5, 255, Color32(200, 100, 30, 255), Color32(200, 100, 30, 255), Color32(60, 150, 240, 128),
         Color32(60, 150, 240, 128), "no mean reaches 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", threshold " << c.threshold << ": " << c.working);
        TBitmap b = picture;
        UnsharpMaskExe(&b, c.amount, 2, static_cast<uint8_t>(c.threshold));
        EXPECT_EQ(b.Pixel(2, 4), c.x2);
        EXPECT_EQ(b.Pixel(3, 4), c.x3);
        EXPECT_EQ(b.Pixel(4, 4), c.x4);
        EXPECT_EQ(b.Pixel(5, 4), c.x5);
        // Radius 2 does not reach these columns, so their difference is 0 and no amount can move
        // them.
        for (int x : {0, 1, 6, 7}) EXPECT_EQ(b.Pixel(x, 4), picture.Pixel(x, 4)) << "flat column " << x;
    }
}

TEST_F(UnsharpMaskTest, AmountZeroIsTheSmallestAmount)
{
    // Amount 0 counts as 0.01: differences below 50 levels scale to nothing,
    // so a picture without hard edges stays as it was.
    TBitmap smooth(20, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) smooth.SetPixel(x, y, Color32(x * 10, 100 + y * 5, 200 - x * 3, 255));
    TBitmap b = smooth;
    UnsharpMaskExe(&b, 0, 3, 0);
    EXPECT_TRUE(SamePixels(b, smooth));

    const TBitmap edges = Bands(23, 17);
    // The hard edges of this picture can give differences above 50, which survive a scale of 0.01.
    // The smooth one above could not tell an amount of 0 that does nothing from one raised to
    // 0.01.
    TBitmap zero = edges, hundredth = edges;
    UnsharpMaskExe(&zero, 0, 3, 0);
    UnsharpMaskExe(&hundredth, 0.01, 3, 0);
    EXPECT_TRUE(SamePixels(zero, hundredth));
}

TEST_F(UnsharpMaskTest, ThresholdLeavesFlatAreasAlone)
{
    TBitmap b(12, 12);
    b.Clear(0xFF808080);
    b.SetPixel(6, 6, 0xFF848484);  // a difference of 4 levels at most
    const TBitmap before = b;
    // The differences average 4 at most, below the threshold of 5, so nothing is written. The
    // second call starts from the same pixels, and with threshold 0 the same differences do get
    // through.
    UnsharpMaskExe(&b, 1, 2, 5);
    EXPECT_TRUE(SamePixels(b, before));
    UnsharpMaskExe(&b, 1, 2, 0);
    EXPECT_FALSE(SamePixels(b, before));
}

TEST_F(UnsharpMaskTest, MissingOrEmptyBitmap)
{
    UnsharpMaskExe(nullptr, 1, 2, 0);
    TBitmap empty;
    UnsharpMaskExe(&empty, 1, 2, 0);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(UnsharpMaskTest, PaddedRowsStayInside)
{
    // 48 bytes hold 12 pixels, two more than the width. The loop below fills those two slots as
    // well, so the whole row has defined contents.
    TBitmap padded = TBitmap::WithPitch(10, 6, 48);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) padded.ScanLine(y)[x] = Color32(x * 20, y * 40, 0, 255);
    UnsharpMaskExe(&padded, 2, 2, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(padded.Pixel(x, y) >> 24, 255u);
}

TEST(UnsharpMaskStop, StopKeepsRowsDone)
{
    const TBitmap picture = Bands(9, 40);
    TBitmap full = picture;
    {
        // The inner block ends this trigger before the stopping one is made.
        testing_support::StopTrigger noStop(0);
        UnsharpMaskExe(&full, 3, 2, 0);  // the whole run, for the rows a stopped one keeps
    }
    testing_support::StopTrigger trigger(21);
    TBitmap b = picture;
    // Yield 21 stops the run after 20 sharpened rows, so the blur beneath the mask uses up none of
    // the count. The remaining rows must equal the picture, which means the blurred copy never
    // reaches the bitmap itself.
    UnsharpMaskExe(&b, 3, 2, 0);
    EXPECT_EQ(trigger.Yields(), 21);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(b.Pixel(x, y), y < 20 ? full.Pixel(x, y) : picture.Pixel(x, y)) << x << "," << y;
}

TEST(UnsharpMaskThreads, OneThreadAndManyAgree)
{
    testing_support::StopTrigger noStop(0);
    const TBitmap picture = Bands(31, 45);
    TBitmap one = picture, many = picture;
    const int saved = platform::WorkerCount();
    platform::SetWorkerCount(1);
    UnsharpMaskExe(&one, 2, 3, 3);
    platform::SetWorkerCount(4);
    UnsharpMaskExe(&many, 2, 3, 3);
    platform::SetWorkerCount(saved);
    EXPECT_TRUE(SamePixels(one, many));
}

namespace {

// The sharpened pixels, held as hashes: the blur under the mask is tuned for
// speed from time to time and must keep giving the same bits.
TEST(UnsharpMaskPixels, SameBitsAsRecorded)
{
    testing_support::StopTrigger noStop(0);
    struct Case {
        bool opaque;  // the noise made opaque (the blur's opaque path), else with its alpha
        double amount, radius;
        uint8_t threshold;
        uint64_t hash;
    };
    // Small, middle and very large radii for both kinds of noise. Radius 60 is more than the
    // height of the 97 x 53 picture, so there the blur reaches past both edges from every row.
    const Case cases[] = {
        {false, 1.5, 1.0, 0, 0x13C877E3C42EAADFull},
        {false, 0.8, 7.5, 4, 0xF39A94FDC45E6394ull},
        {false, 3.0, 60.0, 0, 0xC38A0781773DDCFCull},
        {true, 1.5, 1.0, 0, 0x1FFA728E559D3B06ull},
        {true, 2.0, 2.0, 3, 0x2D84B0779204434Cull},
        {true, 0.8, 7.5, 4, 0xB1B3C403B51DA6BBull},
        {true, 3.0, 60.0, 0, 0x9413962BDD0AC2D1ull},
    };
    // With the variable set, hashes are printed in the form the table uses and not compared, for
    // the times when the expected bits change on purpose.
    const bool record = std::getenv("SOLVENDRA_PRINT_BLUR_HASHES") != nullptr;
    const int saved = platform::WorkerCount();
    {
        // Padded rows: the picture's slots and the blurred copy's differ.
        SCOPED_TRACE("padded");
        const TBitmap noise = NoiseBitmap(61, 37, 23);
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            SCOPED_TRACE(hwy::TargetName(target));
            hwy::SetSupportedTargetsForTest(target);
            TBitmap b = TBitmap::WithPitch(61, 37, 4 * 64);
            // Fills all 64 slots of a row; the three beyond the width repeat column 60.
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 64; ++x) b.ScanLine(y)[x] = noise.Pixel(std::min(x, 60), y);
            UnsharpMaskExe(&b, 2.5, 3.0, 2);
            if (record)
                std::printf("0x%016llXull\n", static_cast<unsigned long long>(testing_support::PixelHash(b)));
            else
                EXPECT_EQ(testing_support::PixelHash(b), 0xCE786D2BDBF577DDull);
        }
        // Passing 0 lifts the restriction to one target, so later code chooses freely again.
        hwy::SetSupportedTargetsForTest(0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.opaque ? "opaque, " : "") << "radius " << c.radius);
        const TBitmap picture = c.opaque ? testing_support::OpaqueNoiseBitmap(397, 153, 17) : NoiseBitmap(97, 53, 17);
        for (const int threads : {1, 3, 8}) {
            platform::SetWorkerCount(threads);
            for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
                SCOPED_TRACE(std::string(hwy::TargetName(target)) + ", threads " + std::to_string(threads));
                hwy::SetSupportedTargetsForTest(target);
                // A fresh copy each time, because the mask works in place and a second pass would
                // sharpen the first one's result.
                TBitmap b = picture;
                UnsharpMaskExe(&b, c.amount, c.radius, c.threshold);
                if (record) {
                    std::printf("0x%016llXull\n", static_cast<unsigned long long>(testing_support::PixelHash(b)));
                    // One target and one thread count are enough when recording, as all
                    // combinations must give the same hash. The loop is left by break so that the
                    // target is still reset below.
                    break;
                }
                // EXPECT and not ASSERT: a mismatch must not leave the function before the targets
                // and the worker count are put back.
                EXPECT_EQ(testing_support::PixelHash(b), c.hash);
            }
            hwy::SetSupportedTargetsForTest(0);
            if (record) break;
        }
    }
    platform::SetWorkerCount(saved);
}

}  // namespace
