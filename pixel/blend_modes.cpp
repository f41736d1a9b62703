#include "pixel/blend_modes.h"

#include "pixel/hsl.h"
#include "pixel/pass_simd.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace pixel {

// ---- Tables ----
//
// Both tables are constant and built at compile time, so they are ready before
// any code runs (no start-up order to get wrong) and cost nothing per blend.

namespace {

// Round(sqrt(i)) capped at 255. sqrt(i) is never exactly n + 0.5 for an integer
// i, so with n = floor(sqrt(i)) it rounds up exactly when i > n x n + n.
struct SqrtTableData {
    uint8_t v[65536];
};
constexpr SqrtTableData MakeSqrtTable()
{
    SqrtTableData t{};
    int32_t n = 0;
    for (int32_t i = 0; i < 65536; ++i) {
        while ((n + 1) * (n + 1) <= i) ++n;
        const int32_t r = i > n * n + n ? n + 1 : n;
        t.v[i] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
    return t;
}
constexpr SqrtTableData sqrtTable = MakeSqrtTable();

// Round(64 - cos(i x pi / 255) x 64), pi = 3.141592653589793; the test checks
// every entry against the formula.
constexpr int32_t cosineTab[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,
    2,   3,   3,   3,   3,   4,   4,   4,   4,   5,   5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,
    9,   10,  10,  10,  11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,  16,  17,  17,  18,  18,  19,  19,
    20,  21,  21,  22,  22,  23,  24,  24,  25,  25,  26,  27,  27,  28,  29,  29,  30,  31,  31,  32,  33,  33,
    34,  35,  35,  36,  37,  38,  38,  39,  40,  41,  41,  42,  43,  43,  44,  45,  46,  46,  47,  48,  49,  50,
    50,  51,  52,  53,  53,  54,  55,  56,  57,  57,  58,  59,  60,  60,  61,  62,  63,  64,  64,  65,  66,  67,
    68,  68,  69,  70,  71,  71,  72,  73,  74,  75,  75,  76,  77,  78,  78,  79,  80,  81,  82,  82,  83,  84,
    85,  85,  86,  87,  87,  88,  89,  90,  90,  91,  92,  93,  93,  94,  95,  95,  96,  97,  97,  98,  99,  99,
    100, 101, 101, 102, 103, 103, 104, 104, 105, 106, 106, 107, 107, 108, 109, 109, 110, 110, 111, 111, 112, 112,
    113, 113, 114, 114, 115, 115, 116, 116, 117, 117, 118, 118, 118, 119, 119, 120, 120, 120, 121, 121, 121, 122,
    122, 122, 123, 123, 123, 124, 124, 124, 124, 125, 125, 125, 125, 126, 126, 126, 126, 126, 127, 127, 127, 127,
    127, 127, 127, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
};

}  // namespace

const uint8_t (&SqrtTable)[65536] = sqrtTable.v;
const int32_t (&CosineTab)[256] = cosineTab;

void InitTables()
{
    // Nothing to fill: the tables are constant (see above).
}

QStringList BlendModeList()
{
    QStringList list;
    list.reserve(kBlendModeCount);
    for (const char* name : kBlendModeNames) list.append(QString::fromLatin1(name));
    return list;
}

// ---- The composite and the channel values of each mode ----

namespace {

struct Channels {
    int32_t r, g, b;
};

inline Channels Split(TAlphaColor c) { return {RedComponent(c), GreenComponent(c), BlueComponent(c)}; }

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Abs(int32_t a) { return a < 0 ? -a : a; }

// Division by the result alpha ra (1..255) as a multiplication: with
// m = floor(2^32 / d) + 1, (n x m) shr 32 = n div d exactly for every
// 0 <= n < 2^20 and every d in 1..255 (the error n x (m x d - 2^32) / 2^32 stays
// below 1 / d). The numerators stay far inside that range: Bc x fa <= 65025 and,
// since every mode's X is a byte, |T| <= 255 x 510.
struct Reciprocals {
    uint64_t m[256];
};
constexpr Reciprocals MakeReciprocals()
{
    Reciprocals r{};
    for (uint64_t d = 1; d < 256; ++d) r.m[d] = (uint64_t{1} << 32) / d + 1;
    return r;
}
constexpr Reciprocals reciprocals = MakeReciprocals();

// v div d truncating toward zero, m the reciprocal of d.
inline int32_t DivBy(int32_t v, uint64_t m)
{
    const uint64_t a = static_cast<uint64_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    const int32_t q = static_cast<int32_t>((a * m) >> 32);
    return v < 0 ? -q : q;
}

// Rc = clamp(Bc - (Bc x fa) div ra + T div ra), T = fa x (Fc - (ba x (Fc - X)) div 255).
inline int32_t CompositeChannel(int32_t Fc, int32_t Bc, int32_t X, int32_t fa, int32_t ba, uint64_t raInv)
{
    const int32_t T = fa * (Fc - (ba * (Fc - X)) / 255);
    const int32_t drop = static_cast<int32_t>((static_cast<uint64_t>(Bc * fa) * raInv) >> 32);
    return clamp(Bc - drop + DivBy(T, raInv));
}

// A mode supplies X for the three channels from the two colours.
template <class Mode>
[[gnu::always_inline]] inline TAlphaColor Composite(TAlphaColor F, TAlphaColor B, TAlphaColor M)
{
    const int32_t fa = (AlphaComponent(F) * static_cast<int32_t>(M & 0xFF)) / 255;
    if (fa == 0) return B;
    const int32_t ba = AlphaComponent(B);
    const int32_t ra = (fa + ba - (ba * fa) / 255) & 255;  // fa <= ra <= 255, never 0
    const uint64_t raInv = reciprocals.m[ra];
    const Channels f = Split(F), b = Split(B);
    const Channels x = Mode::X(F, B, f, b);
    const int32_t rr = CompositeChannel(f.r, b.r, x.r, fa, ba, raInv);
    const int32_t rg = CompositeChannel(f.g, b.g, x.g, fa, ba, raInv);
    const int32_t rb = CompositeChannel(f.b, b.b, x.b, fa, ba, raInv);
    return Color32(rr, rg, rb, ra);
}

// Modes whose X depends only on the channel pair (Fc, Bc).
template <class Fn>
struct PerChannel {
    static Channels X(TAlphaColor, TAlphaColor, const Channels& f, const Channels& b)
    {
        return {Fn::C(f.r, b.r), Fn::C(f.g, b.g), Fn::C(f.b, b.b)};
    }
};

struct NormalC {
    static int32_t C(int32_t F, int32_t) { return F; }
};
struct MultiplyC {
    static int32_t C(int32_t F, int32_t B) { return B * F / 255; }
};
struct ScreenC {
    static int32_t C(int32_t F, int32_t B) { return 255 - (255 - F) * (255 - B) / 255; }
};
struct OverlayC {
    static int32_t C(int32_t F, int32_t B) { return B < 128 ? (B * F) >> 7 : 255 - (255 - B) * (255 - F) / 128; }
};
struct SoftLightC {
    static int32_t C(int32_t F, int32_t B)
    {
        const int32_t m = B * F / 255;
        const int32_t s = 255 - (255 - B) * (255 - F) / 255;
        return m + (B * (s - m)) / 255;
    }
};
struct HardLightC {
    static int32_t C(int32_t F, int32_t B) { return F < 128 ? (B * F) >> 7 : 255 - (255 - B) * (255 - F) / 128; }
};
struct BrightLightC {
    static int32_t C(int32_t F, int32_t B) { return sqrtTable.v[F * B]; }
};
struct ColorDodgeC {
    static int32_t C(int32_t F, int32_t B) { return F == 255 ? 255 : Min(255, B * 255 / (255 - F)); }
};
struct ColorBurnC {
    static int32_t C(int32_t F, int32_t B) { return F == 0 ? 0 : Max(0, 255 - (255 - B) * 255 / F); }
};
struct DarkenC {
    static int32_t C(int32_t F, int32_t B) { return Min(F, B); }
};
struct LightenC {
    static int32_t C(int32_t F, int32_t B) { return Max(F, B); }
};
struct DifferenceC {
    static int32_t C(int32_t F, int32_t B) { return Abs(B - F); }
};
struct NegationC {
    static int32_t C(int32_t F, int32_t B) { return 255 - Abs(255 - B - F); }
};
struct ExclusionC {
    static int32_t C(int32_t F, int32_t B) { return F + B - (B * F) / 128; }
};
struct AverageC {
    static int32_t C(int32_t F, int32_t B) { return (F + B) >> 1; }
};
struct InverseColorDodgeC {
    static int32_t C(int32_t F, int32_t B) { return B == 255 ? 255 : Min(255, F * 255 / (255 - B)); }
};
struct InverseColorBurnC {
    static int32_t C(int32_t F, int32_t B) { return B == 0 ? 0 : Max(0, 255 - (255 - F) * 255 / B); }
};
struct SoftColorDodgeC {
    static int32_t C(int32_t F, int32_t B)
    {
        if (F + B < 256) return F == 255 ? 255 : Min(255, B * 128 / (255 - F));
        return Max(0, 255 - (255 - F) * 128 / B);  // B > 0 here since F + B >= 256
    }
};
struct SoftColorBurnC {
    static int32_t C(int32_t F, int32_t B)
    {
        if (F + B < 256) return B == 255 ? 255 : Min(255, F * 128 / (255 - B));
        return Max(0, 255 - (255 - B) * 128 / F);  // F > 0 here since F + B >= 256
    }
};
struct ReflectC {
    static int32_t C(int32_t F, int32_t B) { return F == 255 ? 255 : Min(255, B * B / (255 - F)); }
};
struct GlowC {
    static int32_t C(int32_t F, int32_t B) { return B == 255 ? 255 : Min(255, F * F / (255 - B)); }
};
struct FreezeC {
    static int32_t C(int32_t F, int32_t B) { return F == 0 ? 0 : Max(0, 255 - (255 - B) * (255 - B) / F); }
};
struct HeatC {
    static int32_t C(int32_t F, int32_t B) { return B == 0 ? 0 : Max(0, 255 - (255 - F) * (255 - F) / B); }
};
struct AdditiveC {
    static int32_t C(int32_t F, int32_t B) { return Min(255, F + B); }
};
// 256, not 255: two mid greys (128 + 128) give black. Stored presets rely on it.
struct SubtractiveC {
    static int32_t C(int32_t F, int32_t B) { return F + B < 256 ? 0 : F + B - 256; }
};
struct InterpolationC {
    static int32_t C(int32_t F, int32_t B) { return Min(255, cosineTab[F] + cosineTab[B]); }
};
struct StampC {
    static int32_t C(int32_t F, int32_t B)
    {
        const int32_t v = B + 2 * F;
        if (v < 255) return 0;
        if (v > 510) return 255;
        return v - 255;
    }
};
struct XorC {
    static int32_t C(int32_t F, int32_t B) { return F ^ B; }
};
struct AndC {
    static int32_t C(int32_t F, int32_t B) { return F & B; }
};
struct OrC {
    static int32_t C(int32_t F, int32_t B) { return F | B; }
};

// Modes that rebuild the colour from integer HSL parts of F and B.
enum class Take { F, B };
template <Take hue, Take sat, Take light>
struct HslMode {
    static Channels X(TAlphaColor F, TAlphaColor B, const Channels&, const Channels&)
    {
        int32_t fh, fs, fl, bh, bs, bl;
        RGBtoHSL2(F, fh, fs, fl);
        RGBtoHSL2(B, bh, bs, bl);
        const TAlphaColor c = HSLtoRGB2(hue == Take::F ? fh : bh, sat == Take::F ? fs : bs, light == Take::F ? fl : bl);
        return Split(c);
    }
};
using HueMode = HslMode<Take::F, Take::B, Take::B>;
using SaturationMode = HslMode<Take::B, Take::F, Take::B>;
using ColorMode = HslMode<Take::F, Take::F, Take::B>;
using LuminosityMode = HslMode<Take::B, Take::B, Take::F>;

// Modes that take F's value in one channel and B's in the other two. The
// channels taking Bc still go through the composite, so a translucent B lets
// F show through them in proportion.
struct RedMode {
    static Channels X(TAlphaColor, TAlphaColor, const Channels& f, const Channels& b) { return {f.r, b.g, b.b}; }
};
struct GreenMode {
    static Channels X(TAlphaColor, TAlphaColor, const Channels& f, const Channels& b) { return {b.r, f.g, b.b}; }
};
struct BlueMode {
    static Channels X(TAlphaColor, TAlphaColor, const Channels& f, const Channels& b) { return {b.r, b.g, f.b}; }
};

// Calls `fn` with the mode type of a mode value 0..36; false for other values.
template <class Fn>
inline bool WithMode(uint32_t mode, Fn&& fn)
{
    switch (mode) {
        case bbmNormal32:
            fn(PerChannel<NormalC>{});
            return true;
        case bbmMultiply32:
            fn(PerChannel<MultiplyC>{});
            return true;
        case bbmScreen32:
            fn(PerChannel<ScreenC>{});
            return true;
        case bbmOverlay32:
            fn(PerChannel<OverlayC>{});
            return true;
        case bbmSoftLightXF32:
            fn(PerChannel<SoftLightC>{});
            return true;
        case bbmHardLight32:
            fn(PerChannel<HardLightC>{});
            return true;
        case bbmBrightLight32:
            fn(PerChannel<BrightLightC>{});
            return true;
        case bbmColorDodge32:
            fn(PerChannel<ColorDodgeC>{});
            return true;
        case bbmColorBurn32:
            fn(PerChannel<ColorBurnC>{});
            return true;
        case bbmDarken32:
            fn(PerChannel<DarkenC>{});
            return true;
        case bbmLighten32:
            fn(PerChannel<LightenC>{});
            return true;
        case bbmDifference32:
            fn(PerChannel<DifferenceC>{});
            return true;
        case bbmNegation32:
            fn(PerChannel<NegationC>{});
            return true;
        case bbmExclusion32:
            fn(PerChannel<ExclusionC>{});
            return true;
        case bbmHue32:
            fn(HueMode{});
            return true;
        case bbmSaturation32:
            fn(SaturationMode{});
            return true;
        case bbmColor32:
            fn(ColorMode{});
            return true;
        case bbmLuminosity32:
            fn(LuminosityMode{});
            return true;
        case bbmAverage32:
            fn(PerChannel<AverageC>{});
            return true;
        case bbmInverseColorDodge32:
            fn(PerChannel<InverseColorDodgeC>{});
            return true;
        case bbmInverseColorBurn32:
            fn(PerChannel<InverseColorBurnC>{});
            return true;
        case bbmSoftColorDodge32:
            fn(PerChannel<SoftColorDodgeC>{});
            return true;
        case bbmSoftColorBurn32:
            fn(PerChannel<SoftColorBurnC>{});
            return true;
        case bbmReflect32:
            fn(PerChannel<ReflectC>{});
            return true;
        case bbmGlow32:
            fn(PerChannel<GlowC>{});
            return true;
        case bbmFreeze32:
            fn(PerChannel<FreezeC>{});
            return true;
        case bbmHeat32:
            fn(PerChannel<HeatC>{});
            return true;
        case bbmAdditive32:
            fn(PerChannel<AdditiveC>{});
            return true;
        case bbmSubtractive32:
            fn(PerChannel<SubtractiveC>{});
            return true;
        case bbmInterpolation32:
            fn(PerChannel<InterpolationC>{});
            return true;
        case bbmStamp32:
            fn(PerChannel<StampC>{});
            return true;
        case bbmXOR32:
            fn(PerChannel<XorC>{});
            return true;
        case bbmAND32:
            fn(PerChannel<AndC>{});
            return true;
        case bbmOR32:
            fn(PerChannel<OrC>{});
            return true;
        case bbmRed32:
            fn(RedMode{});
            return true;
        case bbmGreen32:
            fn(GreenMode{});
            return true;
        case bbmBlue32:
            fn(BlueMode{});
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- The per-mode operations ----

#define SOLVENDRA_BLEND_OP(op, mode) \
    void TBlendMode::op(TAlphaColor F, TAlphaColor& B, TAlphaColor M) { B = Composite<mode>(F, B, M); }
SOLVENDRA_BLEND_OP(NormalBlend, PerChannel<NormalC>)
SOLVENDRA_BLEND_OP(MultiplyBlend, PerChannel<MultiplyC>)
SOLVENDRA_BLEND_OP(ScreenBlend, PerChannel<ScreenC>)
SOLVENDRA_BLEND_OP(OverlayBlend, PerChannel<OverlayC>)
SOLVENDRA_BLEND_OP(SoftLightBlend, PerChannel<SoftLightC>)
SOLVENDRA_BLEND_OP(HardLightBlend, PerChannel<HardLightC>)
SOLVENDRA_BLEND_OP(BrightLightBlend, PerChannel<BrightLightC>)
SOLVENDRA_BLEND_OP(ColorDodgeBlend, PerChannel<ColorDodgeC>)
SOLVENDRA_BLEND_OP(ColorBurnBlend, PerChannel<ColorBurnC>)
SOLVENDRA_BLEND_OP(DarkenBlend, PerChannel<DarkenC>)
SOLVENDRA_BLEND_OP(LightenBlend, PerChannel<LightenC>)
SOLVENDRA_BLEND_OP(DifferenceBlend, PerChannel<DifferenceC>)
SOLVENDRA_BLEND_OP(NegationBlend, PerChannel<NegationC>)
SOLVENDRA_BLEND_OP(ExclusionBlend, PerChannel<ExclusionC>)
SOLVENDRA_BLEND_OP(HueBlend, HueMode)
SOLVENDRA_BLEND_OP(SaturationBlend, SaturationMode)
SOLVENDRA_BLEND_OP(ColorBlend, ColorMode)
SOLVENDRA_BLEND_OP(LuminosityBlend, LuminosityMode)
SOLVENDRA_BLEND_OP(AverageBlend, PerChannel<AverageC>)
SOLVENDRA_BLEND_OP(InverseColorDodgeBlend, PerChannel<InverseColorDodgeC>)
SOLVENDRA_BLEND_OP(InverseColorBurnBlend, PerChannel<InverseColorBurnC>)
SOLVENDRA_BLEND_OP(SoftColorDodgeBlend, PerChannel<SoftColorDodgeC>)
SOLVENDRA_BLEND_OP(SoftColorBurnBlend, PerChannel<SoftColorBurnC>)
SOLVENDRA_BLEND_OP(ReflectBlend, PerChannel<ReflectC>)
SOLVENDRA_BLEND_OP(GlowBlend, PerChannel<GlowC>)
SOLVENDRA_BLEND_OP(FreezeBlend, PerChannel<FreezeC>)
SOLVENDRA_BLEND_OP(HeatBlend, PerChannel<HeatC>)
SOLVENDRA_BLEND_OP(AdditiveBlend, PerChannel<AdditiveC>)
SOLVENDRA_BLEND_OP(SubtractiveBlend, PerChannel<SubtractiveC>)
SOLVENDRA_BLEND_OP(InterpolationBlend, PerChannel<InterpolationC>)
SOLVENDRA_BLEND_OP(StampBlend, PerChannel<StampC>)
SOLVENDRA_BLEND_OP(xorBlend, PerChannel<XorC>)
SOLVENDRA_BLEND_OP(andBlend, PerChannel<AndC>)
SOLVENDRA_BLEND_OP(orBlend, PerChannel<OrC>)
SOLVENDRA_BLEND_OP(RedBlend, RedMode)
SOLVENDRA_BLEND_OP(GreenBlend, GreenMode)
SOLVENDRA_BLEND_OP(BlueBlend, BlueMode)
#undef SOLVENDRA_BLEND_OP

// ---- By mode value ----

TAlphaColor ARGBBlendByMode(TAlphaColor F, TAlphaColor B, TAlphaColor M, int32_t mode)
{
    TAlphaColor result = B;
    WithMode(static_cast<uint32_t>(mode) & 0xFFu, [&](auto m) { result = Composite<decltype(m)>(F, B, M); });
    return result;
}

TAlphaColor ARGBBlendByMode(TAlphaColor F, TAlphaColor B, TAlphaColor M, TBlendMode32 mode)
{
    return ARGBBlendByMode(F, B, M, static_cast<int32_t>(mode));
}

void ARGBBlendRowByMode(const TAlphaColor* F, TAlphaColor* B, std::size_t count, TAlphaColor M, int32_t mode,
                        bool alphaOnly)
{
    if ((M & 0xFF) == 0) return;  // opacity 0 leaves every pixel as it was
    const TAlphaColor mask = alphaOnly ? 0xFF000000u : 0xFFFFFFFFu;
    const uint32_t modeByte = static_cast<uint32_t>(mode) & 0xFFu;
    // Whole vectors first where the mode has a vector form, the rest pixel by pixel.
    const std::size_t done = pass_simd::BlendRow(F, B, count, M & 0xFFu, modeByte, mask);
    WithMode(modeByte, [&](auto m) {
        using Mode = decltype(m);
        for (std::size_t i = done; i < count; ++i) B[i] = Composite<Mode>(F[i] & mask, B[i], M);
    });
}

}  // namespace pixel
