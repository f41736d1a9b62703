#include "filters/colour_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pixel/blend_modes.h"
#include "pixel/hsl.h"
#include "pixel/pixel_core.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"

namespace {

using namespace filters;
using testing_support::Filled;
using testing_support::NoiseBitmap;
using testing_support::SamePixels;

class ColourFilters : public testing_support::FreshServices {};

// The float HSL round trip with shifts, written out step by step.
TAlphaColor Remixed(TAlphaColor c, float dh, float ds, float dl, float dr)
{
    float h, s, l;
    pixel::RGBtoHSL(c, h, s, l);
    auto limit = [](double v) { return static_cast<float>(v < 0 ? 0 : (v > 1 ? 1 : v)); };
    const TAlphaColor rgb = pixel::HSLtoRGB(limit(h + dh * 0.5), limit(s + ds * 0.5), limit(l + dl * 0.5));
    const int64_t red = platform::Round(pixel::RedComponent(rgb) + 0.5 * dr);
    return pixel::Color32(pixel::clamp(static_cast<int32_t>(red)), pixel::GreenComponent(rgb),
                          pixel::BlueComponent(rgb), pixel::AlphaComponent(c));
}

TEST_F(ColourFilters, RemixColorsShiftsInFloatHslThenRgbKeepingAlpha)
{
    const TBitmap source = NoiseBitmap(7, 5, 11);
    struct Case {
        float dh, ds, dl, dr;
    } cases[] = {{0, 0, 0, 0}, {0.4f, -0.3f, 0.2f, 0}, {-1, 1, -1, 255}, {0, 0, 0, -255}};
    for (const Case& c : cases) {
        TBitmap destination = Filled(7, 5, 0);
        RemixColors(destination, source,
                    {.hueShift = c.dh, .saturationShift = c.ds, .valueShift = c.dl, .redShift = c.dr});
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(destination.Pixel(x, y), Remixed(source.Pixel(x, y), c.dh, c.ds, c.dl, c.dr))
                    << c.dh << " at " << x << "," << y;
    }
}

TEST_F(ColourFilters, RemixHueIsClampedNotWrapped)
{
    // Hue 0.8 pushed by 1 x 0.5 stays at 1 (red), it does not become 0.3.
    const TAlphaColor c = pixel::SetAlpha(pixel::HSLtoRGB(0.8f, 1.0f, 0.5f), 77);
    const TAlphaColor out = SetRemixColors(c, {.hueShift = 1});
    float h, s, l;
    pixel::RGBtoHSL(c, h, s, l);
    EXPECT_EQ(out, pixel::SetAlpha(pixel::HSLtoRGB(1.0f, s, l), 77));
    EXPECT_NE(out, pixel::SetAlpha(pixel::HSLtoRGB(0.3f, s, l), 77));
}

// An HSL image whose pixel x has hue x (0..254), saturation 200, lightness 100.
TBitmap HueRamp()
{
    TBitmap hsl(255, 1);
    for (int x = 0; x < 255; ++x) hsl.SetPixel(x, 0, pixel::Color32(x, 200, 100, 255));
    return hsl;
}

TEST_F(ColourFilters, ChangeHslMatchesHuesWithinTheToleranceOfTheRange)
{
    const TAlphaColor red = 0xFFFF0000u, blue = 0xFF0000FFu;  // hues 0 and 170
    // range -> tolerance: 13 -> 7, 32 -> 23, 0 and 1 -> 0 (no match at all).
    const std::pair<int, int> ranges[] = {{13, 7}, {32, 23}, {0, 0}, {1, 0}};
    for (const auto& [range, tolerance] : ranges) {
        const TBitmap hsl = HueRamp();
        TBitmap destination = Filled(255, 1, 0xFF123456u);
        const TBitmap saved = destination;
        ChangeHSL(hsl, destination, saved, {.oldColour = red, .newColour = blue, .range = range});
        for (int h = 0; h < 255; ++h) {
            const bool matched = h < tolerance || 255 - h < tolerance;
            const TAlphaColor expected = pixel::SetAlpha(pixel::HSLtoRGB2(matched ? 170 : h, 200, 100), 255);
            ASSERT_EQ(destination.Pixel(h, 0), expected) << "range " << range << " hue " << h;
        }
    }
}

TEST_F(ColourFilters, ChangeHslFalloffWeighsByHueDistance)
{
    // Falloff 255: factor 255 / log2(255) rounds to 32, so the weight is
    // 255 - 32 d: full at distance 0, nothing from distance 8 on (the saved
    // pixel shows through). Range 128 matches every hue.
    const TBitmap hsl = HueRamp();
    TBitmap destination = Filled(255, 1, 0xFF808080u);
    const TBitmap saved = Filled(255, 1, 0xFF204060u);
    ChangeHSL(hsl, destination, saved,
              {.oldColour = 0xFFFF0000u, .newColour = 0xFF0000FFu, .falloff = 255, .range = 128});
    EXPECT_EQ(destination.Pixel(0, 0), pixel::SetAlpha(pixel::HSLtoRGB2(170, 200, 100), 255));
    for (int d : {8, 20, 127}) EXPECT_EQ(destination.Pixel(d, 0), 0xFF204060u) << d;
    for (int d : {1, 4, 7}) {
        const TAlphaColor c = pixel::SetAlpha(pixel::HSLtoRGB2(170, 200, 100), 255 - 32 * d);
        EXPECT_EQ(destination.Pixel(d, 0),
                  pixel::SetAlpha(pixel::ARGBBlendByMode(c, 0xFF204060u, 255u, pixel::bbmNormal32), 255))
            << d;
    }
}

TEST_F(ColourFilters, ChangeHslRoundsAFactorJustBelowAHalfDown)
{
    // The largest falloff whose factor falloff / log2(falloff) stays below
    // 3.5: held in double the factor rounds to 3 (weight 255 - 3 d); a
    // single-precision factor would become 3.5 and round to 4.
    double low = 4, high = 64;
    for (int k = 0; k < 200; ++k) {
        const double mid = (low + high) / 2;
        (mid / std::log2(mid) < 3.5 ? low : high) = mid;
    }
    ASSERT_LT(low / std::log2(low), 3.5);
    const TBitmap hsl = HueRamp();
    TBitmap destination = Filled(255, 1, 0xFF808080u);
    const TBitmap saved = Filled(255, 1, 0xFF204060u);
    ChangeHSL(hsl, destination, saved,
              {.oldColour = 0xFFFF0000u, .newColour = 0xFF0000FFu, .falloff = low, .range = 128});
    for (int d : {1, 5, 20}) {
        const TAlphaColor c = pixel::SetAlpha(pixel::HSLtoRGB2(170, 200, 100), 255 - 3 * d);
        EXPECT_EQ(destination.Pixel(d, 0),
                  pixel::SetAlpha(pixel::ARGBBlendByMode(c, 0xFF204060u, 255u, pixel::bbmNormal32), 255))
            << d;
    }
}

TEST_F(ColourFilters, ReplaceColorsScalesSaturationAndLightnessAndRespectsAlpha)
{
    TBitmap b(3, 1);
    b.SetPixel(0, 0, 0xFFFF0000u);  // red: matched
    b.SetPixel(1, 0, 0x00FF0000u);  // red with alpha 0: no coverage, keeps its colour
    b.SetPixel(2, 0, 0xFF00FF00u);  // green: not matched, rebuilt from integer HSL
    ReplaceColors(b, {.oldColour = 0xFFFF0000u,
                      .newColour = 0xFF0000FFu,
                      .saturationGain = -0.5,
                      .lightnessGain = 0.5,
                      .range = 13});
    int32_t h, s, l;
    pixel::RGBtoHSL2(0xFFFF0000u, h, s, l);  // (0, 255, 127)
    const int32_t s2 = s + static_cast<int32_t>(platform::Round(s * -0.5));
    const int32_t l2 = l + static_cast<int32_t>(platform::Round(l * 0.5));
    EXPECT_EQ(b.Pixel(0, 0), pixel::SetAlpha(pixel::HSLtoRGB2(170, s2, l2), 255));
    EXPECT_EQ(b.Pixel(1, 0), 0x00FF0000u);
    pixel::RGBtoHSL2(0xFF00FF00u, h, s, l);
    EXPECT_EQ(b.Pixel(2, 0), pixel::SetAlpha(pixel::HSLtoRGB2(h, s, l), 255));
}

TEST_F(ColourFilters, ChangeHslWithBitmapsOfOtherSizesChangesNothing)
{
    const TBitmap hsl = HueRamp();
    TBitmap destination = Filled(10, 1, 0xFF123456u);
    const TBitmap saved = destination;
    ChangeHSL(hsl, destination, saved, {.oldColour = 0xFFFF0000u, .newColour = 0xFF0000FFu, .range = 128});
    EXPECT_TRUE(SamePixels(destination, saved));
}

TEST_F(ColourFilters, MixMapCurves)
{
    // Published points: strength 1, lightness 100, black and white maps.
    EXPECT_EQ(MixMapHSL(100, 0, 1.0f), 76);
    EXPECT_EQ(MixMapHSL2(100, 255, 1.0f), 76);
    // Strength 0 is the identity.
    for (int l = 0; l < 256; l += 17)
        for (int g : {0, 128, 255}) EXPECT_EQ(MixMapHSL(l, g, 0.0f), l) << l << " " << g;
    // Lightness 254 and 255 on a black map fold from 511 and 512: 0, never -1 or -2.
    EXPECT_EQ(MixMapHSL(254, 0, 1.0f), 0);
    EXPECT_EQ(MixMapHSL2(255, 0, 1.0f), 0);
    EXPECT_EQ(MixMapHSL(200, 0, 1.0f), 255 - (484 - 255));
}

TEST_F(ColourFilters, MixImageHslModulatesLightnessOnly)
{
    const TBitmap source = NoiseBitmap(6, 4, 5);
    {  // both strengths 0: each pixel rebuilt from its integer HSL
        TBitmap b = source;
        MixImageHSL(b, Filled(6, 4, 0xFF000000u), Filled(6, 4, 0xFFFFFFFFu), 0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                int32_t h, s, l;
                pixel::RGBtoHSL2(source.Pixel(x, y), h, s, l);
                ASSERT_EQ(b.Pixel(x, y), pixel::SetAlpha(pixel::HSLtoRGB2(h, s, l), source.Pixel(x, y) >> 24));
            }
    }
    {  // white under a black map at full strength: the curve's -2 stops at 0 (black), alpha kept
        TBitmap b = Filled(2, 2, 0x80FFFFFFu);
        MixImageHSL(b, Filled(2, 2, 0xFF000000u), Filled(2, 2, 0xFF000000u), 1.0f, 0.0f);
        EXPECT_EQ(b.Pixel(1, 1), 0x80000000u);
    }
    {  // maps of another size: unchanged
        TBitmap b = source;
        MixImageHSL(b, Filled(5, 4, 0xFF000000u), Filled(6, 4, 0xFF000000u), 1.0f, 1.0f);
        EXPECT_TRUE(SamePixels(b, source));
        MixImageHSL(b, Filled(6, 4, 0xFF000000u), Filled(6, 3, 0xFF000000u), 1.0f, 1.0f);
        EXPECT_TRUE(SamePixels(b, source));
    }
}

TEST_F(ColourFilters, MakeHslWritesTheIntegerHslImage)
{
    const TBitmap source = NoiseBitmap(5, 3, 9);
    TBitmap hsl = Filled(5, 3, 0);
    MakeHSL(source, hsl);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            int32_t h, s, l;
            pixel::RGBtoHSL2(source.Pixel(x, y), h, s, l);
            ASSERT_EQ(hsl.Pixel(x, y), pixel::Color32(h, s, l, 255));
        }
}

}  // namespace
