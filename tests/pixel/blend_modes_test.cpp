/*
 * Holds ARGBBlendByMode to results worked out by hand, then uses it as the reference for the other
 * ways in: the named TBlendMode operations and ARGBBlendRowByMode must give the same pixels. The
 * mode number is also the index into BlendModeList and into the array of operations, so their
 * orders must agree. The two lookup tables are checked separately, by chosen entries and then by
 * rules over the whole index range. Colours are 0xAARRGGBB, and "div" in the workings drops the
 * fraction.
 */
#include "pixel/blend_modes.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/numeric.h"

using namespace pixel;

namespace {

// A few pixels that exercise the composite: opaque, translucent, transparent.
const TAlphaColor kSamples[] = {0xFFC8641Eu, 0xFF3C96F0u, 0x80C8641Eu, 0x013C96F0u, 0x00000000u,
                                0xFFFFFFFFu, 0xFF000000u, 0x7F808080u, 0x00FF00FFu};

TEST(BlendModes, NamesAreThePresetFormat)
{
    // The position in this array is the mode number, counted from 0: "Soft Light" is 4 and "Blue"
    // is 36. Swapping two names therefore fails the test even though both are still in the list.
    const char* const expected[] = {
        "Normal",
        "Multiply",
        "Screen",
        "Overlay",
        "Soft Light",
        "Hard Light",
        "Bright Light",
        "Color Dodge",
        "Color Burn",
        "Darken",
        "Lighten",
        "Difference",
        "Negation",
        "Exclusion",
        "Hue",
        "Saturation",
        "Color",
        "Luminosity",
        "Average",
        "Inverse Color Dodge",
        "Inverse Color Burn",
        "Soft Color Dodge",
        "Soft Color Burn",
        "Reflect",
        "Glow",
        "Freeze",
        "Heat",
        "Additive",
        "Subtractive",
        "Interpolation",
        "Stamp",
        "XOR",
        "AND",
        "OR",
        "Red",
        "Green",
        "Blue",
    };
    const QStringList list = BlendModeList();
    // The size is asserted first because the loop and the lookups below index the list and would
    // run past the end of a shorter one.
    ASSERT_EQ(list.size(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(list[i].toStdString(), expected[i]) << "mode " << i;
    // These lookups go through the enum constants and tie them to the list. The loop above uses
    // plain numbers and would not notice a constant with the wrong value.
    EXPECT_EQ(list[bbmSoftLightXF32], "Soft Light");
    EXPECT_EQ(list[bbmXOR32], "XOR");
    EXPECT_EQ(list[bbmBlue32], "Blue");
}

// SqrtTable[i] = Round(sqrt i), capped at 255; CosineTab[i] = Round(64 -
// 64 cos(i pi / 255)). Entries worked out by hand, then every entry against
// an integer rule rather than the floating formula.
TEST(BlendModes, Tables)
{
    InitTables();  // harmless
    struct Entry {
        int i, value;
        const char* working;
    };
    // Half-way between k and k + 1 the square is k(k + 1) + 0.25, so k(k + 1) is the last index
    // that rounds to k and the next index is the first that rounds to k + 1. The pairs 6 and 7, 56
    // and 57, 16256 and 16257 sit on either side of such a step.
    const Entry roots[] = {
        {0, 0, "sqrt 0 = 0"},
        {1, 1, "sqrt 1 = 1"},
        {2, 1, "1.414 -> 1"},
        {3, 2, "1.732 -> 2"},
        {6, 2, "2.449 -> 2 (6 = 2 x 3, the last below 2.5)"},
        {7, 3, "2.646 -> 3"},
        {56, 7, "7.483 -> 7 (56 = 7 x 8)"},
        {57, 8, "7.550 -> 8"},
        {100, 10, "sqrt 100 = 10"},
        {16256, 127, "127.499 -> 127 (16256 = 127 x 128)"},
        {16257, 128, "127.503 -> 128"},
        {65280, 255, "255.4995 -> 255 (65280 = 255 x 256)"},
        {65281, 255, "255.5015 -> 256, capped"},
        {65535, 255, "255.998 -> 256, capped"},
    };
    for (const Entry& e : roots) EXPECT_EQ(SqrtTable[e.i], e.value) << "SqrtTable[" << e.i << "]: " << e.working;
    // sqrt i is never a half (k + 0.5 squared is not whole), so Round(sqrt i)
    // = t exactly when (2t - 1)^2 < 4i < (2t + 1)^2.
    for (int64_t i = 0; i < 65536; ++i) {
        const int64_t t = SqrtTable[i];
        // Above 65280 the cap takes over and the rule below no longer holds: for i = 65281, 4i =
        // 261124 is already more than 511 squared = 261121, while the entry stays at 255.
        if (i > 65280) {
            ASSERT_EQ(t, 255) << i;
            continue;
        }
        // The t == 0 escape is needed for i = 0, where (2t - 1) squared is 1 and not below 0. It
        // cannot hide a wrong zero elsewhere, because the next check then demands 4i < 1.
        ASSERT_TRUE((2 * t - 1) * (2 * t - 1) < 4 * i || t == 0) << i;
        ASSERT_LT(4 * i, (2 * t + 1) * (2 * t + 1)) << i;
    }

    // The pairs 10 and 11, 244 and 245 straddle a rounding step, and they are mirror images: 10 +
    // 245 = 255 and 11 + 244 = 255, with values 0 + 128 and 1 + 127.
    const Entry cosines[] = {
        {0, 0, "64 - 64 cos 0 = 0"},
        {1, 0, "64 - 64 x 0.99992 = 0.005 -> 0"},
        {10, 0, "64 - 64 x 0.99242 = 0.485 -> 0"},
        {11, 1, "64 - 64 x 0.99083 = 0.587 -> 1"},
        {51, 12, "i pi / 255 = 36 degrees: 64 - 64 x 0.80902 = 12.223 -> 12"},
        {64, 19, "45.18 degrees: 64 - 64 x 0.70493 = 18.885 -> 19"},
        {85, 32, "60 degrees: 64 - 32 = 32"},
        {127, 64, "89.65 degrees: 64 - 64 x 0.00616 = 63.606 -> 64"},
        {128, 64, "90.35 degrees: 64 + 0.394 = 64.394 -> 64"},
        {170, 96, "120 degrees: 64 + 32 = 96"},
        {204, 116, "144 degrees: 64 + 51.777 = 115.777 -> 116"},
        {244, 127, "172.24 degrees: 64 + 63.413 = 127.413 -> 127"},
        {245, 128, "172.94 degrees: 64 + 63.515 = 127.515 -> 128"},
        {255, 128, "180 degrees: 64 + 64 = 128"},
    };
    for (const Entry& e : cosines) EXPECT_EQ(CosineTab[e.i], e.value) << "CosineTab[" << e.i << "]: " << e.working;
    // cos(pi - x) = -cos x: the table rises and mirrors around 64.
    for (int i = 0; i < 256; ++i) {
        // For example, entries 51 and 204 hold 12 and 116, which add up to 128.
        ASSERT_EQ(CosineTab[i] + CosineTab[255 - i], 128) << i;
        // The mirror rule alone would accept a table that wobbles in the same way on both sides,
        // so the order of neighbours is checked too. Equal neighbours are allowed, as entries 127
        // and 128 are both 64.
        if (i > 0) {
            ASSERT_GE(CosineTab[i], CosineTab[i - 1]) << i;
        }
    }
}

// Opaque F = (200, 100, 30) over opaque B = (60, 150, 240) at full opacity:
// the result channels are the mode's X values, worked out by hand.
struct OpaqueCase {
    TBlendMode32 mode;
    // The whole pixel is compared, alpha included: opaque over opaque must stay opaque, so each
    // value here starts with FF.
    TAlphaColor expected;
    const char* working;
};

// With both alphas and the opacity at 255 the composite reduces to X alone. For Multiply, red: T =
// 255 x (200 - 255 x (200 - 47) div 255) = 255 x 47, and 60 - 60 + 47 = 47, which is the 2F in the
// expected pixel.
TEST(BlendModes, OpaquePairGivesTheModeValues)
{
    const TAlphaColor F = 0xFFC8641Eu, B = 0xFF3C96F0u;
    // Some modes, such as Saturation and Glow, have no hand-worked value here. The later loops
    // over all modes still hold them to the general rules.
    const OpaqueCase cases[] = {
        {bbmNormal32, 0xFFC8641Eu, "Fc"},
        {bbmMultiply32, 0xFF2F3A1Cu, "12000 div 255 = 47, 15000 div 255 = 58, 7200 div 255 = 28"},
        {bbmScreen32, 0xFFD5C0F2u, "255 - 10725 div 255 = 213, 255 - 63 = 192, 255 - 13 = 242"},
        {bbmOverlay32, 0xFF5D80E5u, "B=60 < 128: 12000 shr 7 = 93; 255 - 16275 div 128 = 128; 255 - 26 = 229"},
        {bbmSoftLightXF32, 0xFF5688E5u, "47 + 60 x 166 div 255 = 86; 58 + 78 = 136; 28 + 201 = 229"},
        {bbmHardLight32, 0xFFAC7538u, "F=200 >= 128: 255 - 10725 div 128 = 172; 15000 shr 7 = 117; 56"},
        {bbmBrightLight32, 0xFF6E7A55u, "Round(sqrt 12000) = 110, sqrt 15000 -> 122, sqrt 7200 -> 85"},
        {bbmColorDodge32, 0xFFFFF6FFu, "15300 div 55 capped 255; 38250 div 155 = 246; 272 capped"},
        {bbmColorBurn32, 0xFF070080u, "255 - 248 = 7; 255 - 267 -> 0; 255 - 127 = 128"},
        {bbmDarken32, 0xFF3C641Eu, "min"},
        {bbmLighten32, 0xFFC896F0u, "max"},
        {bbmDifference32, 0xFF8C32D2u, "140, 50, 210"},
        {bbmNegation32, 0xFFFAFAF0u, "255 - |-5|, 255 - |5|, 255 - |-15|"},
        {bbmExclusion32, 0xFFA785D6u, "260 - 93, 250 - 117, 270 - 56"},
        {bbmHue32, 0xFFF0833Cu, "HSLtoRGB2(17, 218, 150): M2 = 240, M1 = 60"},
        {bbmAverage32, 0xFF827D87u, "260 shr 1, 250 shr 1, 270 shr 1"},
        {bbmReflect32, 0xFF4191FFu, "3600 div 55 = 65, 22500 div 155 = 145, 57600 div 225 = 256 capped"},
        {bbmAdditive32, 0xFFFFFAFFu, "min(255, sum)"},
        {bbmSubtractive32, 0xFF04000Eu, "260 - 256 = 4; 250 < 256 -> 0; 270 - 256 = 14"},
        {bbmStamp32, 0xFFCD5F2Du, "60 + 400 - 255, 150 + 200 - 255, 240 + 60 - 255"},
        {bbmXOR32, 0xFFF4F2EEu, "200 xor 60, 100 xor 150, 30 xor 240"},
        {bbmAND32, 0xFF080410u, "200 and 60, 100 and 150, 30 and 240"},
        {bbmOR32, 0xFFFCF6FEu, "200 or 60, 100 or 150, 30 or 240"},
        {bbmRed32, 0xFFC896F0u, "F's red, B's green and blue"},
        {bbmGreen32, 0xFF3C64F0u, "F's green"},
        {bbmBlue32, 0xFF3C961Eu, "F's blue"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ARGBBlendByMode(F, B, 255, c.mode), c.expected)
            << BlendModeList()[c.mode].toStdString() << ": " << c.working;
    }
}

TEST(BlendModes, PinnedCases)
{
    // Normal, fa = 128, ra = 255: red 0 - 0 + 128 x 255 div 255 = 128, blue 255 - 128 = 127;
    // the same whether the 128 comes from F's alpha or from the opacity.
    EXPECT_EQ(ARGBBlendByMode(0x80FF0000u, 0xFF0000FFu, 255, bbmNormal32), 0xFF80007Fu);
    EXPECT_EQ(ARGBBlendByMode(0xFFFF0000u, 0xFF0000FFu, 128, bbmNormal32), 0xFF80007Fu);
    // 128 x 128 = 16384, and 16384 div 255 = 64, or 0x40, in each channel.
    EXPECT_EQ(ARGBBlendByMode(0xFF808080u, 0xFF808080u, 255, bbmMultiply32), 0xFF404040u);
    // 128 + 128 = 256 is not above 256: black, not a grey of 1.
    EXPECT_EQ(ARGBBlendByMode(0xFF808080u, 0xFF808080u, 255, bbmSubtractive32), 0xFF000000u);
    // Hue of red on green: the integer HSL round trip of pure red.
    EXPECT_EQ(ARGBBlendByMode(0xFFFF0000u, 0xFF00FF00u, 255, bbmHue32), 0xFFFD0101u);
}

// Translucent pairs, worked out through the composite by hand.
TEST(BlendModes, TranslucentComposite)
{
    // Multiply, fa = ba = 128: ra = 256 - 16384 div 255 = 192.
    // red: T = 128 x (200 - 128 x 153 div 255) = 15872; 60 - 7680 div 192 + 15872 div 192 = 102.
    // green: T = 128 x (100 - 5376 div 255) = 10112; 150 - 100 + 52 = 102.
    // blue: T = 128 x (30 - 256 div 255) = 3712; 240 - 160 + 19 = 99.
    EXPECT_EQ(ARGBBlendByMode(0x80C8641Eu, 0x803C96F0u, 255, bbmMultiply32), 0xC0666663u);
    // Red mode over a half-transparent B: green and blue take X = Bc but F
    // still shows through: green T = 255 x (100 - 128 x (-50) div 255), where
    // -6400 div 255 truncates to -25 (not -26), so green = 125; blue = 135.
    EXPECT_EQ(ARGBBlendByMode(0xFFC8641Eu, 0x803C96F0u, 255, bbmRed32), 0xFFC87D87u);
}

// B must come back bit for bit, not just look the same. The samples include 0x00FF00FF, a fully
// transparent pixel whose hidden colour would be lost if the composite were run or the pixel
// cleared.
TEST(BlendModes, NothingToBlendLeavesBExactly)
{
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (TAlphaColor F : kSamples)
            for (TAlphaColor B : kSamples) {
                ASSERT_EQ(ARGBBlendByMode(F, B, 0, mode), B) << mode;                  // opacity 0
                ASSERT_EQ(ARGBBlendByMode(F, B, 0xFF00, mode), B) << mode;             // only the low byte counts
                ASSERT_EQ(ARGBBlendByMode(F & 0x00FFFFFFu, B, 255, mode), B) << mode;  // F transparent
                // fa = alpha x 1 div 255 is 0 unless F is opaque.
                if ((F >> 24) < 255) {
                    ASSERT_EQ(ARGBBlendByMode(F, B, 1, mode), B) << mode;
                }
            }
}

TEST(BlendModes, TransparentBackgroundTakesTheForeground)
{
    // With B's alpha at 0 the mode's value has no weight, so the result is F in every mode. The
    // opaque F values keep the alpha sums simple.
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (TAlphaColor F : {0xFFC8641Eu, 0xFF000000u, 0xFFFFFFFFu, 0xFF010203u}) {
            EXPECT_EQ(ARGBBlendByMode(F, 0x00000000u, 255, mode), F) << mode;
            // The alpha becomes 255 x 128 div 255 = 128, or 0x80. The white hidden in B must
            // cancel out: for red 200, 255 - 128 x 255 div 128 + 128 x 200 div 128 = 200.
            EXPECT_EQ(ARGBBlendByMode(F, 0x00FFFFFFu, 128, mode), (F & 0x00FFFFFFu) | 0x80000000u) << mode;
        }
}

TEST(BlendModes, ModeAndOpacityTakeTheirLowByte)
{
    const TAlphaColor F = 0xFFC8641Eu, B = 0x903C96F0u;
    EXPECT_EQ(ARGBBlendByMode(F, B, 0x1FF, bbmScreen32), ARGBBlendByMode(F, B, 0xFF, bbmScreen32));
    EXPECT_EQ(ARGBBlendByMode(F, B, 0xABCD0080u, bbmScreen32), ARGBBlendByMode(F, B, 0x80, bbmScreen32));
    // Screen is mode 2, so this passes 258, whose low byte is 2 again.
    EXPECT_EQ(ARGBBlendByMode(F, B, 255, 256 + bbmScreen32), ARGBBlendByMode(F, B, 255, bbmScreen32));
    // 37 is the first number past the last mode, and -1 has the low byte 255. None of these
    // selects a mode, so B comes back unchanged even though F is opaque.
    for (int mode : {37, 100, 255, -1}) EXPECT_EQ(ARGBBlendByMode(F, B, 255, mode), B) << mode;
    EXPECT_EQ(ARGBBlendByMode(F, B, 255, static_cast<TBlendMode32>(37)), B);
}

TEST(BlendModes, EveryChannelPairIsDefined)
{
    // Every mode on every (Fc, Bc) pair: no division by zero, opaque stays
    // opaque, and modes that treat the channels alike give a grey for greys.
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (uint32_t f = 0; f < 256; ++f)
            for (uint32_t b = 0; b < 256; ++b) {
                // Multiplying by 0x010101 copies one value into the three channels. The full range
                // matters for modes that divide: Color Dodge divides by 255 - Fc, which is 0 at f
                // = 255, and Color Burn divides by Fc, which is 0 at f = 0.
                const TAlphaColor r =
                    ARGBBlendByMode(0xFF000000u | f * 0x010101u, 0xFF000000u | b * 0x010101u, 255, mode);
                ASSERT_EQ(r >> 24, 255u);
                // This leaves out modes 14 to 17, which work on the three channels together, and
                // modes 34 to 36, which take channels from different pixels. Red mode with f = 200
                // and b = 60 gives (200, 60, 60), which is rightly not a grey.
                const bool perChannel = (mode < bbmHue32 || mode > bbmLuminosity32) && mode < bbmRed32;
                if (perChannel) {
                    ASSERT_EQ((r >> 16) & 0xFF, r & 0xFF) << mode << " " << f << " " << b;
                    ASSERT_EQ((r >> 8) & 0xFF, r & 0xFF) << mode << " " << f << " " << b;
                }
            }
}

TEST(BlendModes, NamedOperationsMatchTheModeValues)
{
    using Op = void (*)(TAlphaColor, TAlphaColor&, TAlphaColor);
    // The index is the mode number, so the order must follow the enum. A new mode needs its
    // operation at the matching place here as well as its name in the list.
    const Op ops[kBlendModeCount] = {
        TBlendMode::NormalBlend,
        TBlendMode::MultiplyBlend,
        TBlendMode::ScreenBlend,
        TBlendMode::OverlayBlend,
        TBlendMode::SoftLightBlend,
        TBlendMode::HardLightBlend,
        TBlendMode::BrightLightBlend,
        TBlendMode::ColorDodgeBlend,
        TBlendMode::ColorBurnBlend,
        TBlendMode::DarkenBlend,
        TBlendMode::LightenBlend,
        TBlendMode::DifferenceBlend,
        TBlendMode::NegationBlend,
        TBlendMode::ExclusionBlend,
        TBlendMode::HueBlend,
        TBlendMode::SaturationBlend,
        TBlendMode::ColorBlend,
        TBlendMode::LuminosityBlend,
        TBlendMode::AverageBlend,
        TBlendMode::InverseColorDodgeBlend,
        TBlendMode::InverseColorBurnBlend,
        TBlendMode::SoftColorDodgeBlend,
        TBlendMode::SoftColorBurnBlend,
        TBlendMode::ReflectBlend,
        TBlendMode::GlowBlend,
        TBlendMode::FreezeBlend,
        TBlendMode::HeatBlend,
        TBlendMode::AdditiveBlend,
        TBlendMode::SubtractiveBlend,
        TBlendMode::InterpolationBlend,
        TBlendMode::StampBlend,
        TBlendMode::xorBlend,
        TBlendMode::andBlend,
        TBlendMode::orBlend,
        TBlendMode::RedBlend,
        TBlendMode::GreenBlend,
        TBlendMode::BlueBlend,
    };
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (TAlphaColor F : kSamples)
            for (TAlphaColor B : kSamples)
                for (TAlphaColor M : {0u, 77u, 255u}) {
                    // The operation writes its result into its second argument, so each call gets
                    // a fresh copy and B stays intact for the reference call.
                    TAlphaColor b = B;
                    ops[mode](F, b, M);
                    ASSERT_EQ(b, ARGBBlendByMode(F, B, M, mode)) << mode;
                }
    TAlphaColor b = 0xFF808080u;
    Blendmode.MultiplyBlend(0xFF808080u, b, 255);  // through the stateless instance
    EXPECT_EQ(b, 0xFF404040u);
}

TEST(BlendModes, RowBlendEqualsPixelBlend)
{
    // Pairs every sample with every other and with itself: 9 x 9 = 81 pixels. The odd length also
    // leaves a remainder at the end of the row when pixels are handled in even-sized groups.
    std::vector<TAlphaColor> F, B;
    for (TAlphaColor f : kSamples)
        for (TAlphaColor b : kSamples) {
            F.push_back(f);
            B.push_back(b);
        }
    // The last two numbers select no mode: 37 is just past the end, and 300 has the low byte 44.
    // The row must then come back as B, the same as for single pixels.
    for (int mode : {0, 1, 14, 28, 34, 36, 37, 300}) {
        for (bool alphaOnly : {false, true})
            for (TAlphaColor M : {0u, 90u, 0x1FFu}) {
                // B's row is both input and output, so each run starts from a new copy.
                std::vector<TAlphaColor> row = B;
                ARGBBlendRowByMode(F.data(), row.data(), row.size(), M, mode, alphaOnly);
                // With alphaOnly the row must act as if F were black with its own alpha:
                // 0x80C8641E counts as 0x80000000. The opacity 0x1FF must act as 255, as it does
                // for a single pixel.
                for (size_t i = 0; i < row.size(); ++i)
                    ASSERT_EQ(row[i], ARGBBlendByMode(alphaOnly ? F[i] & 0xFF000000u : F[i], B[i], M, mode))
                        << mode << " " << i;
            }
    }
    // In place: F and B the same array.
    std::vector<TAlphaColor> same = F, expected(F.size());
    // The expected pixels come from F, which the in-place call does not touch. A row routine that
    // read a foreground pixel again after writing its result would differ from them.
    for (size_t i = 0; i < F.size(); ++i) expected[i] = ARGBBlendByMode(F[i], F[i], 200, bbmScreen32);
    // The alphaOnly argument is left out here, and the expected values use F's full colour, so
    // this also holds the default to false.
    ARGBBlendRowByMode(same.data(), same.data(), same.size(), 200, bbmScreen32);
    EXPECT_EQ(same, expected);
}

}  // namespace
