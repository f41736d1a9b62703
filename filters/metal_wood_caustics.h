// Three material generators that draw instead of transforming the picture:
// brushed metal (rows of coloured noise smeared sideways by a wrapping box
// blur, with a sideways shine), wood (rings and fibres of gradient noise,
// grey or through the colour ramp) and caustics (light samples displaced by
// 3-D noise and scattered onto the picture).
//
// All three draw from Rnd in raster order (metal one or three draws per
// pixel, wood one per row at exactly 90 and 270 degrees, caustics two per
// sample per pixel). Rows are computed on several threads, each starting from
// Rnd's state jumped ahead exactly by the draws of the rows before it, so the
// picture and the state Rnd is left in are those of a one-thread pass.
#pragma once

#include <cstdint>
#include <string>

#include "filters/random_stream.h"
#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// The destination receives the texture; its size governs the pass. The
// source (the step's picture, of the destination's size) is neither read nor
// written: the unblurred noise rows live in a temporary row of the call's
// own. A radius below 1 blurs with radius 1; the output is always opaque.
void BrushedMetalFilter(const TBitmap& source, TBitmap& destination, int32_t radius, float amount, TAlphaColor colour,
                        float shine, bool monochrome);

namespace metal {
// One channel of a noise pixel: v + Trunc(255 x (2R - 1) x amount) for a
// fresh draw R, limited to 0..255.
int32_t frandom(TRandomStream& rnd, int32_t v, float amount);
// The horizontal box blur of one row of W noise pixels (channel arrays),
// width 2 x radius + 1, the row wrapping round, as a running sum: each output
// pixel is opaque with the window's channel sums div the width.
void blur(const int32_t* red, const int32_t* green, const int32_t* blue, int W, int32_t radius, TAlphaColor* row);
}  // namespace metal

// In place, by (x, y). angle in radians; a scale of 0 acts as 1. The ramp is
// read from gradientText (StringToGradient, no editor); with monochrome the
// wood is grey. transparent keeps each pixel's alpha, else the pixel becomes
// opaque.
void WoodFilter(TBitmap& bitmap, float scale, float stretch, float angle, float rings, float turbulence, float fibres,
                float gain, bool monochrome, bool transparent, const std::string& gradientText);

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
