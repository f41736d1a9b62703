/*
 * Gives a picture a two-colour threshold look, or overwrites it with grey noise; both filters
 * write through pixel::DstData while a ScopedMap is open. The stamp path blurs first, tabulates
 * one colour per brightness sum, then recolours the blurred pixels row by row. The noise path
 * ignores the old pixels and computes each grey from the pixel's coordinates alone.
 */
#include "filters/stamp_texture.h"

#include <array>
#include <cmath>

#include "filters/noise.h"
#include "filters/texture_helpers.h"
#include "pixel/alpha.h"
#include "pixel/services.h"

namespace filters {

using platform::Single;

void StampFilter(TBitmapPtr& bitmap, float radius, float threshold, float softness, TAlphaColor lowColour,
                 TAlphaColor highColour)
{
    pixel::RefreshFilter();
    pixel::GaussianBlur(bitmap, radius, true);
    if (!bitmap) return;
    // The band is in units of R + G + B: threshold 0.5 with softness 0.2 gives about 306 to 459.
    const float lower = Single(765.0 * (static_cast<double>(threshold) - static_cast<double>(softness) * 0.5));
    const float upper = Single(765.0 * (static_cast<double>(threshold) + static_cast<double>(softness) * 0.5));

    // The brightness takes only 766 values: the colour of each, once.
    std::array<TAlphaColor, 766> colourOf{};
    // The top byte is cleared so that each pixel's own alpha can be OR-ed in below.
    for (int s = 0; s <= 765; ++s)
        colourOf[s] = pixel::mixColors(pixel::smoothStep(lower, upper, static_cast<float>(s)), lowColour, highColour) &
                      0x00FFFFFFu;

    // Bound only after the blur, which makes the variable designate a new bitmap.
    TBitmap& b = *bitmap;
    pixel::ScopedMap map(b, pixel::DstData);
    if (!map) return;
    const int width = b.Width();
    TAlphaColor* slots = pixel::DstData.Slots();
    pixel::PassRowsParallel(b.Height(), [&](int y) {
        for (int x = 0; x < width; ++x) {
            TAlphaColor& p = slots[pixel::Fix(b, static_cast<int64_t>(y) * width + x)];
            const int s = pixel::RedComponent(p) + pixel::GreenComponent(p) + pixel::BlueComponent(p);
            p = colourOf[s] | (p & 0xFF000000u);
        }
    });
}

void TextureFilter(TBitmap& bitmap, float scale, float stretch, float angle, float amount, float turbulence, float gain,
                   float bias)
{
    pixel::RefreshFilter();
    scale = SafeScale(scale);
    const float cosA = Single(std::cos(static_cast<double>(angle)));
    const float sinA = Single(std::sin(static_cast<double>(angle)));
    pixel::ScopedMap map(bitmap, pixel::DstData);
    if (!map) return;
    const int width = bitmap.Width();
    TAlphaColor* slots = pixel::DstData.Slots();
    pixel::PassRowsParallel(bitmap.Height(), [&](int y) {
        for (int x = 0; x < width; ++x) {
            const float nx = Single((static_cast<double>(cosA) * x + static_cast<double>(sinA) * y) / scale);
            const float ny = Single((static_cast<double>(-sinA) * x + static_cast<double>(cosA) * y) / scale * stretch);
            float f = turbulence == 0.0f ? noise::noise2(nx, ny) : noise::turbulence2(nx, ny, turbulence);
            // Noise is centred on 0, so 0 becomes the middle level 0.5 before shaping.
            f = Single(static_cast<double>(f) * 0.5 + 0.5);
            f = pixel::fgain(f, gain);
            f = pixel::fbias(f, bias);
            // ByteOf saturates instead of wrapping: f = 0.8 with amount 1.5 gives 306, stored as
            // 255.
            const int32_t v = ByteOf(static_cast<double>(f) * amount * 255.0);
            slots[pixel::Fix(bitmap, static_cast<int64_t>(y) * width + x)] = pixel::Color32(v, v, v, 255);
        }
    });
}

}  // namespace filters
