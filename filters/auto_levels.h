// Linear auto levels: each channel stretched so that a percentage of the
// darkest and of the brightest pixels clips to black and white. It does not
// call RefreshFilter.
#pragma once

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmap;

// In place, by linear pixel index: per channel, levels at or below `low` (where
// shadowsClip percent of the pixels are reached from the dark end) become 0,
// at or above `high` (highlightsClip percent from the bright end) 255, and
// the levels between are stretched linearly. Nothing changes when low equals
// high in every channel. Runs to its end without yielding.
void LinearAutoLevelFilter(TBitmap& bitmap, float shadowsClip, float highlightsClip);

}  // namespace filters
