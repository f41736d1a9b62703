// Stamp and noise texture. StampFilter turns a picture into a two-colour
// rubber-stamp print: a Gaussian blur, then each pixel's brightness mapped
// through a smooth threshold band to a mix of a lower and an upper colour.
// TextureFilter overwrites a picture with opaque grey rotated, stretched
// gradient noise or turbulence. Both call RefreshFilter first, walk the
// pixels by linear index (the step adapter calls CleanBitmap afterwards),
// yield once per row and stop at once when FlagEnd is set.
#pragma once

#include "pixel/pixel_core.h"
#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;
using platform::TBitmapPtr;

// Replaces the caller's bitmap with its blur (GaussianBlur with the alpha
// blurred too) mapped to lowColour .. highColour by the brightness
// R + G + B against the band 765 x (threshold -+ softness / 2). Each pixel
// keeps its alpha after the blur. A null variable is left null.
void StampFilter(TBitmapPtr& bitmap, float radius, float threshold, float softness, TAlphaColor lowColour,
                 TAlphaColor highColour);

// In place: every pixel becomes opaque grey from noise2 (turbulence exactly 0)
// or the noise library's turbulence2 (turbulence as its octave bound) at the
// rotated, scaled, stretched position, shaped by fgain and fbias and scaled by
// amount. A scale of 0 acts as 1.
void TextureFilter(TBitmap& bitmap, float scale, float stretch, float angle, float amount, float turbulence, float gain,
                   float bias);

}  // namespace filters
