/*
 * Shifts, replaces and remaps colours by taking each pixel to hue, saturation and lightness,
 * changing it there and converting back. RemixColors works pixel by pixel in floats, while
 * ReplaceColors goes through an intermediate bitmap that MakeHSL fills and ChangeHSL reads.
 * MixImageHSL bends lightness by two grey maps, one after the other. RemixColors, ChangeHSL and
 * MixImageHSL write through the mapping in pixel::DstData; MakeHSL keeps its own local one. The
 * bitmap passes return before writing a pixel when a mapping fails.
 */
#include "filters/colour_filters.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "filters/filter_pass.h"
#include "pixel/blend_modes.h"
#include "pixel/hsl.h"
#include "pixel/pixel_core.h"

namespace filters {

using pixel::AlphaComponent;
using pixel::BlueComponent;
using pixel::clamp;
using pixel::Color32;
using pixel::GreenComponent;
using pixel::RedComponent;
using pixel::ScopedMap;
using pixel::SetAlpha;
using platform::Round;
using platform::Single;
using platform::TBitmapData;

namespace {

bool SameSize(const TBitmap& a, const TBitmap& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

// The jitter counts half: a jitter of 10 moves channel 100 to 105. The clamp comes after rounding.
int32_t ShiftedChannel(int32_t channel, float jitter)
{
    return clamp(static_cast<int32_t>(Round(channel + 0.5 * static_cast<double>(jitter))));
}

// The lightness curve shared by MixMapHSL and MixMapHSL2.
int32_t LightnessCurve(int32_t l, int32_t g, float x)
{
    // Mid grey is neutral: g = 128 gives 64 at any x. At x = 1, g = 0 gives 192 and g = 255 gives
    // -63, so a light map can turn the added term negative.
    const int64_t c1 = Round(64.0 + (64.0 - g / 2.0) * x * 2.0);
    // Damps the added term in dark pixels, so that black is lifted less: k is 0.1 at l = 0 and 0.6
    // at l = 16.
    const float k = l > 32 ? 1.0f : Single(l / 32.0 + 0.1);
    // With x = 0 this is l itself, so strength 0 leaves lightness unchanged. With l = 100, g = 128
    // and x = 1 it is 50 + 128 = 178.
    int64_t c = Round(l / (1.0 + x) + (static_cast<double>(c1) * x / 0.5) * k);
    c = std::llabs(c);
    // Values past white fold back instead of saturating: 300 becomes 210.
    if (c > 255) c = 255 - std::llabs(c - 255);
    // A fold from 511 or more would go below 0: lightness stops at 0.
    return c < 0 ? 0 : static_cast<int32_t>(c);
}

// Dividing by 3.0 keeps the fraction for Round: channels 10, 10, 12 give 11, where integer
// division would give 10. Alpha is ignored.
int32_t MapGrey(TAlphaColor c)
{
    return static_cast<int32_t>(Round((RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3.0));
}

}  // namespace

TAlphaColor SetRemixColors(TAlphaColor c, const TRemixShifts& shifts)
{
    const int32_t a = AlphaComponent(c);
    float h, s, l;
    pixel::RGBtoHSL(c, h, s, l);
    // Shifts are halved here too, on a 0..1 scale. Hue is clamped below and does not wrap: 0.9
    // with a shift of 0.4 ends at 1.0.
    h = Single(h + static_cast<double>(shifts.hueShift) * 0.5);
    s = Single(s + static_cast<double>(shifts.saturationShift) * 0.5);
    l = Single(l + static_cast<double>(shifts.valueShift) * 0.5);
    h = pixel::clamps(h, 0.0f, 1.0f);
    s = pixel::clamps(s, 0.0f, 1.0f);
    l = pixel::clamps(l, 0.0f, 1.0f);
    const TAlphaColor rgb = pixel::HSLtoRGB(h, s, l);
    // The channel shifts act on the result of the HSL shifts, so the order matters. Alpha comes
    // from the input unchanged.
    return Color32(ShiftedChannel(RedComponent(rgb), shifts.redShift),
                   ShiftedChannel(GreenComponent(rgb), shifts.greenShift),
                   ShiftedChannel(BlueComponent(rgb), shifts.blueShift), a);
}

void RemixColors(TBitmap& destination, const TBitmap& source, const TRemixShifts& shifts)
{
    TBitmapData sourceData;
    ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;
    // Bitmaps of different sizes are processed only over their common width and height.
    const int width = std::min(source.Width(), destination.Width());
    const int height = std::min(source.Height(), destination.Height());
    // Pixels are independent unless both names designate one bitmap, where
    // the rows are still independent (each pixel reads only itself).
    pass::Rows(height, true, [&](int y) {
        const TAlphaColor* in = sourceData.GetScanline(y);
        TAlphaColor* out = pixel::DstData.GetScanline(y);
        for (int x = 0; x < width; ++x) out[x] = SetRemixColors(in[x], shifts);
    });
}

void MakeHSL(const TBitmap& source, TBitmap& destination)
{
    if (source.IsEmpty()) return;
    TBitmapData sourceData, destinationData;
    ScopedMap sourceMap(const_cast<TBitmap&>(source), sourceData);  // read only
    if (!sourceMap) return;
    ScopedMap destinationMap(destination, destinationData);
    if (!destinationMap) return;
    const int width = std::min(source.Width(), destination.Width());
    const int height = std::min(source.Height(), destination.Height());
    platform::ParallelFor(0, height, [&](int y) {
        const TAlphaColor* in = sourceData.GetScanline(y);
        TAlphaColor* out = destinationData.GetScanline(y);
        for (int x = 0; x < width; ++x) {
            int32_t h, s, l;
            pixel::RGBtoHSL2(in[x], h, s, l);
            // The red, green and blue bytes carry hue, saturation and lightness, the layout
            // ChangeHSL unpacks. Source alpha is lost here, so ChangeHSL takes alpha from its
            // destination.
            out[x] = Color32(clamp(h), clamp(s), clamp(l), 255);
        }
    });
}

void ChangeHSL(const TBitmap& hslImage, TBitmap& destination, const TBitmap& saved, const TReplaceColorsParams& params)
{
    const double falloff = params.falloff, saturationGain = params.saturationGain;
    const double lightnessGain = params.lightnessGain;
    const int32_t range = params.range;
    if (hslImage.IsEmpty()) return;
    if (!SameSize(hslImage, destination) || !SameSize(hslImage, saved)) return;
    int32_t oldHue, newHue, unusedS, unusedL;
    pixel::RGBtoHSL2(params.oldColour, oldHue, unusedS, unusedL);
    pixel::RGBtoHSL2(params.newColour, newHue, unusedS, unusedL);
    double factor = falloff;
    // Flattens large falloffs: 8 becomes 8 / 3, rounded to 3 below. The guard also keeps 1, whose
    // logarithm is 0, out of the division.
    if (falloff >= 2.0) factor = falloff / std::log2(falloff);
    const double t = range == 0 ? 1.0 : range;
    // Narrows small ranges more than large ones: 50 gives 40. A range of 0 or 1 gives tolerance 0,
    // and then no pixel matches.
    const int64_t tolerance = Round(t * std::log(t) / std::log(127.5));
    const int64_t roundedFactor = Round(factor);

    TBitmapData hslData, savedData;
    ScopedMap hslMap(const_cast<TBitmap&>(hslImage), hslData);  // read only
    if (!hslMap) return;
    ScopedMap destinationMap(destination, pixel::DstData);
    if (!destinationMap) return;
    ScopedMap savedMap(const_cast<TBitmap&>(saved), savedData);  // read only
    if (!savedMap) return;
    const int width = hslImage.Width();
    pass::Rows(hslImage.Height(), true, [&](int y) {
        const TAlphaColor* hslRow = hslData.GetScanline(y);
        const TAlphaColor* savedRow = savedData.GetScanline(y);
        TAlphaColor* out = pixel::DstData.GetScanline(y);
        for (int x = 0; x < width; ++x) {
            int32_t h = RedComponent(hslRow[x]), s = GreenComponent(hslRow[x]), l = BlueComponent(hslRow[x]);
            // Must be read before out[x] is overwritten, as both branches put it back.
            const int32_t a = AlphaComponent(out[x]);
            const int64_t w = std::abs(h - oldHue);
            // Hue is a circle of 255 steps, so the distance is tested both ways round: hues 250
            // and 3 are 247 apart one way and 8 the other.
            if (w < tolerance || 255 - w < tolerance) {
                const int64_t d = std::min<int64_t>(w, 255 - w);
                // Full weight at the old hue, falling by roundedFactor per hue step: distance 8
                // with factor 3 gives 231.
                const int64_t weight = std::clamp<int64_t>(255 - roundedFactor * d, 0, 255);
                h = newHue;
                s = static_cast<int32_t>(s + Round(s * saturationGain));
                l = static_cast<int32_t>(l + Round(l * lightnessGain));
                // The weight travels as the replacement's alpha into the blend with the saved
                // pixel.
                TAlphaColor c = SetAlpha(pixel::HSLtoRGB2(clamp(h), clamp(s), clamp(l)), static_cast<int32_t>(weight));
                c = pixel::ARGBBlendByMode(c, savedRow[x], static_cast<TAlphaColor>(a), pixel::bbmNormal32);
                out[x] = SetAlpha(c, a);
            } else {
                // Other pixels are rebuilt from the HSL image, not copied from saved.
                out[x] = SetAlpha(pixel::HSLtoRGB2(h, s, l), a);
            }
        }
    });
}

void ReplaceColors(TBitmap& bitmap, const TReplaceColorsParams& params)
{
    // Taken before ChangeHSL overwrites bitmap, which it blends against. Starting hsl from bitmap
    // gives it the equal size ChangeHSL insists on.
    const TBitmap saved = bitmap;
    TBitmap hsl = bitmap;
    MakeHSL(bitmap, hsl);
    ChangeHSL(hsl, bitmap, saved, params);
}

int32_t MixMapHSL(int32_t lightness, int32_t grey, float strength) { return LightnessCurve(lightness, grey, strength); }
int32_t MixMapHSL2(int32_t lightness, int32_t grey, float strength)
{
    return LightnessCurve(lightness, grey, strength);
}

void MixImageHSL(TBitmap& bitmap, const TBitmap& map1, const TBitmap& map2, float strength1, float strength2)
{
    if (!SameSize(bitmap, map1) || !SameSize(bitmap, map2)) return;
    TBitmapData map1Data, map2Data;
    ScopedMap bitmapMap(bitmap, pixel::DstData);
    if (!bitmapMap) return;
    ScopedMap map1Map(const_cast<TBitmap&>(map1), map1Data);  // read only
    if (!map1Map) return;
    ScopedMap map2Map(const_cast<TBitmap&>(map2), map2Data);  // read only
    if (!map2Map) return;
    // Declared outside the row pass because grey1 and grey2 may point into them.
    std::vector<TAlphaColor> copy1, copy2;
    const TAlphaColor* grey1 = pass::LinearPixels(map1, map1Data, copy1);
    const TAlphaColor* grey2 = pass::LinearPixels(map2, map2Data, copy2);
    const int width = bitmap.Width();
    pass::Rows(bitmap.Height(), true, [&](int y) {
        // One index serves both maps because SameSize has held them to the bitmap's width and
        // height.
        const int64_t base = static_cast<int64_t>(y) * width;
        pass::WithLinearRow(bitmap, pixel::DstData, y, [&](TAlphaColor* row) {
            for (int x = 0; x < width; ++x) {
                const TAlphaColor p = row[x];
                int32_t h, s, l;
                pixel::RGBtoHSL2(p, h, s, l);
                l = MixMapHSL(l, MapGrey(grey1[base + x]), strength1);
                // Starts from the lightness the first map produced, so swapping the maps can
                // change the picture.
                l = MixMapHSL2(l, MapGrey(grey2[base + x]), strength2);
                if (l > 255) l = 255;
                row[x] = SetAlpha(pixel::HSLtoRGB2(h, s, l), AlphaComponent(p));
            }
        });
    });
}

}  // namespace filters
