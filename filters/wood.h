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

// The parameters of WoodFilter; the defaults are the wood step's.
struct TWoodParams {
    float scale = 210;                                            // pixels per noise unit (0 acts as 1)
    float stretch = 0.1f;                                         // factor on the second noise coordinate
    float angle = static_cast<float>(90 * 0.017453292519943295);  // radians
    float rings = 0.5f;
    float turbulence = 0.5f;
    float fibres = 0.2f;
    float gain = 0.8f;         // where the rings' smooth step starts
    bool monochrome = false;   // grey instead of the ramp's colours
    bool transparent = false;  // keep each pixel's alpha, else opaque
    std::string gradientText;  // the ramp (StringToGradient, no editor)
};

// In place, by (x, y). At exactly 90 or 270 degrees every row draws its
// fibre frequency from Rnd.
void WoodFilter(TBitmap& bitmap, const TWoodParams& params);

}  // namespace filters
