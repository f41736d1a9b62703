// A material generator that draws instead of transforming the picture:
// wood, rings and fibres of gradient noise, grey or through the colour ramp.
//
// It draws from Rnd in raster order (one draw per row at exactly 90 and 270
// degrees). Rows are computed on several threads, each starting from Rnd's
// state jumped ahead exactly by the draws of the rows before it, so the
// picture and the state Rnd is left in are those of a one-thread pass.
#pragma once

#include <string>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// In place, by (x, y). angle in radians; a scale of 0 acts as 1. The ramp is
// read from gradientText (StringToGradient, no editor); with monochrome the
// wood is grey. transparent keeps each pixel's alpha, else the pixel becomes
// opaque.
void WoodFilter(TBitmap& bitmap, float scale, float stretch, float angle, float rings, float turbulence, float fibres,
                float gain, bool monochrome, bool transparent, const std::string& gradientText);

}  // namespace filters
