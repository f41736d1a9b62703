// The unsharp mask's pass over a row, vectorised with Highway and dispatched
// to the best instruction set of the machine at run time; the same bits on
// every one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

namespace pixel::unsharp_simd {

// row[x] := row[x] sharpened against blurred[x], for x < width: per colour
// channel d = Round(difference x amount) (double precision, ties to even);
// where (|dr| + |dg| + |db|) div 3 reaches the threshold, each d moved toward
// 0 by the threshold is added and the sum clamped to 0..255; alpha kept.
// Below the threshold the pixel stays as it is.
void SharpenRow(platform::TAlphaColor* row, const platform::TAlphaColor* blurred, size_t width, double amount,
                int32_t threshold);

}  // namespace pixel::unsharp_simd
