// Oil painting 2: each pixel painted with the mean colour of the most
// populated intensity bin of its square window. It does not call RefreshFilter.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

namespace unit2 {
// Intensity 0..255 -> bin 0..levels: entry i = (i x levels) div 255.
std::array<uint8_t, 256> IntensityLUT(uint8_t levels);
}  // namespace unit2

// Source into destination of the same size (pixels by (x, y)); the window is
// the square of `radius` (limited to 1..100) clipped to the picture; the
// intensity is (red + green + blue) div 3; ties between bins go to the lowest.
// The source alpha is kept. An empty source or a destination of another size
// leaves the destination unchanged. Yields once per row. One bitmap as both
// reads the picture as it was before the call.
void OilPainting2Filter(TBitmap& source, TBitmap& destination, uint32_t radius, uint8_t levels);

}  // namespace filters
