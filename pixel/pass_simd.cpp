/*
 * Composites rows of pixels in eleven blend modes and convolves rows with a 3 x 3 kernel, one
 * 32-bit lane per pixel. Highway's foreach_target includes this source again for each instruction
 * set, so everything between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is built once per target
 * in a namespace of its own. The HWY_ONCE part at the end is built a single time and forwards each
 * call to the variant chosen for the running processor. Channels are unpacked to integers, divided
 * exactly through a float estimate, clamped and packed again. Both row routines stop at the last
 * whole vector and return the count done.
 */
#undef HWY_TARGET_INCLUDE
// Must name this very source: foreach_target includes whatever path stands here, once per target.
#define HWY_TARGET_INCLUDE "pixel/pass_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstdlib>

#include "pixel/blend_modes.h"
#include "pixel/pass_simd.h"

#ifndef SOLVENDRA_PASS_SIMD_ONCE
#define SOLVENDRA_PASS_SIMD_ONCE
namespace pixel::pass_simd {

// v div 255 as (v x 32897) shr 23: exact for every 0 <= v <= 255 x 255, and
// the product stays below 2^31.
constexpr bool Div255Exact()
{
    for (int32_t v = 0; v <= 255 * 255; ++v)
        if ((v * 32897) >> 23 != v / 255) return false;
    return true;
}
// Evaluated by the compiler, so a multiplier or shift that fails for even one of the 65026 values
// stops the build. Div255 repeats the same two numbers in vector form; change them together.
static_assert(Div255Exact());

}  // namespace pixel::pass_simd
#endif

HWY_BEFORE_NAMESPACE();
namespace pixel::pass_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DI = hn::ScalableTag<int32_t>;
using DU = hn::RebindToUnsigned<DI>;
using DF = hn::RebindToFloat<DI>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;

// v div 255 for 0 <= v <= 65025.
HWY_INLINE VI Div255(VI v) { return hn::ShiftRight<23>(hn::Mul(v, hn::Set(DI(), 32897))); }

// v div 255 truncating toward zero, |v| <= 65025.
HWY_INLINE VI SignedDiv255(VI v)
{
    // The magnitude is divided and the sign put back, because an arithmetic right shift rounds
    // down: -1 x 32897 shifted by 23 gives -1, where truncation needs 0.
    const VI q = Div255(hn::Abs(v));
    return hn::IfThenElse(hn::Lt(v, hn::Zero(DI())), hn::Neg(q), q);
}

// n div d exactly for 0 <= n < 2^23 and d >= 1, inv = 1 / d as a float: the
// float quotient is within a half of n / d (within rounding of it for d = 1),
// so its truncation is off by at most one, which the remainder corrects.
HWY_INLINE VI DivExact(VI n, VI d, VF inv)
{
    const DI di;
    VI q = hn::ConvertTo(di, hn::Mul(hn::ConvertTo(DF(), n), inv));
    // The remainder shows which way the estimate missed. For 9 div 3, an estimate of 2 leaves 3,
    // not below d, and is raised; an estimate of 4 leaves -3 and is lowered. A lane cannot need
    // both corrections.
    const VI r = hn::Sub(n, hn::Mul(q, d));
    // A true mask lane has all bits set, which is -1 as an integer, hence the add here and the
    // subtraction on the next step.
    q = hn::Add(q, hn::VecFromMask(di, hn::Lt(r, hn::Zero(di))));  // -1 where the estimate was one high
    q = hn::Sub(q, hn::VecFromMask(di, hn::Not(hn::Lt(r, d))));    // +1 where it was one low
    return q;
}

// n div d truncating toward zero, |n| < 2^23.
HWY_INLINE VI SignedDivExact(VI n, VI d, VF inv)
{
    const VI q = DivExact(hn::Abs(n), d, inv);
    return hn::IfThenElse(hn::Lt(n, hn::Zero(DI())), hn::Neg(q), q);
}

// Out-of-range lanes must be limited before they are shifted into place, or their extra bits would
// run into the neighbouring channels.
HWY_INLINE VI Byte(VI v) { return hn::Min(hn::Max(v, hn::Zero(DI())), hn::Set(DI(), 255)); }

// The channel values X of the modes, from the foreground and background
// channels (bytes), as the per-pixel code computes them.
struct Normal {
    static VI X(VI f, VI) { return f; }
};
struct Multiply {
    static VI X(VI f, VI b) { return Div255(hn::Mul(b, f)); }
};
// For 100 over 200: 155 x 55 = 8525, div 255 is 33, giving 222.
struct Screen {
    static VI X(VI f, VI b)
    {
        const VI full = hn::Set(DI(), 255);
        return hn::Sub(full, Div255(hn::Mul(hn::Sub(full, f), hn::Sub(full, b))));
    }
};
struct Darken {
    static VI X(VI f, VI b) { return hn::Min(f, b); }
};
struct Lighten {
    static VI X(VI f, VI b) { return hn::Max(f, b); }
};
struct Difference {
    static VI X(VI f, VI b) { return hn::Abs(hn::Sub(b, f)); }
};
// For 200 over 100: 255 - |255 - 100 - 200| = 210.
struct Negation {
    static VI X(VI f, VI b)
    {
        const VI full = hn::Set(DI(), 255);
        return hn::Sub(full, hn::Abs(hn::Sub(hn::Sub(full, b), f)));
    }
};
// The shift divides by 128 rather than 127.5, so two full channels give 510 - 508 = 2, not 0.
struct Exclusion {
    static VI X(VI f, VI b) { return hn::Sub(hn::Add(f, b), hn::ShiftRight<7>(hn::Mul(b, f))); }
};
struct Average {
    static VI X(VI f, VI b) { return hn::ShiftRight<1>(hn::Add(f, b)); }
};
struct Additive {
    static VI X(VI f, VI b) { return hn::Min(hn::Set(DI(), 255), hn::Add(f, b)); }
};
// The offset is 256, so 255 with 255 gives 254, and sums up to 256 give 0.
struct Subtractive {
    static VI X(VI f, VI b) { return hn::Max(hn::Zero(DI()), hn::Sub(hn::Add(f, b), hn::Set(DI(), 256))); }
};

// Shift 24 reads alpha, 16 red, 8 green and 0 blue, each as 0..255; an alpha of 0xFF comes out as
// 255, not -1.
template <int Shift>
HWY_INLINE VI ChannelOf(VI c)
{
    return hn::And(hn::BitCast(DI(), hn::ShiftRight<Shift>(hn::BitCast(DU(), c))), hn::Set(DI(), 255));
}

// Rc = clamp(Bc - (Bc x fa) div ra + T div ra), T = fa x (Fc - (ba x (Fc - X)) div 255).
template <class Mode, int Shift>
HWY_INLINE VI CompositeChannel(VI f, VI b, VI fa, VI ba, VI ra, VF inv)
{
    const VI fc = ChannelOf<Shift>(f), bc = ChannelOf<Shift>(b);
    const VI x = Mode::X(fc, bc);
    // X may lie above or below Fc, hence the signed division. With ba = 0 the mode drops out and
    // the plain foreground remains. Multiply with Fc 200, Bc 100, fa 128, ba 255: X = 78, T = 128
    // x (200 - 122) = 9984, and the result is 100 - 50 + 39 = 89.
    const VI t = hn::Mul(fa, hn::Sub(fc, SignedDiv255(hn::Mul(ba, hn::Sub(fc, x)))));
    const VI drop = DivExact(hn::Mul(bc, fa), ra, inv);
    return hn::ShiftLeft<Shift>(Byte(hn::Add(hn::Sub(bc, drop), SignedDivExact(t, ra, inv))));
}

template <class Mode>
HWY_INLINE size_t BlendVectors(const TAlphaColor* F, TAlphaColor* B, size_t count, uint32_t opacity, TAlphaColor mask)
{
    const DI di;
    const DU du;
    const DF df;
    const size_t n = hn::Lanes(di);
    const VI m = hn::Set(di, static_cast<int32_t>(opacity & 0xFFu)), zero = hn::Zero(di), one = hn::Set(di, 1);
    const auto keep = hn::Set(du, mask);
    size_t i = 0;
    for (; i + n <= count; i += n) {
        // The mask is applied before alpha is read, so a mask without alpha bits makes fa 0 and
        // leaves the background as it was.
        const VI f = hn::BitCast(di, hn::And(hn::LoadU(du, F + i), keep));
        const VI b = hn::BitCast(di, hn::LoadU(du, B + i));
        const VI fa = Div255(hn::Mul(ChannelOf<24>(f), m));
        const VI ba = ChannelOf<24>(b);
        // 1 <= ra <= 255 wherever fa is not 0; elsewhere the background stays.
        const VI ra = hn::Max(hn::And(hn::Sub(hn::Add(fa, ba), Div255(hn::Mul(ba, fa))), hn::Set(di, 255)), one);
        // One reciprocal per pixel serves all three colour channels; DivExact makes up for its
        // rounding.
        const VF inv = hn::Div(hn::Set(df, 1.0f), hn::ConvertTo(df, ra));
        const VI out = hn::Or(
            hn::Or(hn::ShiftLeft<24>(ra), CompositeChannel<Mode, 16>(f, b, fa, ba, ra, inv)),
            hn::Or(CompositeChannel<Mode, 8>(f, b, fa, ba, ra, inv), CompositeChannel<Mode, 0>(f, b, fa, ba, ra, inv)));
        // Lanes with fa = 0 were computed with a stand-by ra of at least 1 just to avoid dividing
        // by zero; their result is discarded here and the background written back bit for bit.
        hn::StoreU(hn::BitCast(du, hn::IfThenElse(hn::Eq(fa, zero), b, out)), du, B + i);
    }
    return i;
}

// The mode is resolved once per row, so the pixel loop holds no branch on it.
size_t BlendRow(const TAlphaColor* F, TAlphaColor* B, size_t count, uint32_t opacity, uint32_t mode, TAlphaColor mask)
{
    switch (mode) {
        case bbmNormal32:
            return BlendVectors<Normal>(F, B, count, opacity, mask);
        case bbmMultiply32:
            return BlendVectors<Multiply>(F, B, count, opacity, mask);
        case bbmScreen32:
            return BlendVectors<Screen>(F, B, count, opacity, mask);
        case bbmDarken32:
            return BlendVectors<Darken>(F, B, count, opacity, mask);
        case bbmLighten32:
            return BlendVectors<Lighten>(F, B, count, opacity, mask);
        case bbmDifference32:
            return BlendVectors<Difference>(F, B, count, opacity, mask);
        case bbmNegation32:
            return BlendVectors<Negation>(F, B, count, opacity, mask);
        case bbmExclusion32:
            return BlendVectors<Exclusion>(F, B, count, opacity, mask);
        case bbmAverage32:
            return BlendVectors<Average>(F, B, count, opacity, mask);
        case bbmAdditive32:
            return BlendVectors<Additive>(F, B, count, opacity, mask);
        case bbmSubtractive32:
            return BlendVectors<Subtractive>(F, B, count, opacity, mask);
        default:
            return 0;
    }
}

// Does not test the kernel itself: HandlesKernel must have accepted it, or the sums may exceed
// what DivExact can correct.
size_t ConvolveRow(const TAlphaColor* const* rows, const int32_t* kernel, int32_t divisor, TAlphaColor* out,
                   size_t count)
{
    const DI di;
    const DU du;
    const DF df;
    const size_t n = hn::Lanes(di);
    const VI d = hn::Set(di, divisor);
    const VF inv = hn::Div(hn::Set(df, 1.0f), hn::ConvertTo(df, d));
    size_t x = 0;
    for (; x + n <= count; x += n) {
        VI r = hn::Zero(di), g = hn::Zero(di), b = hn::Zero(di);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int32_t w = kernel[3 * i + j];
                if (w == 0) continue;
                // Column j = 2 reads two pixels past the output position, which is why the rows
                // are longer than count.
                const VI p = hn::BitCast(di, hn::LoadU(du, rows[i] + x + j));
                const VI wv = hn::Set(di, w);
                r = hn::Add(r, hn::Mul(wv, ChannelOf<16>(p)));
                g = hn::Add(g, hn::Mul(wv, ChannelOf<8>(p)));
                b = hn::Add(b, hn::Mul(wv, ChannelOf<0>(p)));
            }
        const VI own = hn::BitCast(di, hn::LoadU(du, rows[1] + x + 1));
        const VI alpha = hn::ShiftLeft<24>(ChannelOf<24>(own));
        // Division precedes the clamp: a sum of -37 over 9 truncates to -4 and becomes 0.
        const VI rgb =
            hn::Or(hn::ShiftLeft<16>(Byte(SignedDivExact(r, d, inv))),
                   hn::Or(hn::ShiftLeft<8>(Byte(SignedDivExact(g, d, inv))), Byte(SignedDivExact(b, d, inv))));
        hn::StoreU(hn::BitCast(du, hn::Or(alpha, rgb)), du, out + x);
    }
    return x;
}

}  // namespace pixel::pass_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace pixel::pass_simd {

// Builds the table of per-target functions that the dispatch below indexes, so it belongs in the
// part compiled once.
HWY_EXPORT(BlendRow);
HWY_EXPORT(ConvolveRow);

size_t BlendRow(const TAlphaColor* F, TAlphaColor* B, size_t count, uint32_t opacity, uint32_t mode, TAlphaColor mask)
{
    return HWY_DYNAMIC_DISPATCH(BlendRow)(F, B, count, opacity, mode, mask);
}

bool HandlesKernel(const int32_t* kernel)
{
    // Absolute weights are added because large opposite weights can cancel in total yet still give
    // a large partial result. The greatest accepted total is 32896, as 32896 x 255 = 8388480 is
    // below 8388608. The 64-bit sum cannot overflow with nine 32-bit weights.
    int64_t sum = 0;
    for (int k = 0; k < 9; ++k) sum += std::llabs(kernel[k]);
    return sum * 255 < (int64_t{1} << 23);
}

size_t ConvolveRow(const TAlphaColor* const* rows, const int32_t* kernel, int32_t divisor, TAlphaColor* out,
                   size_t count)
{
    return HWY_DYNAMIC_DISPATCH(ConvolveRow)(rows, kernel, divisor, out, count);
}

}  // namespace pixel::pass_simd

#endif  // HWY_ONCE
