// Two edge-preserving smoothing filters: the vector median of each pixel's
// 3 x 3 neighbourhood, and Kuwahara smoothing, which gives each pixel the
// mean colour of the most uniform (in brightness) of its four corner squares.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// Index 0..8 of the vector median: the candidate whose summed channel
// distance to all nine is smallest, the lowest index on ties.
int rgbMedian(const std::array<int32_t, 9>& red, const std::array<int32_t, 9>& green,
              const std::array<int32_t, 9>& blue);

// Each destination pixel becomes the full colour (alpha included) of the
// vector median of the source's 3 x 3 neighbourhood in raster order; places
// outside the picture are opaque black fillers after the real pixels (so the
// corners of a uniform picture turn black). Does not call RefreshFilter;
// yields once per row. With one bitmap as both source and destination the
// neighbourhoods are read from the picture as it was before the call. A
// destination of another size is left unchanged.
void MedianFilter(TBitmap& source, TBitmap& destination);

// Each destination pixel takes the source pixel's alpha and the rounded mean
// red, green and blue of whichever of its four (radius + 1)-square corner
// quadrants (upper left, upper right, lower right, lower left; clipped to the
// picture) has the smallest brightness range, the earlier on ties. When no
// quadrant's range is below 1 the pixel keeps the colour chosen for the pixel
// before it in raster order; the very first pixel of the pass then takes its
// upper-left quadrant's mean. Calls RefreshFilter first; yields once per row.
// With one bitmap as both source and destination the quadrants see the
// pixels already written above and to the left, as the pass writes them.
void KuwaharaFilter(TBitmap& source, TBitmap& destination, uint8_t radius);

}  // namespace filters
