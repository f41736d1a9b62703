// Resampling a picture to a given size with the framework's smooth filter
// (the submission wizard's source pictures, the host mode's hand-back at the
// delivered size).
#pragma once

#include "platform/bitmap.h"

namespace app {

// `picture` resampled to exactly width x height (a copy when it has that size).
platform::TBitmap ScaleTo(const platform::TBitmap& picture, int width, int height);

}  // namespace app
