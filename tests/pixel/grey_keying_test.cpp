/*
 * Checks the grey level, inversion, keying and blending passes on small bitmaps, with expected
 * pixels written out or computed by a simple model next to the call. Most passes change their
 * first bitmap in place, so the tests keep a copy of the input; InvertRGB instead makes the
 * caller's pointer designate a new bitmap. Padded bitmaps show which slots of a row a pass really
 * touches. StopTrigger requests a stop at a chosen yield, which shows how much of the picture is
 * done by then. Passes that run in bands must give the same pixels for any number of workers
 * tried.
 */
#include "pixel/grey_keying.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pixel/blend_modes.h"
#include "pixel/hsl.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/stop_trigger.h"

namespace {

using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

using namespace pixel;
using platform::MakeBitmap;

// Tests here replace platform::Pause and set FlagEnd without putting them back themselves, so any
// resetting between tests has to come from the base fixture.
class GreyKeying : public testing_support::FreshServices {};

// Each pass on a copy of `background` with one worker thread and with six
// gives the same pixels, and changes the picture.
void ExpectSameWithOneThreadAndMany(const TBitmap& background,
                                    const std::vector<std::pair<const char*, std::function<void(TBitmap&)>>>& passes)
{
    // The worker count belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const int saved = platform::WorkerCount();
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        TBitmap one = background, many = background;
        platform::SetWorkerCount(1);
        pass(one);
        platform::SetWorkerCount(6);
        pass(many);
        EXPECT_TRUE(SamePixels(one, many));
        // Without this check a pass that does nothing would succeed, since two untouched copies
        // are equal as well.
        EXPECT_FALSE(SamePixels(one, background));
    }
    platform::SetWorkerCount(saved);
}

// ---- Grey levels ----

TEST_F(GreyKeying, IntensityOfPrimaries)
{
    // The primaries give 76 + 150 + 27 = 253 and not 255, because each result is made a whole
    // number on its own. White is weighed as one sum and reaches the full 255.
    EXPECT_EQ(Intensity(0xFFFFFFFFu), 255);
    EXPECT_EQ(Intensity(0xFFFF0000u), 76);
    EXPECT_EQ(Intensity(0xFF00FF00u), 150);
    EXPECT_EQ(Intensity(0xFF0000FFu), 27);
    EXPECT_EQ(Intensity(0xFF000000u), 0);
    // The level comes first and the alpha second: 0x4C is 76, the grey of pure red.
    EXPECT_EQ(Gray32(0x4C, 0x80), 0x804C4C4Cu);
}

TEST_F(GreyKeying, ColorToGrayscaleKeepsAlpha)
{
    TBitmap b = Filled(3, 2, 0x80FF0000u);
    // A fully transparent pixel is converted like the others. White has grey level 255, so both
    // its colour and its alpha 0 stay the same.
    b.SetPixel(2, 1, 0x00FFFFFFu);
    ColorToGrayscale(b);
    EXPECT_EQ(b.Pixel(0, 0), 0x804C4C4Cu);
    EXPECT_EQ(b.Pixel(2, 1), 0x00FFFFFFu);
    TBitmap c = Filled(2, 2, 0xFF00FF00u);
    GrayScale(c);
    EXPECT_EQ(c.Pixel(1, 1), 0xFF969696u);
}

TEST_F(GreyKeying, LinearPassesOnPaddedRowsSpreadThePixelsThenClean)
{
    // Width 100, rows of 104 slots: pixel i sits in slot Trunc(i x 1.04), so
    // in every row slots 25, 51, 77 and 103 are skipped. CleanBitmap then
    // copies slots 23, 49 and 75 into 25, 51 and 77; 103 is left as it was.
    using Op = std::function<TAlphaColor(TAlphaColor)>;
    // Each entry gives the expected result for one pixel. The grey pass keeps alpha, CromaKey
    // keeps the colour and sets alpha to 0 or 255, and ChromaKey answers in opaque black or white.
    // The order must match the cases of the switch below.
    const std::pair<const char*, Op> passes[] = {
        {"ColorToGrayscale", [](TAlphaColor c) { return (c & 0xFF000000u) + Intensity(c) * 0x010101u; }},
        {"CromaKey", [](TAlphaColor c) { return (c & 0xFFFFFFu) == 0x10u ? c & 0x00FFFFFFu : c | 0xFF000000u; }},
        {"ChromaKey", [](TAlphaColor c) { return (c & 0xFFFFFFu) == 0x10u ? 0xFF000000u : 0xFFFFFFFFu; }},
    };
    for (int routine = 0; routine < 3; ++routine) {
        SCOPED_TRACE(passes[routine].first);
        // 416 bytes are 104 slots of 4 bytes, so slots 100..103 of each row are padding behind the
        // visible pixels.
        TBitmap b = TBitmap::WithPitch(100, 2, 416);
        for (int y = 0; y < 2; ++y)
            for (int s = 0; s < 104; ++s)
                b.ScanLine(y)[s] = s % 3 ? 0x40000020u | static_cast<uint32_t>(2 * s + y + 1) << 16 : 0x40000010u;
        // Every third slot holds the key colour 0x000010. The others carry 2 x slot + row + 1 in
        // red, at most 208, so neighbouring slots and the two rows can be told apart and a copy
        // from the wrong place shows.
        const TBitmap before = b;
        switch (routine) {
            case 0:
                ColorToGrayscale(b);
                break;
            case 1:
                // With tolerance 0 only the exact key colour matches. The key's alpha 0xFF differs
                // from the pixels' 0x40, so alpha plays no part in the comparison.
                CromaKey(b, 0xFF000010u, 0.0f);
                break;
            case 2:
                ChromaKey(b, 0xFF000010u, 0.0f, false, 0, 0);
                break;
        }
        const Op& op = passes[routine].second;
        for (int y = 0; y < 2; ++y)
            for (int s = 0; s < 104; ++s) {
                const TAlphaColor* was = before.ScanLine(y);
                // Pixel 24 falls in slot Trunc(24.96) = 24 and pixel 25 in slot 26, so slot 25 is
                // passed over and later receives the finished slot 23. Slot 103 is passed over in
                // the same way but lies in the padding, where it is not repaired.
                const TAlphaColor expected = s == 103                          ? was[s]
                                             : (s == 25 || s == 51 || s == 77) ? op(was[s - 2])
                                                                               : op(was[s]);
                EXPECT_EQ(b.ScanLine(y)[s], expected) << "row " << y << " slot " << s;
            }
    }
}

TEST_F(GreyKeying, ColorToGrayscaleStoppedKeepsWhatIsDone)
{
    // The linear pass yields after the first pixel of each row: a stop on
    // the third yield leaves rows 0 and 1 grey plus the first pixel of row 2.
    TBitmap b = Filled(4, 5, 0xFFFF0000u);
    testing_support::StopTrigger stop(3);
    ColorToGrayscale(b);
    EXPECT_EQ(stop.Yields(), 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) {
            // The stop takes effect after the yield that requests it, and by then pixel (0, 2) has
            // already been written.
            const bool done = y < 2 || (y == 2 && x == 0);
            EXPECT_EQ(b.Pixel(x, y), done ? 0xFF4C4C4Cu : 0xFFFF0000u) << x << "," << y;
        }
}

TEST_F(GreyKeying, LinearPassesGiveTheSameWithOneThreadAndMany)
{
    // Large enough (padded rows, pixels spread over them) that bands of rows
    // run on several threads.
    const TBitmap noise = NoiseBitmap(1999, 300, 8);
    // Each row has 2011 slots for 1999 pixels, so 12 are padding. The noise is copied pixel by
    // pixel because the two bitmaps differ in row length.
    TBitmap picture = TBitmap::WithPitch(1999, 300, 4 * 2011);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 1999; ++x) picture.SetPixel(x, y, noise.Pixel(x, y));
    ExpectSameWithOneThreadAndMany(picture, {
        {"ColorToGrayscale", [](TBitmap& b) { ColorToGrayscale(b); }},
        {"CromaKey", [](TBitmap& b) { CromaKey(b, 0xFF406080u, 0.4f); }},
        {"ChromaKey", [](TBitmap& b) { ChromaKey(b, 0xFF406080u, 0.3f, true, 20, 0); }},
    });
}

TEST_F(GreyKeying, AlphaToGrayscale)
{
    TBitmap source = Filled(3, 2, 0x80123456u);
    source.SetPixel(1, 0, 0xFFABCDEFu);
    source.SetPixel(2, 1, 0x00ABCDEFu);
    // The size is wrong on purpose: the pass has to give the destination the size of the source, 3
    // x 2.
    TBitmap grey(7, 7);
    AlphaToGrayscale(grey, source);
    ASSERT_EQ(grey.Width(), 3);
    ASSERT_EQ(grey.Height(), 2);
    EXPECT_EQ(grey.Pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(grey.Pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(grey.Pixel(2, 1), 0xFF000000u);

    TBitmap empty;
    // An empty source is no error; it leaves the destination empty too, rather than with its
    // earlier picture.
    AlphaToGrayscale(grey, empty);
    EXPECT_TRUE(grey.IsEmpty());
}

TEST_F(GreyKeying, AlphaToGrayscaleCompletesWhileAStopIsRequested)
{
    testing_support::StopTrigger stop(1);
    // The flag is set by hand, because the trigger acts at a yield and this pass makes none. All
    // rows must be converted even so.
    FlagEnd = 1;
    TBitmap grey;
    AlphaToGrayscale(grey, Filled(5, 5, 0x40000000u));
    for (int y = 0; y < 5; ++y) EXPECT_EQ(grey.Pixel(4, y), 0xFF404040u);
    EXPECT_EQ(stop.Yields(), 0);
}

TEST_F(GreyKeying, AlphaToGrayscaleIntoItsOwnSource)
{
    TBitmap b = NoiseBitmap(6, 4, 1);
    const TBitmap before = b;
    // Source and destination are one bitmap here, so each alpha has to be read before the opaque
    // grey pixel replaces it. The expected values therefore come from the copy.
    AlphaToGrayscale(b, b);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t a = before.Pixel(x, y) >> 24;
            EXPECT_EQ(b.Pixel(x, y), 0xFF000000u | a * 0x010101u);
        }
}

TEST_F(GreyKeying, AlphaToGrayscaleReadsEachPixelOfAPaddedSource)
{
    // Rows are 3 pixels in 5 slots. Pixel (0, 1) has alpha 30 and sits in slot 5; a walk that took
    // the pixels as contiguous would read slot 3 instead, which is padding with alpha 255.
    TBitmap source = TBitmap::WithPitch(3, 3, 4 * 5);
    source.Clear(0xFF000000u);  // padding opaque; pixels below each have their own alpha
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) source.SetPixel(x, y, static_cast<uint32_t>(10 * (3 * y + x)) << 24);
    TBitmap grey;
    AlphaToGrayscale(grey, source);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(grey.Pixel(x, y) & 0xFF, 10u * (3 * y + x));
}

// ---- Inversion ----

TEST_F(GreyKeying, InvertRGBMakesTheVariableDesignateTheNegative)
{
    std::vector<int> pauses;
    // The hook records the pause instead of waiting. It refers to the local vector, so it must not
    // be called once this test has ended.
    platform::Pause = [&](int ms) { pauses.push_back(ms); };
    auto original = MakeBitmap(3, 2);
    original->Clear(0x80102030u);
    // A second pointer to the same bitmap lets the test tell a changed variable from a changed
    // picture.
    TBitmapPtr variable = original;
    InvertRGB(variable);
    ASSERT_NE(variable.get(), original.get());
    EXPECT_EQ(original->Pixel(0, 0), 0x80102030u);  // the old bitmap is left as it was
    // Each channel becomes 255 minus itself, 0x10 giving 0xEF, while alpha stays 0x80.
    EXPECT_EQ(variable->Pixel(2, 1), 0x80EFDFCFu);
    EXPECT_EQ(pauses, std::vector<int>{200});
    ASSERT_TRUE(inversion::Filter);
    // The filter object lives on after the call, so an input left in it would keep the copied
    // picture in memory.
    EXPECT_EQ(inversion::Filter->ValueAsBitmap("Input"), nullptr);  // the copy is not kept

    // Negating twice returns the first colour: 255 - 0xEF is 0x10 again.
    Negative(variable);
    EXPECT_EQ(variable->Pixel(0, 0), 0x80102030u);

    // A null pointer is accepted and stays null; no bitmap is made for it.
    TBitmapPtr none;
    InvertRGB(none);
    EXPECT_FALSE(none);
}

// ---- Keying ----

TEST_F(GreyKeying, CromaKey)
{
    // The tolerance times 250 gives the largest distance t allowed per channel, so 0.8 gives 200.
    // One channel beyond t is enough to put the pixel outside: 0xC9 is 201 away from black. As t
    // is kept in a byte, 1.2 gives 300 - 256 = 44, and a grey of 0x2C is just inside.
    struct Case {
        TAlphaColor key;
        float tolerance;
        TAlphaColor pixel, expected;
    } cases[] = {
        {0xFFFFFFFFu, 0.0f, 0x12FFFFFFu, 0x00FFFFFFu},  // exactly the key: transparent, colour kept
        {0xFFFFFFFFu, 0.0f, 0x12FEFFFFu, 0xFFFEFFFFu},  // one off: opaque
        {0xFFFFFFFFu, 0.8f, 0x80C8FFFFu, 0x00C8FFFFu},  // (200, 255, 255) within 200
        {0xFFFFFFFFu, 0.8f, 0x8032FFFFu, 0xFF32FFFFu},  // (50, 255, 255) not
        {0xFF000000u, 0.8f, 0x00C8C8C8u, 0x00C8C8C8u},  // |200 - 0| = 200: inside (> t is outside)
        {0xFF000000u, 0.8f, 0x00C9C8C8u, 0xFFC9C8C8u},
        {0xFF000000u, 1.2f, 0x00FFFFFFu, 0xFFFFFFFFu},  // t = 300 kept as a byte: 44
        {0xFF000000u, 1.2f, 0x002C2C2Cu, 0x002C2C2Cu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << c.pixel);
        TBitmap b = Filled(2, 2, c.pixel);
        CromaKey(b, c.key, c.tolerance);
        EXPECT_EQ(b.Pixel(1, 1), c.expected);
    }
}

// A colour of the given integer hue (full saturation, mid lightness).
TAlphaColor OfHue(int32_t hue)
{
    // Going from hue to colour and back works in whole numbers and need not return the hue it
    // started from. So each starting hue is tried until one reads back as the wanted value.
    for (int32_t h = 0; h < 256; ++h) {
        const TAlphaColor c = HSLtoRGB2(h, 255, 127) | 0xFF000000u;
        int32_t hh, s, l;
        RGBtoHSL2(c, hh, s, l);
        if (hh == hue) return c;
    }
    // This marks the test as failed but does not end it; the caller goes on with colour 0.
    ADD_FAILURE() << "no colour of hue " << hue;
    return 0;
}

TEST_F(GreyKeying, ChromaKey)
{
    // Hues 3 and 250 lie on either side of the point where the scale starts again, 8 steps apart
    // that way round but 247 apart by plain subtraction.
    const TAlphaColor hue3 = OfHue(3), hue250 = OfHue(250);
    struct Case {
        const char* what;
        TAlphaColor key;
        float tolerance;
        bool hueTest;
        int32_t l0, s0;
        TAlphaColor pixel;
        bool black;
    } cases[] = {
        {"key colour, tolerance 0", 0xFF336699u, 0.0f, false, 0, 0, 0x00336699u, true},
        {"one off, tolerance 0", 0xFF336699u, 0.0f, false, 0, 0, 0xFF336698u, false},
        {"channel distance is inclusive", 0xFF000000u, 0.2f, false, 0, 0, 0xFF323232u, true},  // t = 50
        {"just outside", 0xFF000000u, 0.2f, false, 0, 0, 0xFF333232u, false},
        {"hue test, tiny tolerance", 0xFFFF0000u, 0.001f, true, 0, 0, 0xFFFF0000u, false},
        {"hue wraps: t = 9 > 8", hue3, 16.0f / 127.5f, true, 0, 0, hue250, true},
        {"hue wraps: t = 8 is not", hue3, 15.0f / 127.5f, true, 0, 0, hue250, false},
        // A negative target selects the second tolerance (t = 97 here), no S/L test.
        {"negative L0: channel test with t 97", 0xFF000000u, 0.8f, false, -10, 0, 0xFF616161u, true},
        {"negative L0: 98 is out", 0xFF000000u, 0.8f, false, -10, 0, 0xFF626262u, false},
        // S/L test replaces the first: lightness 255 against 0 counts as near.
        {"L0 255 wraps to black", 0xFFFF0000u, 0.1f, false, 255, 10, 0xFF000000u, true},
        {"L0 255, mid colour", 0xFFFF0000u, 0.1f, false, 255, 10, 0xFF4080C0u, false},
        {"S/L test overrides a channel match", 0xFF4080C0u, 0.1f, false, 255, 10, 0xFF4080C0u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b = Filled(3, 2, c.pixel);
        ChromaKey(b, c.key, c.tolerance, c.hueTest, c.l0, c.s0);
        EXPECT_EQ(b.Pixel(2, 1), c.black ? 0xFF000000u : 0xFFFFFFFFu);
    }
}

// ---- Opaque copies and blending ----

TEST_F(GreyKeying, ResetAlphaInPlaceAndFromAnother)
{
    TBitmap b = NoiseBitmap(5, 3, 2);
    const TBitmap before = b;
    // The pass has to work with one bitmap in both roles as well as with two. Only the alpha byte
    // changes, so the expected pixel is the old one with its top byte filled.
    ResetAlpha(b, b);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, y), before.Pixel(x, y) | 0xFF000000u);
    TBitmap d(5, 3);
    ResetAlpha(d, before);
    EXPECT_TRUE(SamePixels(d, b));
}

TEST_F(GreyKeying, NormalBlendAlphaOnlyPaintsTheShapeInBlack)
{
    TBitmap picture = Filled(2, 1, 0xFFFFFFFFu);
    TBitmap shape(2, 1);
    shape.SetPixel(0, 0, 0xFF00FF00u);
    shape.SetPixel(1, 0, 0x0000FF00u);
    // With alpha only, the shape's green is dropped and its opaque pixel is painted as black. The
    // transparent pixel leaves the white beneath it alone.
    NormalBlend(picture, shape, true);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(picture.Pixel(1, 0), 0xFFFFFFFFu);
    NormalBlend(picture, shape, false);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFF00FF00u);
}

TEST_F(GreyKeying, ImageBlendAgreesWithTheBlendOfEachPixel)
{
    const TBitmap source = NoiseBitmap(9, 7, 3), background = NoiseBitmap(9, 7, 4);
    struct Case {
        int mode;
        int32_t opacity;
        bool alphaOnly;
    } cases[] = {{bbmNormal32, 255, false},    {bbmMultiply32, 128, false}, {bbmHue32, 200, false},
                 {bbmSubtractive32, 77, true}, {bbmBlue32, 255, false},     {bbmScreen32, 256 + 90, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opacity " << c.opacity);
        TBitmap d = background;
        // One opacity is above 255 and goes unreduced to both functions, so they have to treat
        // such a value alike. The other cases cover full and partial opacity and one alpha-only
        // blend.
        ImageBlend(d, source, c.alphaOnly, static_cast<TBlendMode32>(c.mode), c.opacity);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // Alpha-only keeps the source's alpha and sets its colour to black before the
                // blend, and the model does the same.
                const TAlphaColor f = c.alphaOnly ? source.Pixel(x, y) & 0xFF000000u : source.Pixel(x, y);
                ASSERT_EQ(d.Pixel(x, y), ARGBBlendByMode(f, background.Pixel(x, y), static_cast<TAlphaColor>(c.opacity),
                                                         static_cast<TBlendMode32>(c.mode)));
            }
    }
}

TEST_F(GreyKeying, ImageBlendWithOpacityZeroOrAnUnknownModeChangesNothing)
{
    const TBitmap source = NoiseBitmap(4, 4, 5), background = NoiseBitmap(4, 4, 6);
    // Modes 37 and 255 name no blend mode. Opacity 256 has a low byte of 0 and acts like opacity
    // 0, here with mode 3.
    for (auto [mode, opacity] : {std::pair{0, 0}, {37, 255}, {255, 255}, {3, 256}}) {
        TBitmap d = background;
        ImageBlend(d, source, false, static_cast<TBlendMode32>(mode), opacity);
        EXPECT_TRUE(SamePixels(d, background)) << mode << " " << opacity;
        // There are two overloads, one taking the enumeration and one a plain number; both have to
        // ignore these values.
        ImageBlend(d, source, false, mode, opacity);  // the mode as a number
        EXPECT_TRUE(SamePixels(d, background)) << mode << " " << opacity;
    }
}

TEST_F(GreyKeying, NormalBlendRectIncludesAllFourEdges)
{
    // A pixel is painted when Left <= x <= Right and Top <= y <= Bottom, so a rectangle of size
    // zero at the origin still covers one pixel. From 2.5 to 3 only column 3 qualifies. Parts
    // outside the picture are cut off, and a rectangle with its edges swapped covers nothing.
    struct Case {
        TRectF rect;
        std::vector<std::pair<int, int>> changed;
    } cases[] = {
        {{0, 0, 0, 0}, {{0, 0}}},
        {{1, 1, 2, 2}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {{2.5f, 0, 3, 0.5f}, {{3, 0}}},
        {{-5, 3, 1, 9}, {{0, 3}, {1, 3}}},
        {{2, 2, 1, 1}, {}},
    };
    const TBitmap source = Filled(4, 4, 0xFF0000FFu);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << ","
                                        << c.rect.Bottom);
        TBitmap d = Filled(4, 4, 0xFFFFFFFFu);
        NormalBlendRect(d, source, false, c.rect);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool in = std::find(c.changed.begin(), c.changed.end(), std::pair{x, y}) != c.changed.end();
                EXPECT_EQ(d.Pixel(x, y), in ? 0xFF0000FFu : 0xFFFFFFFFu) << x << "," << y;
            }
    }
}

TEST_F(GreyKeying, TwoBitmapPassesWorkOnTheCommonArea)
{
    // A source smaller than the destination (or larger) is never read or
    // written outside: the common area is blended, the rest stays.
    const TBitmap small = Filled(2, 3, 0xFF0000FFu);
    // All four routines give the same picture here, since the small source is opaque blue: copying
    // it, blending it at full strength and setting its alpha to 255 come to the same.
    for (int routine = 0; routine < 4; ++routine) {
        SCOPED_TRACE(routine);
        TBitmap d = Filled(5, 4, 0xFFFFFFFFu);
        switch (routine) {
            case 0:
                ImageBlend(d, small, false, bbmNormal32, 255);
                break;
            case 1:
                NormalBlend(d, small, false);
                break;
            case 2:
                // The rectangle reaches beyond both bitmaps, so the limit has to come from their
                // common area and not from the rectangle.
                NormalBlendRect(d, small, false, {0, 0, 10, 10});
                break;
            case 3:
                ResetAlpha(d, small);
                break;
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(d.Pixel(x, y), x < 2 && y < 3 ? 0xFF0000FFu : 0xFFFFFFFFu) << x << "," << y;
    }
    TBitmap d = Filled(2, 2, 0xFFFFFFFFu);
    // Now the source is the larger one, and the destination sets the limit.
    ImageBlend(d, Filled(6, 6, 0xFF00FF00u), false, bbmNormal32, 255);
    EXPECT_EQ(d.Pixel(1, 1), 0xFF00FF00u);
    TBitmap empty;
    ImageBlend(d, empty, false, bbmNormal32, 255);  // cannot be mapped: nothing changes
    EXPECT_EQ(d.Pixel(1, 1), 0xFF00FF00u);
}

TEST_F(GreyKeying, ImageBlendStoppedKeepsTheRowsDone)
{
    TBitmap d = Filled(3, 40, 0xFFFFFFFFu);
    // The 21st yield comes before row 20, so rows 0..19 are blended.
    testing_support::StopTrigger stop(21);  // yields come before each row
    ImageBlend(d, Filled(3, 40, 0xFF000000u), false, bbmNormal32, 255);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(d.Pixel(2, y), y < 20 ? 0xFF000000u : 0xFFFFFFFFu) << y;
}

TEST_F(GreyKeying, CoordinatePassesGiveTheSameResultWithOneThreadAndMany)
{
    // Every routine that runs its rows in bands on the thread pool.
    const TBitmap source = NoiseBitmap(31, 70, 7), background = NoiseBitmap(31, 70, 8);
    using Pass = std::function<void(TBitmap&)>;
    // The rectangle pass starts at a fractional column and covers only part of the rows, so its
    // bands need not match those of a full picture. In the in-place entry every thread reads and
    // writes the same bitmap, so a band must not depend on rows outside it.
    const std::vector<std::pair<const char*, Pass>> passes = {
        {"ImageBlend Overlay", [&](TBitmap& d) { ImageBlend(d, source, false, bbmOverlay32, 180); }},
        {"ImageBlend Hue alpha-only", [&](TBitmap& d) { ImageBlend(d, source, true, bbmHue32, 99); }},
        {"NormalBlend", [&](TBitmap& d) { NormalBlend(d, source, false); }},
        {"NormalBlendRect",
         [&](TBitmap& d) {
             NormalBlendRect(d, source, false, {3.5f, 10, 20, 60});
         }},
        {"ResetAlpha", [&](TBitmap& d) { ResetAlpha(d, source); }},
        {"ResetAlpha in place", [&](TBitmap& d) { ResetAlpha(d, d); }},
    };
    ExpectSameWithOneThreadAndMany(background, passes);
}

}  // namespace
