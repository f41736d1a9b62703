#include "filters/equalize.h"

#include <array>

#include "filters/filter_pass.h"
#include "filters/row_passes.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TAlphaColor;
using pixel::TBitmapData;

namespace {

using pass::TwoMaps;

// Brightness as the unrounded mean of the three channels.
inline double Brightness(int32_t channelSum) { return channelSum / 3.0; }
inline double Brightness(TAlphaColor c)
{
    return Brightness(pixel::RedComponent(c) + pixel::GreenComponent(c) + pixel::BlueComponent(c));
}

}  // namespace

void EqualizeBrightness(TBitmap& source, TBitmap& destination, double correction, double variance)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    // Each pixel reads only itself: one bitmap as both needs no copy.
    TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    auto slotOf = [&](int64_t i) { return pixel::FixMap(destination, d, i); };

    double total = 0;
    int64_t samples = 0;
    for (int y = 0; y <= h - 1; y += 10)
        for (int x = 0; x <= w - 1; x += 10) {
            total += Brightness(unit2::SourceAtSlot(s, slotOf(static_cast<int64_t>(y) * w + x), w));
            ++samples;
        }
    // The grid's mean brightness is kept as a single; the brightness of each
    // pixel and the factors stay doubles.
    const float mean = platform::Single(total / static_cast<double>(samples));
    const double follow = 1.0 - variance;
    // mean - brightness depends only on the channel sum.
    std::array<double, 766> diffOf{};
    for (int sum = 0; sum <= 765; ++sum) diffOf[sum] = static_cast<double>(mean) - Brightness(sum);
    const bool plain = s.Pitch == 4 * w && d.Pitch == 4 * w;

    unit2::PassRowsYielding(h, 1, true, [&](int y) {
        double dcur = 0;
        const TAlphaColor* in = plain ? s.GetScanline(y) : nullptr;
        TAlphaColor* out = plain ? d.GetScanline(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            const int64_t slot = plain ? 0 : slotOf(static_cast<int64_t>(y) * w + x);
            const TAlphaColor p = plain ? in[x] : unit2::SourceAtSlot(s, slot, w);
            const int32_t r = pixel::RedComponent(p), g = pixel::GreenComponent(p), b = pixel::BlueComponent(p);
            const double diff = diffOf[r + g + b];
            if (x == 0) dcur = diff;
            dcur = dcur + follow * (diff - dcur);
            // The limits one channel after the other, highs then lows:
            // together the room of the brightest and of the darkest channel.
            const int32_t top = std::max(r, std::max(g, b)), bottom = std::min(r, std::min(g, b));
            if (top + dcur > 255) dcur = 255 - top;
            if (bottom + dcur < 0) dcur = -bottom;
            const double shift = dcur * correction;
            auto channel = [shift](int32_t v) { return pixel::clamp(platform::Round32(v + shift)); };
            const TAlphaColor result = pixel::Color32(channel(r), channel(g), channel(b), pixel::AlphaComponent(p));
            if (plain)
                out[x] = result;
            else
                d.Slots()[slot] = result;
        }
    });
}

}  // namespace filters
