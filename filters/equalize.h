// Brightness equalising from a source into a destination of the same size:
// uneven lighting evened out towards the mean brightness. It calls
// RefreshFilter first and yields once per row; a destination of another
// size is left unchanged.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// Pulls every pixel's brightness towards the picture's mean brightness
// (sampled every tenth column and row) by `correction` 0..1; the correction
// is smoothed along each row by `variance` 0..1 (1 keeps the row's first
// correction, 0 follows every pixel) and limited so no channel leaves 0..255.
// Pixels by linear index; alpha kept. The grid's mean is a single; each
// pixel's brightness, the factors and the running correction are doubles.
void EqualizeBrightness(TBitmap& source, TBitmap& destination, double correction, double variance);

}  // namespace filters
