// Unsharp mask and motion blur.
//
// UnsharpMaskExe sharpens a bitmap in place by adding the scaled difference
// between the picture and a Gaussian-blurred copy; a threshold leaves flat
// areas alone. MBlur averages each pixel with samples taken along a line
// through it at a whole angle of -90..90 degrees. Both yield once per row and
// stop at once when FlagEnd is set, keeping the rows already written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"

namespace pixel {

using platform::TBitmap;

// Integer clamp of the unsharp mask: high when value > high, else low when
// value < low, else value.
constexpr int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value > high ? high : (value < low ? low : value);
}

// Sharpens `Bitmap` in place. Amount is limited to 0.01..5 (so 0 acts as
// 0.01), Radius to 0.1..250. A pixel is written only where the mean absolute
// scaled difference of red, green and blue reaches Threshold; each difference
// is then moved toward 0 by Threshold. Alpha never changes. A missing or empty
// bitmap is left alone. The blurred copy is a temporary of the call.
void UnsharpMaskExe(TBitmap* Bitmap, double Amount, double Radius, uint8_t Threshold);

// The motion-blur direction tables, indexed by angle + 90 for whole angles
// -90..90: costable[a] = cos(a - 90 degrees), sintable[a] = |sin(a - 90 degrees)|,
// each held to 14 decimal places, with the values that are exactly 0, 0.5
// and 1 held exactly (the rounding ties of MBlur depend on them).
extern const std::array<double, 181>& costable;
extern const std::array<double, 181>& sintable;

// Writes the motion-blurred Src into Dst: each channel (alpha too) of
// Dst(x, y) is the integer mean of Src at (x, y) and at the 2 x Length samples
// along the line through it (coordinates clamped to the picture). Nothing is
// written when the sizes differ or Angle is outside -90..90; a negative
// Length counts as 0 (Dst becomes a copy of Src). Positive angles run up to
// the right. A stop keeps the rows already written; the others keep what Dst
// held.
void MBlur(const TBitmap& Src, TBitmap& Dst, int32_t Length, int32_t Angle);

}  // namespace pixel
