#include "filters/glint.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "filters/filter_pass.h"
#include "filters/colour_mixing.h"
#include "filters/row_passes.h"
#include "pixel/alpha.h"
#include "pixel/gradient.h"
#include "platform/numeric.h"

namespace filters {

using pixel::TBitmapData;

TAlphaColor colormap_getColor(float x)
{
    const TBitmapData& ramp = pixel::RampData;
    if (!ramp.IsMapped() || !pixel::Ramp) throw std::logic_error("colormap_getColor: the ramp is not mapped");
    const int64_t i = platform::Round(2.0 * pixel::Ramp->Width() + static_cast<double>(x) * 256.0);
    const int64_t slot = pixel::FixRamp(*pixel::Ramp, ramp, i);
    if (slot < 0 || slot >= static_cast<int64_t>(ramp.Pitch / 4) * ramp.Height)
        throw std::out_of_range("colormap_getColor: position outside the ramp");
    return platform::PixelToAlphaColor(ramp.Slots() + slot);
}

namespace {

// Table entry: the ramp colour's alpha with red, green and blue scaled by
// `amount` (each kept within its byte).
TAlphaColor RayColour(TAlphaColor c, float amount)
{
    auto scaled = [amount](int32_t v) {
        return static_cast<uint32_t>(pixel::clamp(platform::Round32(static_cast<double>(amount) * v)));
    };
    return (c & 0xFF000000u) | (scaled(pixel::RedComponent(c)) << 16) | (scaled(pixel::GreenComponent(c)) << 8) |
           scaled(pixel::BlueComponent(c));
}

// Maps the ramp for the life of the scope (ScopedMap over a shared pointer
// that may be null).
class RampMapping {
public:
    RampMapping() { ok_ = pixel::Ramp && pixel::Ramp->Map(pixel::RampData); }
    ~RampMapping()
    {
        if (ok_) pixel::Ramp->Unmap(pixel::RampData);
    }
    RampMapping(const RampMapping&) = delete;
    RampMapping& operator=(const RampMapping&) = delete;
    explicit operator bool() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace

void GlintFilter(TBitmap& source, TBitmap& destination, const TGlintParams& params)
{
    pixel::RefreshFilter();
    const int w = source.Width(), h = source.Height();
    const int32_t len = std::max<int32_t>(params.length, 0);
    const int32_t len2 = platform::Round32(len / 1.414);
    // No ray reaches past the picture: the tables stop there (their colours
    // still run over the whole length).
    const int32_t reach = std::min<int32_t>(len, std::max(std::max(w, h), 1));
    const int32_t reach2 = std::min<int32_t>(len2, std::max(std::max(w, h), 1));
    std::vector<TAlphaColor> straight(static_cast<size_t>(reach) + 1, 0u), diagonal(static_cast<size_t>(reach2) + 1, 0u);

    pixel::GenColorMap(params.begin, params.middle1, params.middle2, params.end);
    RampMapping rampMap;
    if (!rampMap) return;
    for (int32_t i = 0; i <= reach && i < len; ++i)
        straight[i] = RayColour(colormap_getColor(platform::Single(static_cast<double>(i) / len)), params.amount);
    for (int32_t i = 0; i <= reach2 && i < len2; ++i)
        diagonal[i] = RayColour(colormap_getColor(platform::Single(static_cast<double>(i) / len2)), params.amount);
    if (w <= 0 || h <= 0 || destination.Width() != w || destination.Height() != h) return;

    // Same pitch as the destination, so linear index slots line up.
    auto mask = std::make_shared<TBitmap>(TBitmap::WithPitch(w, h, destination.Pitch()));
    const pass::TwoMaps maps(source, destination, false);
    if (!maps.ok) return;
    const TBitmapData& s = maps.s;
    const TBitmapData& d = pixel::DstData;
    auto slotOf = [&](int64_t i) { return pixel::FixMap(destination, d, i); };

    // Mask pass: bright pixels become grey (alpha 0), the others opaque black.
    {
        TBitmapData m;
        pixel::ScopedMap maskMap(*mask, m);
        if (maskMap) {
            const int64_t t3 = platform::Round(static_cast<double>(params.threshold) * 3.0 * 255.0);
            const bool done = unit2::PassRowsYielding(h, 1, true, [&](int y) {
                for (int x = 0; x < w; ++x) {
                    const int64_t slot = slotOf(static_cast<int64_t>(y) * w + x);
                    const TAlphaColor p = unit2::SourceAtSlot(s, slot, w);
                    const int32_t sum = pixel::RedComponent(p) + pixel::GreenComponent(p) + pixel::BlueComponent(p);
                    const int32_t l = (sum + 1) / 3;  // Round(sum / 3): a third never ends in one half
                    m.Slots()[slot] = sum < t3 ? 0xFF000000u : pixel::Color32(l, l, l, 0);
                }
            });
            if (!done) return;
        }
    }
    if (params.blur != 0.0f) pixel::GaussianBlur(mask, params.blur, true);

    TBitmapData m;
    pixel::ScopedMap maskMap(*mask, m);
    if (!maskMap) return;
    pixel::TimerCount = 0;

    // Ray pass. Saturating additions of non-negative colours give the same
    // sum in any order, so each band of source rows is applied by
    // destination rows in parallel: every destination row gathers the ray
    // pixels that the band's bright pixels put into it.
    const double limit = static_cast<double>(params.threshold) * 255.0;
    std::vector<std::vector<int>> bright(static_cast<size_t>(h));
    TAlphaColor* dst = d.Slots();
    auto add = [&](int x, int y, TAlphaColor c) {
        TAlphaColor* px = dst + slotOf(static_cast<int64_t>(y) * w + x);
        *px = unit2::combinePixelsAdd(*px, c);
    };
    auto applyBand = [&](int a, int b) {
        platform::ParallelFor(a, b, [&](int y) {
            auto& list = bright[y];
            list.clear();
            for (int x = 0; x < w; ++x) {
                const int64_t slot = slotOf(static_cast<int64_t>(y) * w + x);
                if (pixel::BlueComponent(pixel::PixelAtSlot(m, d, slot, w)) > limit) list.push_back(x);
            }
        });
        const int first = std::max(0, a - reach), last = std::min(h, b + reach);
        platform::ParallelFor(first, last, [&](int y) {
            for (int yb = a; yb < b; ++yb) {
                const int dy = y - yb;
                if (dy > reach || -dy > reach) continue;
                for (const int xb : bright[yb]) {
                    if (dy == 0) {
                        const int east = std::min(reach, w - 1 - xb), west = std::min(reach, xb);
                        for (int k = 0; k <= east; ++k) add(xb + k, y, straight[k]);
                        for (int k = 1; k <= west; ++k) add(xb - k, y, straight[k]);
                        continue;
                    }
                    const int k = dy > 0 ? dy : -dy;  // south rays from above, north rays from below
                    add(xb, y, straight[k - 1]);
                    if (k <= reach2) {
                        if (xb + k <= w - 1) add(xb + k, y, diagonal[k - 1]);
                        if (xb - k >= 0) add(xb - k, y, diagonal[k - 1]);
                    }
                }
            }
        });
    };
    for (int start = 0; start < h; start += pixel::kRowsPerBand) {
        const int stop = std::min(h, start + pixel::kRowsPerBand);
        int stopAt = stop;
        for (int y = start; y < stop; ++y)
            if (pixel::YieldAndTestStop()) {
                stopAt = y;
                break;
            }
        if (stopAt > start) applyBand(start, stopAt);
        if (stopAt < stop) return;
    }
}

}  // namespace filters
