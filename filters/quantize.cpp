/*
 * Lowers the red, green and blue of a bitmap to fewer levels. The rounding is worked out once for
 * the 256 channel values, and the table is only read once the row pass starts, so rows can run on
 * several threads.
 */
#include "filters/quantize.h"

#include <array>
#include <cmath>

#include "filters/filter_pass.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;
using pass::TwoMaps;

namespace unit2 {

// With a whole step the product is already whole; with step 2.828, 10 holds 3 steps, 8.485, and
// rounds to 8.
int32_t quantize(int32_t c, float step)
{
    return platform::Round32(static_cast<double>(platform::Floor(c / static_cast<double>(step))) * step);
}

}  // namespace unit2

void QuantizeFilter(TBitmap& source, TBitmap& destination, float level)
{
    pixel::RefreshFilter();
    const float step = platform::Single(std::pow(2.0, static_cast<double>(level)));
    std::array<uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint32_t>(unit2::quantize(c, step)) & 0xFFu;
    TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    const int w = source.Width();
    // At a whole level the table keeps the high bits of a channel: one AND
    // per pixel, which the compiler does many pixels at a time.
    const uint32_t low = table[255] ^ 0xFFu;
    bool masks = true;
    // Level 3 gives table[255] = 248 and low = 7, and every entry fits. Level 1.5 gives table[255]
    // = 255 and low = 0, but table[1] = 0 breaks the match, so the lookup is used.
    for (uint32_t c = 0; c < 256 && masks; ++c) masks = table[c] == (c & ~low & 0xFFu);
    const uint32_t keep = 0xFF000000u | (table[255] << 16) | (table[255] << 8) | table[255];
    // A stop leaves the remaining rows of the destination as they were.
    unit2::PassRowsYielding(source.Height(), 1, true, [&](int y) {
        const TAlphaColor* in = s.GetScanline(y);
        TAlphaColor* out = d.GetScanline(y);
        if (masks) {
            for (int x = 0; x < w; ++x) out[x] = in[x] & keep;
            return;
        }
        for (int x = 0; x < w; ++x) {
            const TAlphaColor p = in[x];
            out[x] = (p & 0xFF000000u) | (table[(p >> 16) & 0xFFu] << 16) | (table[(p >> 8) & 0xFFu] << 8) |
                     table[p & 0xFFu];
        }
    });
}

}  // namespace filters
