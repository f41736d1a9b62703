/*
 * Supplies the scalar shaping curves, interpolation and per-channel colour mixes of pixel effects,
 * plus a cleaning step for finished bitmaps. Intermediate values are worked out in double and
 * narrowed by Single at fixed points, so moving a narrowing can change results. Colour functions
 * unpack channels, work on each and repack them.
 */
#include "pixel/pixel_core.h"

#include <algorithm>

namespace pixel {

using platform::Round;
using platform::Single;
using platform::Trunc;

// Shared by every pass that maps its destination here, CleanBitmap included; a pass closes its own
// mapping before calling CleanBitmap, as LinearPass does.
TBitmapData DstData;
TBitmapData RampData;
TBitmapData SrcData;

// Remainder that takes the sign of a positive b: -7 by 3 leaves -1, then becomes 2. b must not be
// 0.
int32_t fmod(int32_t a, int32_t b)
{
    const int32_t r = static_cast<int32_t>(a - static_cast<int64_t>(b) * Trunc(static_cast<double>(a) / b));
    return r < 0 ? r + b : r;
}

float fmod2(float a, float b)
{
    const float r = Single(static_cast<double>(a) - static_cast<double>(b) * Trunc(static_cast<double>(a) / b));
    return r < 0 ? Single(static_cast<double>(r) + b) : r;
}

// Bends 0..1 so that 0.5 maps to b; b = 0.5 changes nothing, and b must not be 0.
float fbias(float a, float b) { return Single(a / ((1.0 / b - 2.0) * (1.0 - a) + 1.0)); }

// Two mirrored bias halves meeting at 0.5: with b = 0.25, 0.25 gives 0.125 and 0.75 gives 0.875.
float fgain(float a, float b)
{
    const float c = Single((1.0 / b - 2.0) * (1.0 - 2.0 * a));
    if (a < 0.5f) return Single(a / (static_cast<double>(c) + 1.0));
    return Single((static_cast<double>(c) - a) / (static_cast<double>(c) - 1.0));
}

float smoothStep(float a, float b, float x)
{
    if (x < a) return 0.0f;
    // With a equal to b, one of the two returns is taken, so the division by b - a is not reached.
    if (x >= b) return 1.0f;
    const float t = Single((static_cast<double>(x) - a) / (static_cast<double>(b) - a));
    return Single(static_cast<double>(t) * t * (3.0 - 2.0 * t));
}

int32_t lerp(float t, int32_t a, int32_t b)
{
    // Truncates after adding: halfway from 10 to 21 is 15. t is not limited, so values outside
    // 0..1 extrapolate.
    return static_cast<int32_t>(Trunc(a + static_cast<double>(t) * (b - a)));
}

float triangle(float x)
{
    const float r = fmod2(x, 1.0f);
    return r < 0.5f ? Single(2.0 * r) : Single(2.0 * (1.0 - r));
}

TAlphaColor mixColors(float t, TAlphaColor c1, TAlphaColor c2)
{
    return Color32(lerp(t, RedComponent(c1), RedComponent(c2)), lerp(t, GreenComponent(c1), GreenComponent(c2)),
                   lerp(t, BlueComponent(c1), BlueComponent(c2)), lerp(t, AlphaComponent(c1), AlphaComponent(c2)));
}

TAlphaColor mixColorsBokeh(float fa, float fc, TAlphaColor c1, TAlphaColor c2)
{
    // At fa = 0 alpha comes from c2, where lerp would have given c1's.
    const int32_t alpha = fa == 0.0f ? AlphaComponent(c2) : lerp(fa, AlphaComponent(c1), AlphaComponent(c2));
    return Color32(lerp(fc, RedComponent(c1), RedComponent(c2)), lerp(fc, GreenComponent(c1), GreenComponent(c2)),
                   lerp(fc, BlueComponent(c1), BlueComponent(c2)), alpha);
}

// Alpha is c2's, so argument order matters.
TAlphaColor combinePixelsMax(TAlphaColor c1, TAlphaColor c2)
{
    return Color32(std::max(RedComponent(c1), RedComponent(c2)), std::max(GreenComponent(c1), GreenComponent(c2)),
                   std::max(BlueComponent(c1), BlueComponent(c2)), AlphaComponent(c2));
}

TAlphaColor combinePixelsMin(TAlphaColor c1, TAlphaColor c2)
{
    return Color32(std::min(RedComponent(c1), RedComponent(c2)), std::min(GreenComponent(c1), GreenComponent(c2)),
                   std::min(BlueComponent(c1), BlueComponent(c2)), AlphaComponent(c2));
}

TAlphaColor bilinearInterpolate(float x, float y, TAlphaColor nw, TAlphaColor ne, TAlphaColor sw, TAlphaColor se)
{
    const float m0 = Single(1.0 - x);
    const float m1 = Single(1.0 - y);
    uint32_t result = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double a = (nw >> shift) & 0xFF, b = (ne >> shift) & 0xFF;
        const double c = (sw >> shift) & 0xFF, d = (se >> shift) & 0xFF;
        const float top = Single(m0 * a + x * b);
        const float bottom = Single(m0 * c + x * d);
        // x and y must lie in 0..1, or v could leave the byte and disturb other channels.
        const int64_t v = Trunc(static_cast<double>(m1) * top + static_cast<double>(y) * bottom);
        result |= static_cast<uint32_t>(v) << shift;
    }
    return result;
}

void CleanBitmap(TBitmap& bitmap)
{
    ScopedMap map(bitmap, DstData);
    if (!map) return;
    CleanRows(bitmap.Width(), DstData.Pitch, bitmap.Height(), [](int y) { return DstData.GetScanline(y); });
}

}  // namespace pixel
