/*
 * Lays one colour over another, weighting the first by its alpha times an extra weight and the
 * second by its own alpha within what is left.
 */
#include "filters/colour_mixing.h"

#include "platform/numeric.h"

namespace filters::unit2 {

TAlphaColor combinePixels(TAlphaColor first, TAlphaColor second, uint8_t extra)
{
    const int32_t a1 = pixel::AlphaComponent(first);
    const int32_t a2 = pixel::AlphaComponent(second);
    // The general path would give wa = 255, wb = 0 and the same colour.
    if (extra == 255 && a1 == 255) return (first & 0x00FFFFFFu) | (second & 0xFF000000u);
    const int32_t wa = static_cast<int32_t>(platform::Round(a1 * static_cast<double>(extra) / 255.0));
    // With a1 = 255, extra = 128 and a2 = 255, wa = 128 and wb = 127, so red 200 over red 100
    // gives Round(38300 / 255) = 150.
    const int32_t wb = static_cast<int32_t>(platform::Round((255 - wa) * static_cast<double>(a2) / 255.0));
    auto mix = [&](int32_t c1, int32_t c2) {
        return pixel::clamp(static_cast<int32_t>(platform::Round((c1 * wa + c2 * wb) / 255.0)));
    };
    return pixel::Color32(mix(pixel::RedComponent(first), pixel::RedComponent(second)),
                          mix(pixel::GreenComponent(first), pixel::GreenComponent(second)),
                          mix(pixel::BlueComponent(first), pixel::BlueComponent(second)), a2);
}

}  // namespace filters::unit2
