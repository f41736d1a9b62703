/*
 * Draws wood grain from layered gradient noise, as grey or through the colour ramp. WoodFilter
 * loads the ramp and maps it and the bitmap, then computes rows in parallel, each from its own
 * coordinates. At two exact angles a row also needs a random draw, so the state of Rnd is read
 * before the pass and put back, advanced, after it.
 */
#include "filters/wood.h"

#include <cmath>
#include <optional>
#include <vector>

#include "filters/noise.h"
#include "filters/random_stream.h"
#include "filters/texture_helpers.h"
#include "pixel/gradient.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace filters {

using platform::Single;
using platform::Trunc;

void WoodFilter(TBitmap& bitmap, const TWoodParams& params)
{
    pixel::RefreshFilter();
    pixel::StringToGradient(params.gradientText);
    // The pass reads its parameters from locals.
    const float stretch = params.stretch, angle = params.angle, rings = params.rings;
    const float turbulence = params.turbulence, fibres = params.fibres, gain = params.gain;
    const bool monochrome = params.monochrome, transparent = params.transparent;
    std::optional<pixel::ScopedMap> rampMap;
    // Ramp may be null, which only the monochrome form can do without; the map stays open until
    // the function returns.
    if (pixel::Ramp) rampMap.emplace(*pixel::Ramp, pixel::RampData);
    if (!monochrome && !(rampMap && *rampMap)) return;  // no ramp to look colours up in

    const float scale = SafeScale(params.scale);
    const float m00 = Single(std::cos(static_cast<double>(angle)));
    const float m01 = Single(std::sin(static_cast<double>(angle)));
    const float m10 = Single(-std::sin(static_cast<double>(angle)));
    const float m11 = Single(std::cos(static_cast<double>(angle)));
    // Rounding to single makes the default angle, a rounded 90 degrees in radians, come out as
    // exactly 90.
    const float degrees = Single(static_cast<double>(angle) * 57.29577951308232);
    const bool drawsFibreFrequency = degrees == 90.0f || degrees == 270.0f;

    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int W = bitmap.Width();
    const int H = bitmap.Height();
    const uint32_t start = TRandomStream::FromRnd().State();
    std::vector<uint8_t> done(static_cast<size_t>(H), 0);
    pixel::PassRowsParallel(H, [&](int y) {
        int32_t F = 50;
        if (drawsFibreFrequency) {
            // Each row makes one draw, so row y jumps y draws ahead and the result does not depend
            // on thread order.
            TRandomStream rnd(TRandomStream::Jump(start, static_cast<uint64_t>(y)));
            F = rnd.Random(50);
        }
        TAlphaColor* row = pixel::DstData.GetScanline(y);
        for (int x = 0; x < W; ++x) {
            const float nx = Single((static_cast<double>(m00) * x + static_cast<double>(m01) * y) / scale);
            const float ny = Single((static_cast<double>(m10) * x + static_cast<double>(m11) * y) / scale * stretch);
            float t = Single(noise::noise2(nx, ny) + 0.1 * turbulence *
                                                         noise::noise2(Single(static_cast<double>(nx) * 0.05),
                                                                       Single(static_cast<double>(ny) * 20.0)));
            t = Single(static_cast<double>(t) * 0.5 + 0.5);
            t = Single(static_cast<double>(t) * rings * 50.0);
            // Keeping the fraction makes repeating rings: t = 0.5 with rings 0.5 gives 12.5, hence
            // 0.5.
            t = Single(static_cast<double>(t) - static_cast<double>(Trunc(t)));
            // Fades the ramp back to 0 between gain and 1, so a ring ends without a hard jump.
            t = Single(static_cast<double>(t) * (1.0 - pixel::smoothStep(gain, 1.0f, t)));
            // Multiplying by scale undoes the earlier division, so the fibres keep their fineness
            // across the grain whatever the scale.
            t = Single(t + static_cast<double>(fibres) * noise::noise2(Single(static_cast<double>(nx) * scale),
                                                                       Single(static_cast<double>(ny) * F)));
            // Read before the pixel is overwritten below.
            const int32_t alpha = transparent ? pixel::AlphaComponent(row[x]) : 255;
            if (monochrome) {
                const int32_t v = ByteOf(static_cast<double>(t) * 255.0);
                row[x] = pixel::Color32(v, v, v, alpha);
            } else {
                row[x] = pixel::SetAlpha(pixel::colormap_getColor2(FiniteOrZero(t)), alpha);
            }
        }
        done[y] = 1;
    });
    // Rnd advances only by the unbroken run of finished rows: flags 1, 1, 0, 1 count as 2 draws.
    if (drawsFibreFrequency)
        TRandomStream(TRandomStream::Jump(start, static_cast<uint64_t>(RowsDone(done)))).StoreInRnd();
}

}  // namespace filters
