// Contour lines: the brightness of the picture is quantized into levels, and
// wherever a 2 x 2 block does not fall into one level its lower-right pixel
// is mixed with the contour colour, the more the larger the brightness
// differences inside the block, like the lines of equal height on a map.
#pragma once

#include "platform/bitmap.h"

namespace filters {

using platform::TAlphaColor;
using platform::TBitmap;

// Source into destination (same size; pixels by linear index). levels below
// 2 count as 2; offset shifts the level boundaries; scale weighs the block's
// brightness differences into the mixing weight (0..255). The first and last
// rows and columns, transparent pixels and pixels off any boundary are copied
// unchanged. Calls RefreshFilter first; yields once per row. An empty picture
// or a destination of another size is left unchanged; one bitmap as both
// source and destination gives the same result as two.
void ContourFilter(TBitmap& source, TBitmap& destination, float levels, float scale, float offset,
                   TAlphaColor contourColour);

}  // namespace filters
