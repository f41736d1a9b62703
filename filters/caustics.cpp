/*
 * Brightens the bitmap with random light samples that are pushed along the local slope of a noise
 * field. The background, the light per hit and the scale are settled first; then rows run in
 * parallel, each with its own random stream, and each sample costs four noise evaluations before
 * it lands. A sample can land in another worker's row, so the writes to the shared bitmap go
 * through AddLight.
 */
#include "filters/caustics.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "filters/noise.h"
#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace filters {

using platform::Single;
using platform::Trunc;

namespace caustics {

// Mixes x and time into two of the three noise axes and passes y through. At time 0, x = 10
// becomes about 1.0 on the first axis and 9.95 on the third, so both follow x at different rates.
float TCausticsNoise::evaluate(float x, float y) const
{
    const float xt = Single(static_cast<double>(s) * x + static_cast<double>(c) * time);
    const float tt = Single(static_cast<double>(c) * x - static_cast<double>(c) * time);
    return turbulence == 0.0f ? noise::noise3(xt, y, tt) : noise::turbulence3(xt, y, tt, turbulence);
}

}  // namespace caustics

namespace {

// Adds v to the channels of `mask` (bytes 0 blue, 1 green, 2 red) of one
// pixel, each limited to 255, alpha unchanged. Hits of different rows may
// land on one pixel from several threads: the add is atomic, and saturating
// adds of non-negative amounts give the same pixel in any order.
void AddLight(TAlphaColor& pixel, uint32_t mask, int32_t v)
{
    std::atomic_ref<TAlphaColor> slot(pixel);
    TAlphaColor old = slot.load(std::memory_order_relaxed);
    for (;;) {
        TAlphaColor now = old;
        for (int k = 0; k < 3; ++k) {
            if (!(mask & (1u << k))) continue;
            const int shift = 8 * k;
            const int32_t channel = static_cast<int32_t>((old >> shift) & 0xFFu) + v;
            now = (now & ~(0xFFu << shift)) | (static_cast<uint32_t>(std::min(channel, 255)) << shift);
        }
        // A pixel already full needs no write. When the exchange fails, it reloads old with the
        // current value, so the next turn adds to what another thread has just stored.
        if (now == old || slot.compare_exchange_weak(old, now, std::memory_order_relaxed)) return;
    }
}

}  // namespace

void CausticsFilter(TBitmap& bitmap, const TCausticsParams& params)
{
    pixel::RefreshFilter();
    const caustics::TCausticsNoise noise{Single(std::sin(0.1)), Single(std::cos(0.1)), params.time, params.turbulence};
    if (!params.transparent) bitmap.Clear(params.background);
    // The pass reads its parameters from locals.
    const int32_t samples = params.samples;
    const float dispersion = params.dispersion;
    // Comes after the clearing, so the background is still painted.
    if (samples < 1) return;  // no sample: no light to add, nothing to divide among
    // Brightness 20 over 10 samples adds 2 per hit; over 50 samples it would round to 0 and the
    // light would vanish, hence the minimum below.
    int32_t v = static_cast<int32_t>(platform::Round(static_cast<double>(params.brightness) / samples));
    if (v == 0) v = 1;
    const float scale = SafeScale(params.scale);
    const float rs = Single(1.0 / scale);
    const float d = 0.95f;
    const float focus = Single(static_cast<double>(params.amount) + 0.1);
    // Turns a noise difference into pixels: with the defaults 30 x 1.1 = 33, so a difference of
    // 0.1 moves a sample 3.3 pixels.
    const double reach = static_cast<double>(scale) * focus;

    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int W = bitmap.Width();
    const int H = bitmap.Height();
    const uint64_t drawsPerRow = static_cast<uint64_t>(W) * static_cast<uint64_t>(samples) * 2;
    const uint32_t start = TRandomStream::FromRnd().State();
    const platform::TBitmapData& data = pixel::DstData;
    auto hit = [&](float X, float Y, uint32_t mask) {
        // Tested as floats before the conversion to an index, which also drops a NaN. The last
        // column and row take no light: with W = 100, X = 98.9 lands in column 98 and 99.0 is
        // dropped.
        if (X >= 0.0f && X < W - 1 && Y >= 0.0f && Y < H - 1)
            AddLight(data.GetScanline(static_cast<int>(Trunc(Y)))[Trunc(X)], mask, v);
    };
    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        TRandomStream rnd(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(y)));
        for (int x = 0; x < W; ++x) {
            for (int32_t k = 0; k < samples; ++k) {
                const float sx = Single(x + rnd.Random());
                const float sy = Single(y + rnd.Random());
                const float nx = Single(static_cast<double>(sx) * rs);
                const float ny = Single(static_cast<double>(sy) * rs);
                // The change of the noise across 2 x d = 1.9 units around the sample, not divided
                // by that distance.
                const float dx = Single(static_cast<double>(noise.evaluate(Single(static_cast<double>(nx) - d), ny)) -
                                        noise.evaluate(Single(static_cast<double>(nx) + d), ny));
                const float dy = Single(static_cast<double>(noise.evaluate(nx, Single(static_cast<double>(ny) + d))) -
                                        noise.evaluate(nx, Single(static_cast<double>(ny) - d)));
                if (dispersion <= 0.0f) {
                    hit(Single(sx + reach * dx), Single(sy + reach * dy), 7u);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        // Dispersion 0.1 stretches the shift by 1, 1.1 and 1.2 for blue, green and
                        // red, each hit lighting its own channel only.
                        const float ca = Single(1.0 + c * static_cast<double>(dispersion));
                        hit(Single(sx + reach * dx * ca), Single(sy + reach * dy * ca), 1u << c);
                    }
                }
            }
        }
        done[y] = 1;
    });
    TRandomStream(TRandomStream::Jump(start, drawsPerRow * static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

}  // namespace filters
