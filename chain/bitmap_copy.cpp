/*
 * Overwrites a solely held bitmap in place, otherwise repoints the handle; self-copy when unshared
 * does nothing.
 */
#include "chain/bitmap_copy.h"

namespace chain {

void CopyInto(platform::TBitmapPtr& dst, const platform::TBitmap& src)
{
    if (!dst || dst.use_count() > 1) {
        dst = std::make_shared<platform::TBitmap>(src);
    } else if (dst.get() != &src) {
        *dst = src;
    }
}

}  // namespace chain
