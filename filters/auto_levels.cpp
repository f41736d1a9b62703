/*
 * Counts the levels of red, green and blue over the whole picture, picks a dark and a bright cut
 * level for each channel, and rewrites the pixels through one lookup table per channel. Both pixel
 * passes run on several threads, while the cut levels and tables are worked out between them on
 * the calling thread. The bitmap stays mapped throughout, through the shared pixel::DstData.
 */
#include "filters/auto_levels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "pixel/pixel_core.h"
#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

void LinearAutoLevelFilter(TBitmap& bitmap, float shadowsClip, float highlightsClip)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w < 1 || h < 1) return;
    const int64_t n = static_cast<int64_t>(w) * h;
    // Percentages become pixel counts: 0.5 on a 1000 x 1000 picture gives 5000.
    const int64_t lowCount = platform::Round(static_cast<double>(n) * shadowsClip * 0.01);
    const int64_t highCount = platform::Round(static_cast<double>(n) * highlightsClip * 0.01);
    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const TBitmapData& d = pixel::DstData;
    TAlphaColor* slots = d.Slots();
    auto slotOf = [&](int64_t i) { return pixel::FixMap(bitmap, d, i); };

    // Histograms per block of rows, added up afterwards (the same counts).
    constexpr int kBlock = 64;
    const int blocks = (h + kBlock - 1) / kBlock;
    // One histogram per block, so threads never increment the same counter and need no lock.
    std::vector<std::array<std::array<int64_t, 256>, 3>> partial(static_cast<size_t>(blocks));
    platform::ParallelFor(0, blocks, [&](int k) {
        auto& hist = partial[k];
        for (auto& c : hist) c.fill(0);
        for (int y = k * kBlock; y < std::min(h, (k + 1) * kBlock); ++y)
            for (int x = 0; x < w; ++x) {
                const TAlphaColor c = slots[slotOf(static_cast<int64_t>(y) * w + x)];
                ++hist[0][pixel::RedComponent(c)];
                ++hist[1][pixel::GreenComponent(c)];
                ++hist[2][pixel::BlueComponent(c)];
            }
    });
    std::array<std::array<int64_t, 256>, 3> hist{};
    for (const auto& p : partial)
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) hist[c][v] += p[c][v];

    int low[3], high[3];
    bool allEqual = true;
    for (int c = 0; c < 3; ++c) {
        // These zeros remain if a clip above 100 percent asks for more pixels than exist.
        low[c] = 0;
        high[c] = 0;
        int64_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            sum += hist[c][v];
            // A count of 0 is met at once, so a clip of 0 gives low 0 and high 255 whatever the
            // picture holds.
            if (sum >= lowCount) {
                low[c] = v;
                break;
            }
        }
        sum = 0;
        for (int v = 255; v >= 0; --v) {
            sum += hist[c][v];
            if (sum >= highCount) {
                high[c] = v;
                break;
            }
        }
        if (low[c] != high[c]) allEqual = false;
    }
    if (allEqual) return;
    std::array<std::array<uint32_t, 256>, 3> table{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            int64_t e;
            // Testing low first settles low >= high: a hard threshold at low, with no division by
            // zero. With low 50 and high 200, level 100 becomes 50 / 150 x 255 = 85.
            if (v <= low[c])
                e = 0;
            else if (v >= high[c])
                e = 255;
            else
                e = std::min<int64_t>(
                    255, platform::Round(static_cast<double>(v - low[c]) / static_cast<double>(high[c] - low[c]) * 255.0));
            table[c][v] = static_cast<uint32_t>(e);
        }
    platform::ParallelFor(0, h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            TAlphaColor& px = slots[slotOf(static_cast<int64_t>(y) * w + x)];
            const TAlphaColor c = px;
            // Alpha is kept; entries never exceed 255, so the shifted channels cannot overlap.
            px = (c & 0xFF000000u) | (table[0][pixel::RedComponent(c)] << 16) |
                 (table[1][pixel::GreenComponent(c)] << 8) | table[2][pixel::BlueComponent(c)];
        }
    });
}

}  // namespace filters
