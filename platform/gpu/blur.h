// The Gaussian and box blurs of whole pictures behind the "GaussianBlur" and
// "BoxBlur" filters (and the stand-ins that blur), at a cost per pixel that
// does not grow with the radius; their inner loops are blur_simd's.
#pragma once

#include "platform/bitmap.h"

namespace platform {

// The blur behind "GaussianBlur", for a standard deviation in pixels.
// Colours are weighted by alpha (blurred premultiplied, then divided back;
// for the boxes after the rows and again after the columns), edges are
// clamped. A deviation that is not positive (or NaN) copies.
TBitmap GaussianBlurBitmap(const TBitmap& input, double sigma);

// The blur behind "BoxBlur": the mean over a square window of the given
// radius in pixels (a fractional radius weights the two outermost rows and
// columns by its fraction), colours weighted by alpha, edges clamped. A
// radius that is not positive (or NaN) copies.
TBitmap BoxBlurBitmap(const TBitmap& input, double radius);

// A copy of the pixels with the default pitch (what a blur of nothing gives).
TBitmap PlainCopy(const TBitmap& input);

}  // namespace platform
