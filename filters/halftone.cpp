/*
 * Screens a picture against a tiled mask through a 256 x 256 table built once per call, so the
 * per-pixel work is a lookup by picture value and mask value. The destination is mapped into the
 * shared pixel::DstData, and the row pass then writes through pointers taken from the maps, which
 * must therefore outlive it. The table is only read during the pass, so concurrent rows can share
 * it.
 */
#include "filters/halftone.h"

#include <array>
#include <vector>

#include "filters/colour_mixing.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;
using unit2::brightness;

namespace {

// out[p][m] = Round((1 - smoothStep(p - s, p + s, m)) x 255) for every
// picture value p and mask value m: the whole per-channel rule as a table.
std::vector<uint8_t> HalftoneTable(float s)
{
    std::vector<uint8_t> table(256 * 256);
    for (int p = 0; p < 256; ++p) {
        // The edges are not clamped to 0..255: with s = 25.5 and p = 0 they are -25.5 and 25.5, so
        // a mask value of 0 falls mid-transition and gives about half grey, not white.
        const float low = platform::Single(p - static_cast<double>(s));
        const float high = platform::Single(p + static_cast<double>(s));
        for (int m = 0; m < 256; ++m) {
            const float t = pixel::smoothStep(low, high, static_cast<float>(m));
            table[p * 256 + m] = static_cast<uint8_t>(platform::Round((1.0 - t) * 255.0));
        }
    }
    return table;
}

}  // namespace

void HalftoneFilter(TBitmap& source, TBitmap& destination, TBitmap& mask, float /*reserved*/, float softness,
                    bool invert, bool monochrome)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    const int mw = mask.Width(), mh = mask.Height();
    // Also protects y % mh and x % mw below from a zero divisor.
    if (mw <= 0 || mh <= 0) return;  // nothing to tile: unchanged
    if (destination.Width() != w || destination.Height() != h) return;
    const float s = platform::Single(static_cast<double>(softness) * 255.0);

    TBitmapData srcData, maskData;
    pixel::ScopedMap srcMap(source, srcData);
    if (!srcMap) return;
    pixel::ScopedMap dstMap(destination, pixel::DstData);
    if (!dstMap) return;
    pixel::ScopedMap maskMap(mask, maskData);
    if (!maskMap) return;

    const std::vector<uint8_t> table = HalftoneTable(s);
    const uint8_t* lut = table.data();
    TAlphaColor* dst = pixel::DstData.Slots();
    const TAlphaColor* maskSlots = maskData.Slots();
    const TBitmapData& dstData = pixel::DstData;

    auto row = [&](int y) {
        // With an 8 x 8 mask, pixel (10, 9) gives row start 8 and column 2, so mask index 10.
        const int64_t maskRow = static_cast<int64_t>(y % mh) * mw;
        for (int x = 0; x < w; ++x) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            TAlphaColor m = maskSlots[pixel::FixMap(mask, maskData, maskRow + x % mw)];
            // This one slot serves both the source read and the final write.
            const int64_t slot = pixel::FixMap(destination, dstData, i);
            const TAlphaColor p = unit2::SourceAtSlot(srcData, slot, w);
            // Turns each colour channel v into 255 - v (200 becomes 55) and leaves alpha alone;
            // done before the branch so that both modes see the inverted mask.
            if (invert) m ^= 0x00FFFFFFu;
            TAlphaColor out;
            if (monochrome) {
                const int g = lut[brightness(p) * 256 + brightness(m)];
                out = pixel::Color32(g, g, g, pixel::AlphaComponent(p));
            } else {
                out = pixel::Color32(lut[pixel::RedComponent(p) * 256 + pixel::RedComponent(m)],
                                     lut[pixel::GreenComponent(p) * 256 + pixel::GreenComponent(m)],
                                     lut[pixel::BlueComponent(p) * 256 + pixel::BlueComponent(m)],
                                     pixel::AlphaComponent(p));
            }
            dst[slot] = out;
        }
    };
    // Each pixel reads only itself and the mask, so rows are independent
    // unless the mask is the destination being written.
    unit2::PassRowsYielding(h, 1, &mask != &destination, row);
}

}  // namespace filters
