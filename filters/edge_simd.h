// The Sobel magnitude of EdgeFilter for kernels scaled by a whole number,
// eight pixels at a time, dispatched to the best instruction set of the
// machine at run time. The weighted sums are the same integers as the
// per-pixel code's, so the pixels are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

namespace filters::edge_simd {

using platform::TAlphaColor;

// out[x] for x = 1 .. the result: each channel the magnitude of the
// horizontal and vertical sums of rows up, cur and down (width pixels each,
// x - 1 and x + 1 inside the row) with weights k1 and k2 (Trunc(amount x v)
// = k1 x v and Trunc(2 amount x v) = k2 x v for every byte v, |k2| below 16),
// looked up as magnitude[q] for q = h^2 + v^2 below `limit` and 255 above;
// the alpha of cur[x]. The caller finishes the pixels after the result and
// pixel 0.
size_t LinearRow(const TAlphaColor* up, const TAlphaColor* cur, const TAlphaColor* down, size_t width, int32_t k1,
                 int32_t k2, const uint8_t* magnitude, int64_t limit, TAlphaColor* out);

}  // namespace filters::edge_simd
