// Halftone screen: each pixel is compared with a tiled mask picture (a dot
// pattern) and becomes dark where the mask is brighter than the picture and
// light where it is darker, with a soft transition around equality.
#pragma once

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// Source into destination (same size; the source's alpha is kept). The mask
// may have any size and is tiled from the top-left corner. `reserved` has no
// effect. softness x 255 is half the width of the soft transition. With
// `invert` the mask's red, green and blue are inverted first; with
// `monochrome` the brightness of mask and picture are compared and the
// result is grey. Calls RefreshFilter first; yields once per row. An empty
// mask or a destination of another size leaves the destination unchanged.
void HalftoneFilter(TBitmap& source, TBitmap& destination, TBitmap& mask, float reserved, float softness, bool invert,
                    bool monochrome);

}  // namespace filters
