/*
 * Checks two colour conversions in both directions: an integer pair on a 0 to 255 scale and a
 * float pair on a 0 to 1 scale. The integer tests compare with worked tables, then send colours
 * out and back and accept a small loss; the float tests expect the same trip to be exact. Alpha
 * does not survive either trip: HSLtoRGB2 returns alpha 0 and HSLtoRGB returns alpha 255. The
 * tests share no state, so they can run in any order.
 */
#include "pixel/hsl.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "platform/numeric.h"

using namespace pixel;

namespace {

struct Hsl2Case {
    TAlphaColor colour;
    int32_t h, s, l;
    const char* why;
};

TEST(IntegerHsl, RGBtoHSL2Table)
{
    // The last row worked through, for (200, 100, 30): L = 230 div 2 = 115, S = 170 x 255 div 230
    // = 188, and the hue is (100 - 30) x 255 div 170 = 105, then 105 div 6 = 17. A full turn of
    // hue is 255, which is why a negative hue is wrapped by adding 255.
    const Hsl2Case cases[] = {
        {0xFFFF0000u, 0, 255, 127, "pure red"},
        {0xFF00FF00u, 85, 255, 127, "pure green"},
        {0xFF0000FFu, 170, 255, 127, "pure blue"},
        {0xFFFF0001u, 0, 255, 127, "h = -1, and -1 div 6 truncates to 0"},
        {0xFFFF000Au, 254, 255, 127, "h = -10, -10 div 6 = -1, wrapped to 254"},
        {0xFFFF00FFu, 213, 255, 127, "magenta: -255 div 6 = -42, + 255"},
        {0xFFC83636u, 0, 145, 127, "L = 127 takes the 510 - max - min branch (146 otherwise)"},
        {0xFF643232u, 0, 85, 75, "L < 127: delta div (max + min)"},
        {0xFFFFFF00u, 42, 255, 127, "red and green tie: red's sector wins"},
        {0xFF00FFFFu, 127, 255, 127, "green and blue tie: green's sector wins"},
        {0x00C8641Eu, 17, 188, 115, "alpha is ignored"},
    };
    for (const auto& c : cases) {
        // No row expects -1, so an output that is left unwritten fails the comparison.
        int32_t h = -1, s = -1, l = -1;
        RGBtoHSL2(c.colour, h, s, l);
        EXPECT_EQ(h, c.h) << c.why;
        EXPECT_EQ(s, c.s) << c.why;
        EXPECT_EQ(l, c.l) << c.why;
    }
}

TEST(IntegerHsl, GreysHaveNoHueNorSaturation)
{
    for (int32_t v = 0; v < 256; ++v) {
        int32_t h = -1, s = -1, l = -1;
        // The product copies v into red, green and blue. With max equal to min there is no
        // difference to derive a hue or saturation from, so both must come out as 0.
        RGBtoHSL2(0xFF000000u | static_cast<uint32_t>(v * 0x010101), h, s, l);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(l, v);
        // Saturation 0 gives the grey of the lightness, for any hue, alpha 0.
        EXPECT_EQ(HSLtoRGB2((v * 7) % 255, 0, v), static_cast<TAlphaColor>(v * 0x010101)) << v;
    }
}

struct Rgb2Case {
    int32_t h, s, l;
    TAlphaColor colour;
    const char* why;
};

TEST(IntegerHsl, HSLtoRGB2Table)
{
    // The rows with hues 300 and -40 take their expected colour from HSLtoRGB2 itself, so they
    // check only that 300 - 255 = 45 and -40 + 255 = 215 give the same result. In the grey row 300
    // mod 256 = 44, which is 2C.
    const Rgb2Case cases[] = {
        {0, 255, 127, 0x00FD0101u, "M2 = 253, M1 = 1: the pinned round trip of pure red"},
        {85, 255, 127, 0x0001FD01u, "green"},
        {85, 255, 200, 0x0091FF91u, "L > 127: M2 = L + S - (L x S) shr 8 - 1 = 255, M1 = 145"},
        {255, 255, 127, 0x00FD0101u, "hue 255 is hue 0"},
        {300, 255, 127, HSLtoRGB2(45, 255, 127), "hue above 255 corrected once"},
        {-40, 255, 127, HSLtoRGB2(215, 255, 127), "negative hue corrected once"},
        {123, 0, 300, 0x002C2C2Cu, "grey keeps the low byte of L"},
    };
    for (const auto& c : cases) EXPECT_EQ(HSLtoRGB2(c.h, c.s, c.l), c.colour) << c.why;
}

TEST(IntegerHsl, FarOutOfRangeInputsStayDefined)
{
    // No clamping and no undefined arithmetic: any int gives some colour with alpha 0.
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), -100000, -256, 256, 100000,
                                std::numeric_limits<int32_t>::max()};
    for (int32_t a : extremes)
        for (int32_t b : extremes) {
            // Two of the three arguments are extreme at a time while the third stays at 100. Only
            // the alpha byte is compared, so the colour itself is not pinned.
            EXPECT_EQ(HSLtoRGB2(a, b, 100) >> 24, 0u);
            EXPECT_EQ(HSLtoRGB2(100, a, b) >> 24, 0u);
            EXPECT_EQ(HSLtoRGB2(b, 100, a) >> 24, 0u);
        }
}

TEST(IntegerHsl, RoundTripStaysClose)
{
    // The integer pair is lossy: pure red comes back as (253, 1, 1), alpha 0.
    int32_t rh, rs, rl;
    RGBtoHSL2(0xFFFF0000u, rh, rs, rl);
    EXPECT_EQ(HSLtoRGB2(rh, rs, rl), 0x00FD0101u);
    // Every colour comes back within a few steps per channel.
    int worst = 0;
    // Steps of 3, 5 and 7 sample 86 x 52 x 37 colours; red and green reach 255, blue ends at 252.
    for (uint32_t r = 0; r < 256; r += 3)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 7) {
                const TAlphaColor c = 0xFF000000u | (r << 16) | (g << 8) | b;
                int32_t h, s, l;
                RGBtoHSL2(c, h, s, l);
                const TAlphaColor back = HSLtoRGB2(h, s, l);
                ASSERT_EQ(back >> 24, 0u);
                for (int shift : {16, 8, 0}) {
                    // Both channels become int before the subtraction, because in unsigned
                    // arithmetic 3 - 5 would wrap to a huge number.
                    const int d =
                        std::abs(static_cast<int>((back >> shift) & 0xFF) - static_cast<int>((c >> shift) & 0xFF));
                    if (d > worst) worst = d;
                }
            }
    EXPECT_LE(worst, 10);
}

// ---- Float pair ----

TEST(FloatHsl, RGBtoHSLPrimaries)
{
    struct Case {
        TAlphaColor colour;
        float h, s, l;
    };
    // Hue is a fraction of a full turn, a sixth per sector: magenta starts as -1/6 and becomes
    // 5/6.
    const Case cases[] = {
        {0xFFFF0000u, 0.0f, 1.0f, 0.5f},
        {0xFF00FF00u, 1.0f / 3.0f, 1.0f, 0.5f},
        {0xFF0000FFu, 2.0f / 3.0f, 1.0f, 0.5f},
        {0xFFFF00FFu, 5.0f / 6.0f, 1.0f, 0.5f},  // negative sector value wrapped by + 1
        {0x00808080u, 0.0f, 0.0f, 128.0f / 255.0f},
    };
    for (const auto& c : cases) {
        float h = -1, s = -1, l = -1;
        RGBtoHSL(c.colour, h, s, l);
        EXPECT_NEAR(h, c.h, 1e-6f) << std::hex << c.colour;
        EXPECT_NEAR(s, c.s, 1e-6f) << std::hex << c.colour;
        EXPECT_NEAR(l, c.l, 1e-6f) << std::hex << c.colour;
        // The range is half open, since a hue of 1 would be a second value for red.
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
}

TEST(FloatHsl, HSLtoRGBEdges)
{
    EXPECT_EQ(HSLtoRGB(0.3f, 0.0f, 0.5f), 0xFF808080u);  // Round(127.5) = 128, alpha 255
    EXPECT_EQ(HSLtoRGB(0.0f, 1.0f, 0.5f), 0xFFFF0000u);
    EXPECT_EQ(HSLtoRGB(0.0f, 0.0f, 0.0f), 0xFF000000u);
    for (float s : {0.25f, 0.7f, 1.0f})
        for (float l : {0.2f, 0.5f, 0.8f}) {
            if (l != 0.5f) {
                EXPECT_EQ(HSLtoRGB(1.25f, s, l), HSLtoRGB(0.25f, s, l)) << s << " " << l;
            }
            EXPECT_EQ(HSLtoRGB(-0.5f, s, l), HSLtoRGB(0.5f, s, l)) << s << " " << l;
        }
    // Hue wraps through the fractional part of a single: 1.25 + 1/3 held as a
    // single is coarser than 0.25 + 1/3, and at lightness 0.5 the red channel
    // lands on an exact half (127.5), so that one channel differs by a step.
    EXPECT_EQ(HSLtoRGB(0.25f, 0.7f, 0.5f), 0xFF80D926u);
    // Green 0.85 x 255 = 216.75 gives D9 and blue 0.15 x 255 = 38.25 gives 26 for both hues.
    EXPECT_EQ(HSLtoRGB(1.25f, 0.7f, 0.5f), 0xFF7FD926u);
    // Lightness beyond 1 overflows a channel: its low byte is kept.
    EXPECT_EQ(HSLtoRGB(0.0f, 0.0f, 2.0f), 0xFFFEFEFEu);  // Round(510) and $FF
}

TEST(FloatHsl, NaNRaisesInsteadOfUndefinedBehaviour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(HSLtoRGB(nan, 0.5f, 0.5f), platform::EInvalidOp);
    // Saturation 0 gives a grey, so this covers a NaN lightness without colour as well.
    EXPECT_THROW(HSLtoRGB(0.5f, 0.0f, nan), platform::EInvalidOp);
}

TEST(FloatHsl, RoundTripIsExactAndOpaque)
{
    for (uint32_t r = 0; r < 256; r += 3)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 7) {
                // A source alpha of 0x40 shows that the opaque result does not simply carry the
                // source's alpha along.
                const TAlphaColor c = 0x40000000u | (r << 16) | (g << 8) | b;
                float h, s, l;
                RGBtoHSL(c, h, s, l);
                ASSERT_EQ(HSLtoRGB(h, s, l), c | 0xFF000000u) << std::hex << c;
            }
}

}  // namespace
