// The 37 blend modes: one TAlphaColor (the foreground F) blended over another
// (the background B) with a master opacity M, of which only the low byte counts.
//
// Presets store a blend-mode choice by its display name, so the names and
// their order (a list index is a mode value) are part of the preset format:
// never reorder, rename or insert.
//
// Every mode shares one composite (signed 32-bit integers, div truncating):
//   fa = (alpha(F) x (M and 255)) div 255; fa = 0 leaves B exactly as it was;
//   ba = alpha(B); ra = (fa + ba - (ba x fa) div 255) and 255;
//   per channel: T = fa x (Fc - (ba x (Fc - X)) div 255),
//                Rc = clamp(Bc - (Bc x fa) div ra + T div ra),
// where X is the mode's value for the channel. Result alpha is ra.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <QStringList>

#include "platform/bitmap.h"

namespace pixel {

using platform::TAlphaColor;

// Held in one byte; values 0..36.
enum TBlendMode32 : uint8_t {
    bbmNormal32 = 0,
    bbmMultiply32 = 1,
    bbmScreen32 = 2,
    bbmOverlay32 = 3,
    bbmSoftLightXF32 = 4,
    bbmHardLight32 = 5,
    bbmBrightLight32 = 6,
    bbmColorDodge32 = 7,
    bbmColorBurn32 = 8,
    bbmDarken32 = 9,
    bbmLighten32 = 10,
    bbmDifference32 = 11,
    bbmNegation32 = 12,
    bbmExclusion32 = 13,
    bbmHue32 = 14,
    bbmSaturation32 = 15,
    bbmColor32 = 16,
    bbmLuminosity32 = 17,
    bbmAverage32 = 18,
    bbmInverseColorDodge32 = 19,
    bbmInverseColorBurn32 = 20,
    bbmSoftColorDodge32 = 21,
    bbmSoftColorBurn32 = 22,
    bbmReflect32 = 23,
    bbmGlow32 = 24,
    bbmFreeze32 = 25,
    bbmHeat32 = 26,
    bbmAdditive32 = 27,
    bbmSubtractive32 = 28,
    bbmInterpolation32 = 29,
    bbmStamp32 = 30,
    bbmXOR32 = 31,
    bbmAND32 = 32,
    bbmOR32 = 33,
    bbmRed32 = 34,
    bbmGreen32 = 35,
    bbmBlue32 = 36,
};

inline constexpr int kBlendModeCount = 37;

// Display names in value order (what BlendModeList returns and presets store).
inline constexpr std::array<const char*, kBlendModeCount> kBlendModeNames = {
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

// A new list of the 37 display names in value order.
QStringList BlendModeList();

// SqrtTable[i] = min(255, Round(sqrt(i))); CosineTab[i] = Round(64 - cos(i x pi / 255) x 64).
// Constant, built at compile time.
extern const uint8_t (&SqrtTable)[65536];
extern const int32_t (&CosineTab)[256];
// Kept for start-up code that fills the tables: they are constant and built at
// compile time, so this does nothing.
void InitTables();

// The per-mode operations: B is replaced by F blended over it with master
// opacity M (low byte). Stateless; call as TBlendMode::NormalBlend(F, B, M)
// or through the instance Blendmode.
struct TBlendMode {
    static void NormalBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void MultiplyBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ScreenBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void OverlayBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void SoftLightBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void HardLightBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void BrightLightBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ColorDodgeBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ColorBurnBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void DarkenBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void LightenBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void DifferenceBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void NegationBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ExclusionBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void HueBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void SaturationBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ColorBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void LuminosityBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void AverageBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void InverseColorDodgeBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void InverseColorBurnBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void SoftColorDodgeBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void SoftColorBurnBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void ReflectBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void GlowBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void FreezeBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void HeatBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void AdditiveBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void SubtractiveBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void InterpolationBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void StampBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void xorBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void andBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void orBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void RedBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void GreenBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
    static void BlueBlend(TAlphaColor F, TAlphaColor& B, TAlphaColor M);
};
inline constexpr TBlendMode Blendmode{};

// F blended over B in `mode` with opacity M (low byte); returns the result.
// The mode is taken as its low byte; a mode byte above 36 returns B unchanged.
TAlphaColor ARGBBlendByMode(TAlphaColor F, TAlphaColor B, TAlphaColor M, TBlendMode32 mode);
TAlphaColor ARGBBlendByMode(TAlphaColor F, TAlphaColor B, TAlphaColor M, int32_t mode);

// The same blend over a run of pixels, B[i] = ARGBBlendByMode(F[i], B[i], M, mode),
// with the mode chosen once for the whole run instead of once per pixel. With
// `alphaOnly` each foreground pixel is taken as its alpha byte alone (F and
// $FF000000). F and B may be the same array.
void ARGBBlendRowByMode(const TAlphaColor* F, TAlphaColor* B, std::size_t count, TAlphaColor M, int32_t mode,
                        bool alphaOnly = false);

}  // namespace pixel
