// A material generator that draws instead of transforming the picture:
// brushed metal, rows of coloured noise smeared sideways by a wrapping box
// blur, with a sideways shine.
//
// It draws from Rnd in raster order (one or three draws per pixel). Rows are
// computed on several threads, each starting from Rnd's state jumped ahead
// exactly by the draws of the rows before it, so the picture and the state Rnd
// is left in are those of a one-thread pass.
#pragma once

#include <cstdint>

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

}  // namespace filters
