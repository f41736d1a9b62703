// Layered value noise: eight layers of Rnd values at halving resolutions
// (layer i one value per 2^i x 2^i block), the coarser ones optionally
// smoothed by bilinear interpolation, blended from fine to coarse with a
// grain weight or shown one alone, written as opaque grey.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// grain: weight of the finer picture in the blend of mode 0 (0..255).
// mode: 0 blends all eight layers, k = 1..8 shows layer k - 1 alone (above 8
//   counts as 8).
// twoLevel: 0 values 0..255, 1 only 0 or 255, other values leave the grids
//   at 0 and draw nothing.
// plain: 0 smooths layers 1..7, any other value leaves them as flat blocks.
// A side of 128 pixels or less is worked at 129 (the draws and cells follow
// that size) and the bitmap keeps the size it was given. RefreshFilter first;
// a stop during the smoothing leaves the bitmap unwritten.
void PerlinNoise(TBitmap& bitmap, uint8_t grain, uint8_t mode, uint8_t twoLevel, uint8_t plain);

}  // namespace filters
