#include "chain/bitmap_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/thread_pool.h"

namespace chain {

void CopyBitmap(platform::TBitmap& dst, const platform::TBitmap& src)
{
    if (&dst == &src) return;
    constexpr std::size_t kBand = std::size_t{1} << 20;  // bytes per band
    const std::size_t bytes = static_cast<std::size_t>(src.Pitch()) * static_cast<std::size_t>(src.Height());
    if (dst.Width() != src.Width() || dst.Height() != src.Height() || dst.Pitch() != src.Pitch() || bytes < 2 * kBand) {
        dst = src;
        return;
    }
    const int bands = static_cast<int>((bytes + kBand - 1) / kBand);
    uint8_t* to = dst.Bits();
    const uint8_t* from = src.Bits();
    platform::ParallelFor(0, bands, [&](int i) {
        const std::size_t begin = static_cast<std::size_t>(i) * kBand;
        std::memcpy(to + begin, from + begin, std::min(kBand, bytes - begin));
    });
}

}  // namespace chain
