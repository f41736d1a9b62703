// Copying a whole bitmap as the executor does many times per step: into a
// bitmap of the same size its memory is reused and the bytes are copied in
// bands over the worker threads (the result is the same bytes); otherwise
// the target is assigned.
#pragma once

#include "platform/bitmap.h"

namespace chain {

void CopyBitmap(platform::TBitmap& dst, const platform::TBitmap& src);

}  // namespace chain
