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

// The parameters of CausticsFilter; the defaults are the caustics step's.
struct TCausticsParams {
    float scale = 30;         // pixels per noise unit (0 acts as 1)
    int32_t brightness = 20;  // light per pixel, shared among the samples
    float amount = 1;         // the focus: how far the light is bent
    float turbulence = 0;     // 0: plain 3-D noise, else its turbulence
    float dispersion = 0;     // above 0 bends blue, green and red apart
    float time = 0;           // moves the noise
    int32_t samples = 10;     // light samples per pixel
    TAlphaColor background = 0xFF799FFFu;
    bool transparent = false;  // add the light onto the picture, not onto the background
};

// In place: unless transparent, the bitmap is cleared to the background
// first; then every pixel sends `samples` light samples whose hits add
// Round(brightness / samples) (at least 1) to the pixel they land on, each
// channel limited to 255. samples below 1 add nothing; a scale of 0 acts as 1.
void CausticsFilter(TBitmap& bitmap, const TCausticsParams& params);

namespace caustics {
// The noise the light samples are displaced by: s = sin(0.1), c = cos(0.1).
struct TCausticsNoise {
    float s, c, time, turbulence;
    float evaluate(float x, float y) const;
};
}  // namespace caustics

}  // namespace filters
