// Source-and-destination filters whose output pixel depends on a small
// neighbourhood of the source: despeckle, oil paint, 2 x 2 maximum and
// minimum, and Sobel edges. Each begins with RefreshFilter, reads source
// pixel i and writes destination pixel i by linear index (the caller cleans
// the destination afterwards), yields and tests FlagEnd before every row, and
// needs source and destination of one size (otherwise nothing is written).
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// The despeckle step of one value c between two neighbours a and b: a value
// below both rises by up to 2, one above both falls by up to 2.
uint8_t pepperAndSalt(uint8_t c, uint8_t a, uint8_t b);

// Per channel the vertical, horizontal and both diagonal pepperAndSalt steps
// (only those whose neighbours exist); alpha from the source pixel.
void DespeckleFilter(const TBitmap& source, TBitmap& destination);

// Oil paint: per channel the mean of the most filled of `levels` buckets of a
// window of 2 x range rows (range above, range - 1 below) by 2 x range + 1
// columns; on equal counts the lower bucket wins; alpha of the last window
// pixel read. Range is limited to 1..max(width, height) and levels to 1..256
// (the results of larger values are the same).
void OilFilter(const TBitmap& source, TBitmap& destination, int32_t range, int32_t levels);

// Channel-wise maximum (minimum) of the 2 x 2 window of rows y - 1, y and
// columns x - 1, x that lies in the picture; alpha of the pixel itself.
void MaximumFilter(const TBitmap& source, TBitmap& destination);
void MinimumFilter(const TBitmap& source, TBitmap& destination);

// The Sobel kernels, row by row from the top (index 3 x (dy + 1) + (dx + 1)).
inline constexpr std::array<float, 9> hEdgeMatrix = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
inline constexpr std::array<float, 9> vEdgeMatrix = {-1, -2, -1, 0, 0, 0, 1, 2, 1};

// Sobel magnitude per channel, kernels scaled by amount, divided by 1.8 and
// clamped; the border replicated; alpha from the source pixel.
void EdgeFilter(const TBitmap& source, TBitmap& destination, float amount);

}  // namespace filters
