// The engine's working bitmaps are shared: a result may also be held by a
// layer, a buffer or the next step's input, and no one writes a bitmap that
// others hold. Copying into one goes through here.
#pragma once

#include "platform/bitmap.h"

namespace chain {

// dst := a copy of src. dst's own pixels are reused when no one else holds
// them; a shared dst is given new pixels, leaving the others' as they were.
void CopyInto(platform::TBitmapPtr& dst, const platform::TBitmap& src);

}  // namespace chain
