// Whole-bitmap colour operations of the pixel toolbox: intensity and grey
// conversion, the grey picture of an alpha channel, colour inversion through
// the "Invert" filter, two colour keyers, making a bitmap opaque, and
// compositing one bitmap over another in a blend mode with an opacity.
//
// Linear passes (ColorToGrayscale, CromaKey, ChromaKey) walk by linear pixel
// index and yield after the first pixel of each row; coordinate passes
// (ResetAlpha, NormalBlend, NormalBlendRect, ImageBlend) yield before each
// row. A stop keeps what is done. Passes over two bitmaps work on the area
// the two have in common.
#pragma once

#include <cstdint>
#include <memory>

#include "pixel/blend_modes.h"
#include "pixel/pixel_core.h"
#include "platform/draw/canvas.h"
#include "platform/gpu/gpu_filters.h"

namespace pixel {

using platform::TBitmapPtr;

using platform::TRectF;

// (77 x red + 151 x green + 28 x blue) shr 8: 0..255, white gives 255.
constexpr int32_t Intensity(TAlphaColor c)
{
    return (77 * RedComponent(c) + 151 * GreenComponent(c) + 28 * BlueComponent(c)) >> 8;
}
// That alpha, and the intensity in red, green and blue.
constexpr TAlphaColor Gray32(uint8_t intensity, uint8_t alpha)
{
    return (static_cast<uint32_t>(alpha) << 24) | static_cast<uint32_t>(intensity) * 0x010101u;
}
// An integer clamped to 0..255 (the toolbox's name for clamp).
constexpr int32_t Set255(int32_t v) { return clamp(v); }

// In place: each pixel becomes Gray32(Intensity(pixel), its alpha).
void ColorToGrayscale(TBitmap& bitmap);
void GrayScale(TBitmap& bitmap);

// The destination takes the source's width and height.
void CheckParams(TBitmap& destination, const TBitmap& source);

// Destination := opaque grey picture of the source's alpha (red = green =
// blue = the source's alpha, alpha 255). Never yields. Destination and
// source may be one bitmap.
void AlphaToGrayscale(TBitmap& destination, const TBitmap& source);

// The filter object of the last InvertRGB call.
namespace inversion {
extern platform::TFilterPtr Filter;
}

// The variable is made to designate a new bitmap holding the colour negative
// (alpha kept). The bitmap it designated before is left as it was. A null
// variable is left null.
void InvertRGB(TBitmapPtr& bitmap);
void Negative(TBitmapPtr& bitmap);

// In place: pixels within the tolerance of the key (per channel, strictly
// inside t = Round(tolerance x 250) as a byte) get alpha 0, others 255;
// colours are kept.
void CromaKey(TBitmap& bitmap, TAlphaColor key, float tolerance);

// In place: the bitmap becomes a matte, opaque black where a pixel matches
// the key (by channel distance, by hue, or by saturation and lightness when
// a positive target is given), opaque white elsewhere.
void ChromaKey(TBitmap& bitmap, TAlphaColor key, float tolerance, bool hueTest, int32_t targetLightness,
               int32_t targetSaturation);

// Destination pixel := source pixel with alpha 255. May be one bitmap.
void ResetAlpha(TBitmap& destination, const TBitmap& source);

// The source composited over the destination in normal mode at full
// opacity; with alphaOnly only the source's shape (black with its alpha).
void NormalBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly);
// As NormalBlend, for pixels with Left <= x <= Right and Top <= y <= Bottom
// (all four edges included).
void NormalBlendRect(TBitmap& destination, const TBitmap& source, bool alphaOnly, const TRectF& rect);
// The source composited over the destination in `mode` with `opacity`
// (its low 8 bits; 0 and modes above 36 leave the destination unchanged).
void ImageBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly, TBlendMode32 mode, int32_t opacity);
// The same with the mode as a number (a list index of BlendModeList).
void ImageBlend(TBitmap& destination, const TBitmap& source, bool alphaOnly, int32_t mode, int32_t opacity);

}  // namespace pixel
