// Glints: every pixel bright enough emits eight rays (east, west, south,
// north and the diagonals) whose colours run along a four-colour ramp,
// scaled by an amount and added onto the destination, each channel
// saturating at 255.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// The ramp's pixel at linear index Round(2 x width + x x 256) of the data
// mapped in pixel::RampData (column Round(x x 256) of the third row of the
// 256-wide ramp; no clamping, alpha as stored). Raises std::logic_error when
// the ramp is not mapped and std::out_of_range when the index falls outside it.
TAlphaColor colormap_getColor(float x);

// The parameters of GlintFilter; the defaults are the glint step's but for
// the length, which the step takes from the picture's size.
struct TGlintParams {
    float threshold = 0.95f;  // 0..1: the bright pixels' rounded mean channel is above threshold x 255
    int32_t length = 0;       // ray length in pixels; the diagonals Round(length / 1.414)
    float blur = 0;           // radius of the blur of the bright-pixel mask (0: none)
    float amount = 0.1f;      // 0..1: strength of the ray colours
    // The ray colours run begin -> middle1 -> middle2 -> end.
    TAlphaColor begin = 0xFFFFFF00u, middle1 = 0xFFFF8040u, middle2 = 0xFF00FFFFu, end = 0xFF0000FFu;
};

// Adds the glints of `source` onto `destination` (same size, already holding
// the picture). The ray colours are painted into Ramp through GenColorMap.
// Calls RefreshFilter first; yields once per row in both of its passes, and a
// stop keeps the rays of the bright pixels already processed. Draws nothing
// when the ramp cannot be mapped, when the destination has another size or
// when length is not above 0.
void GlintFilter(TBitmap& source, TBitmap& destination, const TGlintParams& params);

}  // namespace filters
