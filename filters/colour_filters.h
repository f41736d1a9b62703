// Colour filters working in hue, saturation and lightness:
// - RemixColors shifts every pixel by fixed amounts in float HSL, then in RGB
//   (per-pixel core SetRemixColors, reading the six shifts of TRemixShifts);
// - ReplaceColors replaces one hue band by another with a soft edge
//   (MakeHSL builds the integer-HSL image, ChangeHSL does the replacement);
// - MixImageHSL modulates lightness by the grey levels of two maps through
//   the curves MixMapHSL and MixMapHSL2.
// None of them calls RefreshFilter (their step adapters do).
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// The shifts of RemixColors: hue, saturation and value on the 0..1 scale,
// red, green and blue on the 0..255 scale, each applied at half strength. No
// randomness is involved.
struct TRemixShifts {
    float hueShift = 0;
    float saturationShift = 0;
    float valueShift = 0;
    float redShift = 0;
    float greenShift = 0;
    float blueShift = 0;
};

// One pixel through the remix: float HSL shifted and clamped to 0..1 (the
// hue too: it is clamped, not wrapped), then each channel shifted, rounded
// and clamped. Alpha is kept.
TAlphaColor SetRemixColors(TAlphaColor c, const TRemixShifts& shifts);

// Destination first. Writes SetRemixColors of every source pixel at the same
// (x, y) of the destination; one yield and stop test per row. Only the area
// both bitmaps share is processed.
void RemixColors(TBitmap& destination, const TBitmap& source, const TRemixShifts& shifts);

// The hue replacement of ReplaceColors: pixels whose integer hue lies within
// the tolerance of oldColour's hue take newColour's hue.
struct TReplaceColorsParams {
    TAlphaColor oldColour = 0;
    TAlphaColor newColour = 0;
    double falloff = 0;         // 0..255: how fast the blend weight falls with the hue distance
    double saturationGain = 0;  // -1..1
    double lightnessGain = 0;   // -1..1
    int32_t range = 0;          // 0..128: the hue tolerance before its curve
};

// The HSL image of the source: red, green, blue = integer H, S, L, alpha 255.
// No yield, no stop. Only the area both bitmaps share is written.
void MakeHSL(const TBitmap& source, TBitmap& destination);

// The replacement pass over the HSL image (see ReplaceColors); `saved` is the
// destination as it was before. All three bitmaps have one size; with sizes
// that differ nothing is changed.
void ChangeHSL(const TBitmap& hslImage, TBitmap& destination, const TBitmap& saved, const TReplaceColorsParams& params);

// In place: pixels whose integer hue lies within the tolerance of
// oldColour's hue (range 0..128) take newColour's hue, blended with a weight
// that falls off with the hue distance; saturation and lightness scaled by
// 1 + the gains. Every other pixel is rebuilt from its integer HSL.
void ReplaceColors(TBitmap& bitmap, const TReplaceColorsParams& params);

// The lightness curve: strength 0 is the identity; values above 255 are
// folded back, and the result is never below 0.
int32_t MixMapHSL(int32_t lightness, int32_t grey, float strength);
int32_t MixMapHSL2(int32_t lightness, int32_t grey, float strength);

// In place by linear index: the lightness of each pixel goes through
// MixMapHSL with map1's grey and strength1, then MixMapHSL2 with map2's grey
// and strength2, limited to 0..255; hue, saturation and alpha are kept. Maps
// of another size than the bitmap leave it unchanged. The caller cleans the
// bitmap afterwards (CleanBitmap).
void MixImageHSL(TBitmap& bitmap, const TBitmap& map1, const TBitmap& map2, float strength1, float strength2);

}  // namespace filters
