/*
 * Draws contour lines by comparing brightness levels inside 2 x 2 blocks. A table built once turns
 * a brightness into its level; each inner row then works out the brightness of itself and of the
 * row above, and mixes the contour colour into pixels whose block spans more than one level. The
 * rows share the table and the mapped bitmaps, so the table must be complete before the pass
 * starts.
 */
#include "filters/contour.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/colour_mixing.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TBitmapData;

void ContourFilter(TBitmap& source, TBitmap& destination, float levels, float scale, float offset,
                   TAlphaColor contourColour)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    if (w <= 0 || h <= 0) return;
    if (destination.Width() != w || destination.Height() != h) return;
    if (levels < 2.0f) levels = 2.0f;
    // The offset counts in level widths and becomes brightness steps here: 0.5 with 4 levels gives
    // 32, half of the 64 values one level holds.
    const int64_t o = platform::Round(static_cast<double>(offset) * 256.0 / levels);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // With 4 levels and o = 0, brightness 63 gives t = 0 and 64 gives t = 1, stored as 0 and
        // 85. The pass only tests entries for equality.
        const int64_t t = platform::Floor(static_cast<double>(levels) * static_cast<double>(i + o) / 256.0);
        table[i] = static_cast<uint8_t>(
            pixel::clamp(platform::Round32(static_cast<double>(t) * 255.0 / (static_cast<double>(levels) - 1.0) -
                                           static_cast<double>(o))));
    }

    // Every read is of the picture as it was before the call, so one bitmap
    // as both is served from a copy with the same result.
    const pass::TwoMaps maps(source, destination, true);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    TAlphaColor* dst = d.Slots();
    auto slotOf = [&](int64_t i) { return pixel::FixMap(destination, d, i); };

    unit2::PassRowsYielding(h, 1, true, [&](int y) {
        const int64_t index = static_cast<int64_t>(y) * w;
        const bool inner = y >= 1 && y <= h - 2;
        // Kept per thread to reuse the memory; both are refilled for each inner row, so no row
        // relies on which one ran before it.
        thread_local std::vector<uint8_t> previous, current;
        if (inner) {
            previous.resize(w);
            current.resize(w);
            for (int x = 0; x < w; ++x) {
                previous[x] = static_cast<uint8_t>(unit2::brightness(unit2::SourceAtSlot(s, slotOf(index - w + x), w)));
                current[x] = static_cast<uint8_t>(unit2::brightness(unit2::SourceAtSlot(s, slotOf(index + x), w)));
            }
        }
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (inner && x >= 1 && x <= w - 2) {
                const int nw = previous[x - 1], ne = previous[x], sw = current[x - 1], se = current[x];
                const int level = table[nw];
                if (table[ne] != level || table[sw] != level || table[se] != level) {
                    // The sum over the four sides of the block: a vertical edge of 10 counts at
                    // the top and at the bottom, so diff = 20, and scale 1 gives v = 20.
                    const int diff = std::abs(nw - ne) + std::abs(nw - sw) + std::abs(ne - se) + std::abs(sw - se);
                    const int64_t weight = platform::Round(static_cast<double>(scale) * diff);
                    v = weight > 255 ? 255 : (weight < 0 ? 0 : static_cast<int>(weight));
                }
            }
            const int64_t slot = slotOf(index + x);
            const TAlphaColor p = unit2::SourceAtSlot(s, slot, w);
            dst[slot] = (v != 0 && pixel::AlphaComponent(p) != 0)
                            ? unit2::combinePixels(p, contourColour, static_cast<uint8_t>(v))
                            : p;
        }
    });
}

}  // namespace filters
