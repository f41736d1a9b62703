// Resizing a bitmap in place through the canvas's smooth (bilinear)
// stretch. Neither routine yields nor tests FlagEnd.
#pragma once

#include <cstdint>

#include "pixel/pixel_core.h"

namespace pixel {

// The bitmap becomes Round(width x factorX) by Round(height x factorY) pixels
// (ties to even), each side at least 1. Factors of exactly 1 and 1 leave it
// untouched; an empty bitmap stays as it is.
void ResizeB(TBitmap& bitmap, float factorX, float factorY);

// The bitmap becomes width x height pixels, resampled even at its own size
// (an empty bitmap becomes transparent). A width or height of 0 or less
// changes nothing.
void SmoothResize(TBitmap& bitmap, int32_t width, int32_t height);

}  // namespace pixel
