/*
 * Converts packed colours to hue, saturation and lightness and back, once in integer arithmetic
 * and once in single-precision fractions. The functions share no state and can be called in any
 * order. Both reverse conversions take the same path: saturation and lightness give two channel
 * levels, m2 and m1, and a helper picks a channel between them from the hue, shifted a third of a
 * turn forward for red, unshifted for green and a third back for blue. Values are truncated or
 * rounded at fixed points on the way, so merging or reordering steps can change the resulting
 * colours.
 */
#include "pixel/hsl.h"

#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace pixel {

using platform::Floor;
using platform::Round;
using platform::Single;

// ---- Integer HSL ----

void RGBtoHSL2(TAlphaColor c, int32_t& H, int32_t& S, int32_t& L)
{
    const int32_t R = RedComponent(c);
    const int32_t G = GreenComponent(c);
    const int32_t B = BlueComponent(c);
    int32_t max = R > G ? R : G;
    if (B > max) max = B;
    int32_t min = R < G ? R : G;
    if (B < min) min = B;

    L = (max + min) / 2;
    // Greys leave here because delta would be 0, and it is a divisor below.
    if (max == min) {
        H = 0;
        S = 0;
        return;
    }
    // The factor 255 puts S on the 0..255 scale. Pure red has max 255 and min 0, so delta = 65025,
    // L = 127 and S = 65025 / 255 = 255.
    const int32_t delta = (max - min) * 255;
    // L = 127 takes the second branch on purpose (HSLtoRGB2 uses <= 127).
    S = L < 127 ? delta / (max + min) : delta / (510 - max - min);

    // A tie between red and another channel goes to red, then to green.
    int32_t h;
    // A sector spans 255 units before the division by 6; green and blue are centred two and four
    // sectors on, so pure green gives 510 / 6 = 85.
    if (R == max)
        h = ((G - B) * 65025) / delta;
    else if (G == max)
        h = ((B - R) * 65025) / delta + 510;
    else
        h = ((R - G) * 65025) / delta + 1020;
    h /= 6;  // truncates toward zero: -1 div 6 = 0, -10 div 6 = -1
    // Only the red sector can be negative here: magenta gives -255, then -42, then 213.
    if (h < 0) h += 255;
    H = h;
}

namespace {

// All of this is done in 32-bit words with wrap-around: the low byte of the
// result is what counts, and inputs outside 0..255 must not be undefined.
// Shifts are logical on the 32-bit value.
inline uint32_t HueToChannel2(int32_t h, uint32_t m1, uint32_t m2)
{
    if (h > 255)
        h -= 255;
    else if (h < 0)
        h += 255;  // one correction only
    const uint32_t uh = static_cast<uint32_t>(h);
    const uint32_t diff = m2 - m1;
    // In terms of h the limits are 42, 127 and 170: a rise from m1, a plateau at m2, a fall back
    // to m1, then m1 for the rest.
    if (static_cast<int32_t>(uh * 6u) <= 255) return m1 + ((diff * uh * 6u) >> 8);
    if (static_cast<int32_t>(uh * 2u) <= 255) return m2;
    if (static_cast<int32_t>(uh * 3u) <= 511) return m1 + ((diff * (170u - uh) * 6u) >> 8);
    return m1;
}

}  // namespace

TAlphaColor HSLtoRGB2(int32_t H, int32_t S, int32_t L)
{
    uint32_t red, green, blue;
    // The general formula would not keep a grey intact: L = 100 with S = 0 gives m2 = 99 and m1 =
    // 101.
    if (S == 0) {
        red = green = blue = static_cast<uint32_t>(L);
    } else {
        const uint32_t uL = static_cast<uint32_t>(L), uS = static_cast<uint32_t>(S);
        // Pure red comes in as (0, 255, 127): m2 = 127 * 510 >> 8 = 253 and m1 = 254 - 253 = 1. In
        // the upper branch the final 1 keeps m2 within a byte: L = S = 255 gives 510 - 254 - 1 =
        // 255.
        const uint32_t m2 = L <= 127 ? (uL * (uS + 255u)) >> 8 : uL + uS - ((uL * uS) >> 8) - 1u;
        const uint32_t m1 = 2u * uL - m2;
        // Hue arguments near the ends of the int range wrap in 32 bits.
        red = HueToChannel2(static_cast<int32_t>(static_cast<uint32_t>(H) + 85u), m1, m2);
        green = HueToChannel2(H, m1, m2);
        blue = HueToChannel2(static_cast<int32_t>(static_cast<uint32_t>(H) - 85u), m1, m2);
    }
    return Color32(red, green, blue, 0);
}

// ---- Float HSL ----

void RGBtoHSL(TAlphaColor c, float& H, float& S, float& L)
{
    constexpr double kInv255 = 0.00392156862745098;
    const float r = Single(RedComponent(c) * kInv255);
    const float g = Single(GreenComponent(c) * kInv255);
    const float b = Single(BlueComponent(c) * kInv255);
    const float gbMax = g > b ? g : b;
    const float gbMin = g < b ? g : b;
    const float max = r > gbMax ? r : gbMax;
    const float min = r < gbMin ? r : gbMin;

    L = Single((static_cast<double>(max) + min) * 0.5);
    if (max == min) {
        H = 0;
        S = 0;
        return;
    }
    const float d = Single(static_cast<double>(max) - min);
    if (L < 0.5f)
        S = Single(static_cast<double>(d) / (static_cast<double>(max) + min));
    else
        S = Single(static_cast<double>(d) / (2.0 - max - min));

    // The exact comparisons hold because max is a copy of one of the three values.
    if (r == max)
        H = Single((static_cast<double>(g) - b) / d);
    else if (g == max)
        H = Single(2.0 + (static_cast<double>(b) - r) / d);
    else
        H = Single(4.0 + (static_cast<double>(r) - g) / d);
    H = Single(static_cast<double>(H) * 0.16666666666666666);
    // Hues just below red come out negative and move up one turn: magenta gives -1/6, then 5/6.
    if (H < 0) H = Single(static_cast<double>(H) + 1.0);
}

namespace {

inline uint32_t HueToChannel(float h, float m1, float m2)
{
    // Floor also brings negative hues into range: -1/3 becomes 2/3.
    h = Single(static_cast<double>(h) - static_cast<double>(Floor(h)));
    const double dh = h;
    double v;
    if (6.0 * dh < 1.0)
        v = m1 + (static_cast<double>(m2) - m1) * dh * 6.0;
    else if (2.0 * dh < 1.0)
        v = m2;
    else if (3.0 * dh < 2.0)
        v = m1 + (static_cast<double>(m2) - m1) * (0.6666666666666666 - dh) * 6.0;
    else
        v = m1;
    return static_cast<uint32_t>(Round(v * 255.0) & 0xFF);
}

}  // namespace

TAlphaColor HSLtoRGB(float H, float S, float L)
{
    uint32_t red, green, blue;
    if (S == 0) {
        red = green = blue = static_cast<uint32_t>(Round(255.0 * L) & 0xFF);
    } else {
        const float m2 = L <= 0.5f ? Single(static_cast<double>(L) * (1.0 + S))
                                   : Single(static_cast<double>(L) + S - static_cast<double>(L) * S);
        // m1 and m2 lie equally far from L. Pure red (0, 1, 0.5) gives m2 = 1 and m1 = 0, hence
        // 255, 0, 0.
        const float m1 = Single(2.0 * L - m2);
        red = HueToChannel(Single(static_cast<double>(H) + 0.3333333333333333), m1, m2);
        green = HueToChannel(H, m1, m2);
        blue = HueToChannel(Single(static_cast<double>(H) - 0.3333333333333333), m1, m2);
    }
    return Color32(red, green, blue);
}

}  // namespace pixel
