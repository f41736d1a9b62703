// Vector forms of two cheap whole-picture passes, dispatched to the best
// instruction set of the machine at run time: the composite of a row of
// pixels in the simpler blend modes and a row of a 3 x 3 integer
// convolution. Every quotient is brought back to the exact integer the
// per-pixel code computes (a float estimate, then corrected by one), so the
// pixels are the same on every machine and the same as pixel by pixel.
//
// Each routine handles a leading part of the row, a whole number of vectors,
// and returns how many pixels it did; the caller finishes the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

namespace pixel::pass_simd {

using platform::TAlphaColor;

// B[i] := the composite of F[i] and mask over B[i] in `mode` (the
// TBlendMode32 value) at opacity `opacity` (1..255), as ARGBBlendByMode gives
// it, for i below the result; 0 for the modes without a vector form.
size_t BlendRow(const TAlphaColor* F, TAlphaColor* B, size_t count, uint32_t opacity, uint32_t mode, TAlphaColor mask);

// Whether ConvolveRow can take `kernel`: its weighted sums of bytes stay
// below 2^23 in size, so a float holds them exactly.
bool HandlesKernel(const int32_t* kernel);

// out[x] := the red, green and blue of the weighted sum of rows[i][x + j]
// (i, j = 0..2, weight kernel[3 i + j]), each divided by `divisor` (1 or
// more, truncating toward zero) and clamped to a byte, with the alpha of
// rows[1][x + 1], for x below the result. rows[i] hold count + 2 pixels.
size_t ConvolveRow(const TAlphaColor* const* rows, const int32_t* kernel, int32_t divisor, TAlphaColor* out,
                   size_t count);

}  // namespace pixel::pass_simd
