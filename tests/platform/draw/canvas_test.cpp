/*
 * Checks the free drawing functions on small bitmaps, where the expected pixels can be worked out
 * by hand. Colours are straight-alpha 0xAARRGGBB values, not premultiplied. The blend rule is
 * tested first on single colours; the bitmap, gradient and rectangle tests then draw into a bitmap
 * and read it back pixel by pixel, also outside the drawn area. Most comparisons are exact, so a
 * change in rounding or sampling shows up here; only the smooth stretch and one half-opacity case
 * leave some tolerance.
 */
#include "platform/draw/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::BlendSourceOver;
using platform::BoundsOf;
using platform::DrawBitmap;
using platform::FillLinearGradient;
using platform::FillRect;
using platform::GradientColorAt;
using platform::TAlphaColor;
using platform::TBitmap;
using platform::TGradient;
using platform::TRectF;

// Each component must be in 0..255: nothing is masked, so a larger value would spill into the
// channel above it.
constexpr TAlphaColor Argb(int a, int r, int g, int b)
{
    // The cast comes before the shift because 255 << 24 does not fit in a signed int.
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

// A small picture whose every pixel differs, alphas included.
TBitmap Varied(int w, int h)
{
    TBitmap b(w, h);
    // The remainders keep each channel within a byte. Pixel (0, 0) comes out as 0, fully
    // transparent.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Argb((x * 37 + y * 11) % 256, x * 20 % 256, y * 30 % 256, (x + y) * 9 % 256));
    return b;
}

TEST(SourceOver, FollowsTheStraightAlphaRule)
{
    struct Case {
        TAlphaColor dst, src;
        double opacity;
        TAlphaColor expected;
    };
    // The row with alpha 3 also guards precision: premultiplied to 8 bits, red 200 would become 2
    // and come back as 170. In the half red over blue row the source weighs 128/255, giving red
    // 128 and leaving blue 127.
    const Case cases[] = {
        {Argb(255, 0, 0, 255), Argb(255, 10, 20, 30), 1.0, Argb(255, 10, 20, 30)},      // opaque replaces
        {Argb(0, 9, 9, 9), Argb(3, 200, 100, 50), 1.0, Argb(3, 200, 100, 50)},          // onto transparent: copied
        {Argb(255, 1, 2, 3), Argb(0, 200, 100, 50), 1.0, Argb(255, 1, 2, 3)},           // transparent source: nothing
        {Argb(255, 0, 0, 255), Argb(128, 255, 0, 0), 1.0, Argb(255, 128, 0, 127)},      // half red over blue
        {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), 0.5, Argb(255, 128, 128, 128)},  // opacity scales alpha
        {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), 0.0, Argb(255, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendSourceOver(c.dst, c.src, c.opacity), c.expected) << std::hex << c.dst << " " << c.src;
}

// Both rectangles are 4 x 3, so no scaling takes place and target (3, 2) takes source (2, 1). The
// copied part has alphas from 85 to 218, so a blend that altered translucent pixels over a
// transparent target would be noticed.
TEST(DrawBitmap, SameSizeWithWholeCornersIsAnExactCopy)
{
    const TBitmap src = Varied(7, 5);
    TBitmap dst(10, 8);  // transparent: every source pixel must arrive unchanged
    dst.SetPixel(0, 0, 0xFF123456);
    DrawBitmap(dst, src, TRectF(2, 1, 6, 4), TRectF(3, 2, 7, 5));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            const TAlphaColor want = inside ? src.Pixel(x - 1, y - 1) : (x == 0 && y == 0 ? 0xFF123456 : 0u);
            EXPECT_EQ(dst.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(DrawBitmap, OpaqueSourceReplacesWhateverTheTargetHeld)
{
    TBitmap src(3, 3);
    src.Clear(0xFF336699);
    TBitmap dst = Varied(3, 3);
    DrawBitmap(dst, src, BoundsOf(src), BoundsOf(dst));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Pixel(x, y), 0xFF336699u);
}

// Clipping the source must not shrink the destination. Two columns over four is a scale of 2: the
// centre of target column 2 maps to 2.5 / 2 = 1.25, which is source column 1. Shrinking the
// destination in proportion would leave columns 0 and 1 empty.
TEST(DrawBitmap, PartOfTheSourceRectOutsideTheSourceIsDropped)
{
    // Source rect (-2, 0, 2, 1) keeps only columns 0..1, stretched over all 4 columns.
    TBitmap src(2, 1);
    src.SetPixel(0, 0, 0xFF0000FF);
    src.SetPixel(1, 0, 0xFFFF0000);
    TBitmap dst(4, 1);
    DrawBitmap(dst, src, TRectF(-2, 0, 2, 1), TRectF(0, 0, 4, 1), 1.0, /*highSpeed=*/true);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Pixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.Pixel(3, 0), 0xFFFF0000u);
}

// Ten target columns share two source pixels, so the centre of column 1 falls at 0.1 in the source
// and that of column 10 at 1.9. The limits 40 and 215 keep the ends near black and white without
// fixing the exact filter.
TEST(DrawBitmap, SmoothStretchInterpolatesAndStaysInsideTheDestination)
{
    TBitmap src(2, 1);
    src.SetPixel(0, 0, 0xFF000000);
    src.SetPixel(1, 0, 0xFFFFFFFF);
    TBitmap dst(12, 3);
    dst.Clear(0x80112233);
    DrawBitmap(dst, src, BoundsOf(src), TRectF(1, 1, 11, 2));
    // Rows 0 and 2, columns 0 and 11 untouched.
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(dst.Pixel(x, 0), 0x80112233u);
        EXPECT_EQ(dst.Pixel(x, 2), 0x80112233u);
    }
    EXPECT_EQ(dst.Pixel(0, 1), 0x80112233u);
    EXPECT_EQ(dst.Pixel(11, 1), 0x80112233u);
    // Opaque over a half-transparent target: opaque, grey, rising from black to white.
    int last = -1;
    for (int x = 1; x < 11; ++x) {
        const TAlphaColor c = dst.Pixel(x, 1);
        EXPECT_EQ(c >> 24, 255u);
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        // Equal neighbours are allowed, since a filter may stay flat near the ends.
        EXPECT_GE(r, last);
        last = r;
    }
    EXPECT_LT((dst.Pixel(1, 1) >> 16) & 255, 40u);
    EXPECT_GT((dst.Pixel(10, 1) >> 16) & 255, 215u);
}

// Neither size ratio is whole (31/3 and 17/2), so filter weights that do not sum to one, or
// transparent samples taken from beyond the border, would show as a changed pixel.
TEST(DrawBitmap, StretchOfAUniformPictureIsUniform)
{
    TBitmap src(3, 2);
    src.Clear(0xFF4080C0);
    TBitmap dst(31, 17);
    DrawBitmap(dst, src, BoundsOf(src), BoundsOf(dst));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(dst.Pixel(x, y), 0xFF4080C0u) << x << "," << y;
}

TEST(DrawBitmap, StretchOfATranslucentPictureCompositesOverTheTarget)
{
    TBitmap src(2, 2);
    src.Clear(0x80FF0000);  // half-transparent red
    TBitmap clear(8, 8);
    DrawBitmap(clear, src, BoundsOf(src), BoundsOf(clear));
    TBitmap blue(8, 8);
    blue.Clear(0xFF0000FF);
    // Only the left half is covered, so one picture shows both the blend and the untouched target.
    DrawBitmap(blue, src, BoundsOf(src), TRectF(0, 0, 4, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(clear.Pixel(x, y), 0x80FF0000u) << x << "," << y;  // onto transparent: unchanged colour
            ASSERT_EQ(blue.Pixel(x, y), x < 4 ? Argb(255, 128, 0, 127) : 0xFF0000FFu) << x << "," << y;
        }
    TBitmap black(6, 6);
    black.Clear(0xFF000000);
    TBitmap white(3, 3);
    white.Clear(0xFFFFFFFF);
    DrawBitmap(black, white, BoundsOf(white), BoundsOf(black), 0.5);  // opaque source, half opacity
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const TAlphaColor c = black.Pixel(x, y);
            ASSERT_EQ(c >> 24, 255u);
            ASSERT_NEAR(static_cast<int>(c & 255), 128, 1) << x << "," << y;
        }
}

TEST(DrawBitmap, NothingDrawnForEmptyInputsOrZeroOpacity)
{
    TBitmap empty;
    TBitmap src = Varied(4, 4);
    TBitmap dst = Varied(4, 4);
    // A copy with its own pixels, taken before the calls; the comparison below relies on it.
    const TBitmap before = dst;
    DrawBitmap(dst, empty, TRectF(0, 0, 4, 4), BoundsOf(dst));
    DrawBitmap(dst, src, TRectF(0, 0, 0, 4), BoundsOf(dst));
    DrawBitmap(dst, src, BoundsOf(src), TRectF(2, 2, 2, 3));
    DrawBitmap(dst, src, BoundsOf(src), BoundsOf(dst), 0.0);
    DrawBitmap(dst, src, TRectF(10, 10, 20, 20), BoundsOf(dst));  // wholly outside the source
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, y), before.Pixel(x, y));
    DrawBitmap(empty, src, BoundsOf(src), TRectF(0, 0, 4, 4));  // no crash
}

// A row holds 20 bytes of pixels but is 32 bytes apart from the next, so stepping by width instead
// of pitch would shift rows 1 and 2. Source pixel (0, 0) is 0, the same as the cleared target, so
// it matches whether it is drawn or skipped.
TEST(DrawBitmap, PaddedRowsAreHonoured)
{
    TBitmap src = Varied(5, 3);
    TBitmap dst = TBitmap::WithPitch(5, 3, 32);
    DrawBitmap(dst, src, BoundsOf(src), BoundsOf(dst));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Pixel(x, y), src.Pixel(x, y));
}

// The first and last columns sit exactly on the end stops: column x samples offset x / 255, which
// gives grey x. Dividing by the width of 256 would never reach white.
TEST(GradientFill, BlackToWhiteGivesColumnXTheGreyX)
{
    TGradient g;
    g.Add(0xFF000000, 0);
    g.Add(0xFFFFFFFF, 1);
    TBitmap ramp(256, 5);
    FillLinearGradient(ramp, g, BoundsOf(ramp));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(ramp.Pixel(x, y), Argb(255, x, x, x)) << x << "," << y;
}

TEST(GradientFill, SamplesTheRectangleNotTheBitmap)
{
    TGradient g;
    g.Add(0xFF000000, 0);
    g.Add(0xFF0000FF, 1);
    TBitmap b(10, 2);
    FillLinearGradient(b, g, TRectF(2, 0, 7, 1));  // 5 columns: offsets 0, .25, .5, .75, 1
    EXPECT_EQ(b.Pixel(1, 0), 0u);
    EXPECT_EQ(b.Pixel(2, 0), 0xFF000000u);
    EXPECT_EQ(b.Pixel(4, 0), 0xFF000080u);  // 127.5 rounds to even: 128
    EXPECT_EQ(b.Pixel(6, 0), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(7, 0), 0u);
    EXPECT_EQ(b.Pixel(4, 1), 0u);
    TBitmap one(1, 1);
    // With one column the divisor, columns minus one, would be 0, so this width is a case of its
    // own.
    FillLinearGradient(one, g, BoundsOf(one));  // a single column samples offset 0
    EXPECT_EQ(one.Pixel(0, 0), 0xFF000000u);
}

TEST(GradientColour, StopsInOrderOfOffsetWithFlatEnds)
{
    TGradient g;  // given out of order on purpose
    g.Add(0xFFFF0000, 0.75);
    g.Add(0xFF0000FF, 0.25);
    EXPECT_EQ(GradientColorAt(g, 0.0), 0xFF0000FFu);
    EXPECT_EQ(GradientColorAt(g, 0.25), 0xFF0000FFu);
    EXPECT_EQ(GradientColorAt(g, 0.5), 0xFF800080u);  // 127.5 -> 128 both ways
    EXPECT_EQ(GradientColorAt(g, 0.75), 0xFFFF0000u);
    EXPECT_EQ(GradientColorAt(g, 1.0), 0xFFFF0000u);
    // A gradient without stops gives transparent black.
    EXPECT_EQ(GradientColorAt(TGradient{}, 0.5), 0u);
    TGradient alpha;
    alpha.Add(0x00FFFFFF, 0);
    alpha.Add(0xFFFFFFFF, 1);
    EXPECT_EQ(GradientColorAt(alpha, 0.2) >> 24, 51u);
}

// The left edge 0.6 leaves out centre 0.5, and a centre exactly on the right edge does not count.
// Adjoining rectangles therefore do not both paint a shared column.
TEST(FillRectTest, FillsWholePixelsWhoseCentresAreInside)
{
    TBitmap b(6, 3);
    FillRect(b, TRectF(0.6f, 0.4f, 3.5f, 2.4f), 0xFF00FF00);  // columns 1..2 (centre 3.5 is out), rows 0..1
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x <= 2 && y <= 1;
            EXPECT_EQ(b.Pixel(x, y), in ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    // Green becomes 255 x 0.5 = 127.5, stored as 128 (0x80). Rounding the opacity to alpha 128
    // before blending would leave 127 instead, so the fraction has to be kept until the final
    // rounding.
    FillRect(b, TRectF(-10, -10, 100, 100), 0xFF000000, 0.5);  // clipped, composited
    EXPECT_EQ(b.Pixel(5, 2), 0x80000000u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF008000u);
}

}  // namespace
