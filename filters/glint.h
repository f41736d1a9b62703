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

// Adds the glints of `source` onto `destination` (same size, already holding
// the picture). threshold 0..1 picks the bright pixels (their rounded mean
// channel above threshold x 255), `length` is the ray length in pixels (the
// diagonals Round(length / 1.414)), `blur` the radius of the blur applied to
// the bright-pixel mask (0: none), `amount` 0..1 the strength of the ray
// colours, which run begin -> middle1 -> middle2 -> end (painted into Ramp
// through GenColorMap). Calls RefreshFilter first; yields once per row in both
// of its passes, and a stop keeps the rays of the bright pixels already
// processed. Draws nothing when the ramp cannot be mapped, when the
// destination has another size or when length is not above 0.
void GlintFilter(TBitmap& source, TBitmap& destination, float threshold, int32_t length, float blur, float amount,
                 TAlphaColor begin, TAlphaColor middle1, TAlphaColor middle2, TAlphaColor end);

}  // namespace filters
