// A material generator that draws instead of transforming the picture:
// caustics, light samples displaced by 3-D noise and scattered onto the
// picture.
//
// It draws from Rnd in raster order (two draws per sample per pixel). Rows are
// computed on several threads, each starting from Rnd's state jumped ahead
// exactly by the draws of the rows before it, so the picture and the state Rnd
// is left in are those of a one-thread pass.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// In place: unless transparent, the bitmap is cleared to the background
// first; then every pixel sends `samples` light samples whose hits add
// Round(brightness / samples) (at least 1) to the pixel they land on, each
// channel limited to 255. The angle has no effect. samples below 1 add
// nothing; a scale of 0 acts as 1.
void CausticsFilter(TBitmap& bitmap, float scale, float angle, int32_t brightness, float amount, float turbulence,
                    float dispersion, float time, int32_t samples, TAlphaColor background, bool transparent);

namespace caustics {
// The noise the light samples are displaced by: s = sin(0.1), c = cos(0.1).
struct TCausticsNoise {
    float s, c, time, turbulence;
    float evaluate(float x, float y) const;
};
}  // namespace caustics

}  // namespace filters
