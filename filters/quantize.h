// Colour quantizing to multiples of a power-of-two step, from a source into
// a destination of the same size. It calls RefreshFilter first and yields
// once per row; a destination of another size is left unchanged.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

namespace unit2 {
// Round(Floor(c / step) x step).
int32_t quantize(int32_t c, float step);
}  // namespace unit2

// Red, green and blue each become quantize(channel, 2^level); alpha kept.
void QuantizeFilter(TBitmap& source, TBitmap& destination, float level);

}  // namespace filters
