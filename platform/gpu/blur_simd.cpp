/*
 * Turns pixels into planes of alpha-weighted floats, runs box or kernel sums over them, and
 * divides the alpha back out when packing to pixels. The namespace between the HWY_BEFORE and
 * HWY_AFTER marks is compiled once for each instruction set; the part under HWY_ONCE is compiled a
 * single time and forwards each call to the variant that suits the running CPU. Box state lives in
 * the caller's sum array: BoxStart and Accumulate fill it, then each step reads it and moves it
 * on, so steps must run in order, once per row.
 */
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so this path has to
// follow the file if it is moved or renamed.
#define HWY_TARGET_INCLUDE "platform/gpu/blur_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/gpu/blur_simd.h"

HWY_BEFORE_NAMESPACE();
namespace platform::blur_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// At most kBlurBlock floats a vector, so that a whole number of blocks is a
// whole number of vectors on every target.
using DF = hn::CappedTag<float, kBlurBlock>;
using DU = hn::RebindToUnsigned<DF>;
using DI = hn::RebindToSigned<DF>;

// ANDs the pixels together, so the alpha byte stays 0xFF only if each pixel has it: alphas FF and
// FE leave FE, giving false. Starting from 0xFF000000 drops the colour bits. No pixels at all
// count as opaque.
bool Opaque(const TAlphaColor* src, size_t pixels)
{
    const DU du;
    const size_t n = hn::Lanes(du);
    auto all = hn::Set(du, 0xFF000000u);
    size_t i = 0;
    for (; i + n <= pixels; i += n) all = hn::And(all, hn::LoadU(du, src + i));
    // The tail is gathered one pixel at a time, so nothing past src + pixels is read.
    TAlphaColor rest = 0xFF000000u;
    for (; i < pixels; ++i) rest &= src[i];
    return hn::AllTrue(du, hn::Eq(all, hn::Set(du, 0xFF000000u))) && rest == 0xFF000000u;
}

// XOR leaves a bit wherever two pixels differ and OR collects these bits over the run; only the
// top byte is then tested. 0x80112233 and 0x80445566 therefore count as the same, whatever their
// colours. An empty run gives true.
bool SameAlphas(const TAlphaColor* a, const TAlphaColor* b, size_t pixels)
{
    const DU du;
    const size_t n = hn::Lanes(du);
    auto differ = hn::Zero(du);
    size_t i = 0;
    for (; i + n <= pixels; i += n) differ = hn::Or(differ, hn::Xor(hn::LoadU(du, a + i), hn::LoadU(du, b + i)));
    TAlphaColor rest = 0;
    for (; i < pixels; ++i) rest |= a[i] ^ b[i];
    return hn::AllTrue(du, hn::Eq(hn::ShiftRight<24>(differ), hn::Zero(du))) && (rest >> 24) == 0;
}

// Unpack; with Opaque the alpha is taken to be 255 and its plane is not
// written.
template <bool Opaque>
HWY_INLINE void UnpackPlanes(const TAlphaColor* src, size_t pixels, float* dst, size_t plane)
{
    const DF df;
    const DU du;
    const size_t n = hn::Lanes(df);
    const auto byte = hn::Set(du, 0xFFu);
    // The mask leaves 0..255, so viewing the lanes as signed for the conversion cannot change a
    // value.
    auto channel = [&](hn::Vec<DU> v) { return hn::ConvertTo(df, hn::BitCast(DI(), hn::And(v, byte))); };
    auto unpack = [&](const TAlphaColor* from, size_t i) {
        const auto v = hn::LoadU(du, from);
        // Opaque colours are still multiplied by 255, to keep the scale of the general case: blue
        // 100 is stored as 25500 when opaque and as 12800 at alpha 128. The largest product,
        // 65025, is exact in a float.
        const auto a = Opaque ? hn::Set(df, 255.0f) : channel(hn::ShiftRight<24>(v));
        hn::StoreU(hn::Mul(channel(v), a), df, dst + i);
        hn::StoreU(hn::Mul(channel(hn::ShiftRight<8>(v)), a), df, dst + plane + i);
        hn::StoreU(hn::Mul(channel(hn::ShiftRight<16>(v)), a), df, dst + 2 * plane + i);
        if (!Opaque) hn::StoreU(a, df, dst + 3 * plane + i);
    };
    size_t i = 0;
    for (; i + n <= pixels; i += n) unpack(src + i, i);
    // A short tail goes through a zeroed buffer so that the load stays inside src. The stores
    // still write a whole vector in each plane, so the planes need room up to the next full
    // vector, or the tail of one would overwrite the start of the next.
    if (i < pixels) {
        TAlphaColor rest[kBlurBlock] = {};
        std::memcpy(rest, src + i, (pixels - i) * sizeof(TAlphaColor));
        unpack(rest, i);
    }
}

void UnpackColours(const TAlphaColor* src, size_t pixels, float* dst, size_t plane)
{
    UnpackPlanes<true>(src, pixels, dst, plane);
}

void Unpack(const TAlphaColor* src, size_t pixels, float* dst, size_t plane)
{
    UnpackPlanes<false>(src, pixels, dst, plane);
}

// v rounded to the nearest whole number, ties to even, for |v| < 2^22 (all
// the values packed here): adding 1.5 x 2^23 leaves the rounded number in
// the low bits of the sum, as NearestInt would give it, without its checks
// for values out of the int32 range.
HWY_INLINE hn::Vec<DI> RoundSmall(hn::Vec<DF> v)
{
    // Between 2^23 and 2^24 neighbouring floats are 1 apart, so the addition itself rounds, and
    // the difference of the two bit patterns is the whole number. For 2.5 the sum 12582914.5 ties
    // to 12582914, giving 2; for -1 the pattern is one lower, giving -1.
    const DF df;
    const DI di;
    constexpr float kMagic = 12582912.0f;  // 1.5 x 2^23
    return hn::Sub(hn::BitCast(di, hn::Add(v, hn::Set(df, kMagic))), hn::BitCast(di, hn::Set(df, kMagic)));
}

// dst[0 .. pixels) := pack(i) for the blocks i = 0, n, 2n, ... (n pixels a
// vector), the last one cut short.
template <class Pack>
HWY_INLINE void StorePixels(Pack&& pack, TAlphaColor* dst, size_t pixels)
{
    // Calls pack once per block in ascending order, which the box steps depend on because their
    // pack also advances the running sum. The last call still works on a full vector, so whatever
    // pack reads must be padded.
    const DU du;
    const size_t n = hn::Lanes(du);
    size_t i = 0;
    for (; i + n <= pixels; i += n) hn::StoreU(pack(i), du, dst + i);
    if (i < pixels) {
        // Only the remaining pixels are copied out. The pixels to the right in the same picture
        // row may belong to a strip that another thread is writing, so a full store here would
        // clobber them. The buffer is aligned because hn::Store requires it.
        HWY_ALIGN TAlphaColor rest[kBlurBlock];
        hn::Store(pack(i), du, rest);
        std::memcpy(dst + i, rest, (pixels - i) * sizeof(TAlphaColor));
    }
}

// Packs the pixels 0 .. pixels - 1 of four planes into dst; plane(c, i) gives
// the vector of plane c (blue, green, red, alpha) at pixel i, once each.
template <class Plane>
HWY_INLINE void PackPlanes(Plane&& plane, TAlphaColor* dst, size_t pixels)
{
    const DF df;
    const DU du;
    const DI di;
    const auto low = hn::Zero(di), high = hn::Set(di, 255);
    // Every value here is finite and far below 2^22 in size, so RoundSmall
    // rounds it exactly; clamping the whole number to 0..255 is what the
    // saturating packs of bytes do.
    auto byte = [&](hn::Vec<DF> v) { return hn::BitCast(du, hn::Min(hn::Max(RoundSmall(v), low), high)); };
    auto pack = [&](size_t i) {
        // The alpha is fetched first, since the colours need its reciprocal, and is kept in a
        // variable because a second call to plane(3, i) could advance a running sum twice.
        const auto a = plane(3, i);
        // An alpha of 0 gives infinity here; the mask below replaces such lanes with 0 before they
        // are rounded.
        const auto inverse = hn::Div(hn::Set(df, 1.0f), a);
        const auto coloured = hn::Ge(a, hn::Set(df, 1.0e-3f));
        // Undoes the weighting of Unpack: 12800 at alpha 128 gives 100 again. Below an alpha of
        // 0.001 the colour becomes 0; from there up to 0.5 it is kept even though the alpha byte
        // rounds to 0.
        auto colour = [&](size_t k) { return byte(hn::IfThenElseZero(coloured, hn::Mul(plane(k, i), inverse))); };
        const auto blue = colour(0), green = colour(1), red = colour(2);
        // Each part has been clamped to 0..255, so the shifted bytes cannot run into each other.
        return hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)), hn::Or(hn::ShiftLeft<16>(red), hn::ShiftLeft<24>(byte(a))));
    };
    StorePixels(pack, dst, pixels);
}

// Loads whole vectors, so each plane must be readable up to the next full vector after the last
// pixel.
void Pack(const float* src, size_t plane, TAlphaColor* dst, size_t pixels)
{
    const DF df;
    PackPlanes([&](size_t c, size_t i) { return hn::LoadU(df, src + c * plane + i); }, dst, pixels);
}

// The fourth plane is never read, so it may be left unwritten, as UnpackColours leaves it. The
// alpha passed is the blurred one, not necessarily exactly 255, so that the division matches the
// full computation.
void PackAlpha(const float* src, size_t plane, float alpha, TAlphaColor* dst, size_t pixels)
{
    const DF df;
    const auto a = hn::Set(df, alpha);
    PackPlanes([&](size_t c, size_t i) { return c == 3 ? a : hn::LoadU(df, src + c * plane + i); }, dst, pixels);
}

// Puts only the clamped samples outside the line into the sum; the caller then adds samples 0 ..
// inside with Accumulate. With r = 3 on 3 samples, before is 3 and after is 1, and the 3 real
// samples complete the 7 of the window.
void BoxStart(float* HWY_RESTRICT sum, const float* first, const float* last, float before, float after, size_t count)
{
    const DF df;
    const auto b = hn::Set(df, before), a = hn::Set(df, after);
    for (size_t i = 0; i < count; i += hn::Lanes(df))
        hn::StoreU(hn::Add(hn::Mul(b, hn::LoadU(df, first + i)), hn::Mul(a, hn::LoadU(df, last + i))), df, sum + i);
}

// The loop runs in whole vectors, so count should be a multiple of the vector length or both
// arrays padded; they must not overlap.
void Accumulate(float* HWY_RESTRICT sum, const float* HWY_RESTRICT add, size_t count)
{
    const DF df;
    for (size_t i = 0; i < count; i += hn::Lanes(df))
        hn::StoreU(hn::Add(hn::LoadU(df, sum + i), hn::LoadU(df, add + i)), df, sum + i);
}

// One box step at float i: returns the output, moves the sum on.
HWY_INLINE hn::Vec<DF> BoxStepAt(float* HWY_RESTRICT sum, const float* left, const float* right, const float* leaving,
                                 hn::Vec<DF> edge, hn::Vec<DF> scale, size_t i)
{
    // On entry the sum covers i - r .. i + r; right is sample i + r + 1, both the edge sample now
    // and the one entering next. With r = 1, edge 0.5, scale 0.25 and samples 10 20 30 40 50, the
    // centre gives (90 + 0.5 x 60) x 0.25 = 30, and the sum becomes 90 + 50 - 20 = 120.
    const DF df;
    const auto total = hn::LoadU(df, sum + i);
    const auto r = hn::LoadU(df, right + i);
    // The difference is taken first: when the entering and leaving samples are equal it is exactly
    // 0 and the sum keeps its bits. Adding and then subtracting could round, and the steps that
    // skip the alpha plane would no longer match the full ones.
    hn::StoreU(hn::Add(total, hn::Sub(r, hn::LoadU(df, leaving + i))), df, sum + i);
    return hn::Mul(hn::Add(total, hn::Mul(edge, hn::Add(hn::LoadU(df, left + i), r))), scale);
}

void BoxStep(float* HWY_RESTRICT sum, const float* left, const float* right, const float* leaving, float edge,
             float scale, float* HWY_RESTRICT out, size_t count)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    for (size_t i = 0; i < count; i += hn::Lanes(df)) hn::StoreU(BoxStepAt(sum, left, right, leaving, e, s, i), df, out + i);
}

void BoxStepPack(float* HWY_RESTRICT sum, const float* left, const float* right, const float* leaving, float edge,
                 float scale, size_t plane, TAlphaColor* dst, size_t pixels, float* HWY_RESTRICT alphas)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    PackPlanes(
        [&](size_t c, size_t i) {
            const auto v = BoxStepAt(sum, left, right, leaving, e, s, c * plane + i);
            // Saved before rounding to a byte, so a following BoxStepPackAlphas divides by the
            // very same float. Whole vectors are stored, so alphas needs the padding of a plane.
            if (c == 3) hn::StoreU(v, df, alphas + i);
            return v;
        },
        dst, pixels);
}

void BoxStepPackAlphas(float* HWY_RESTRICT sum, const float* left, const float* right, const float* leaving,
                       float edge, float scale, size_t plane, const float* alphas, TAlphaColor* dst, size_t pixels)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    PackPlanes(
        [&](size_t c, size_t i) {
            // The alpha part of sum is neither read nor moved. That is right only while the
            // entering and leaving rows have equal alphas; a later full step can then carry on
            // from the sum as it stands.
            return c == 3 ? hn::LoadU(df, alphas + i) : BoxStepAt(sum, left, right, leaving, e, s, c * plane + i);
        },
        dst, pixels);
}

// The kernel's rows and weights, R taps on each side (or r when R is 0),
// copied here once for a whole run of floats: nothing the run stores can
// alias them, so they stay in registers.
template <int R>
struct Taps {
    // With R = 0 the radius is known only at run time and the arrays hold 8 taps a side, so r must
    // not exceed 8.
    static constexpr int kMost = R > 0 ? R : 8;
    Taps(const float* const* near, const float* const* far, const float* k, int r) : taps(R > 0 ? R : r)
    {
        for (int j = 0; j <= taps; ++j) {
            n[j] = near[j];
            f[j] = far[j];
            w[j] = k[j];
        }
    }
    // The kernel's sum at float i.
    HWY_INLINE hn::Vec<DF> At(size_t i) const
    {
        const DF df;
        // k points at the centre weight, and each weight serves the samples on both sides: 0.25
        // 0.5 0.25 over 10 20 40 is 0.5 x 20 + 0.25 x (10 + 40) = 22.5. Mul and Add stay separate
        // because MulAdd rounds once on targets with a fused instruction and twice on others,
        // which would make results depend on the target.
        auto acc = hn::Mul(hn::Set(df, w[0]), hn::LoadU(df, n[0] + i));
        for (int j = 1; j <= (R > 0 ? R : taps); ++j)
            acc = hn::Add(acc, hn::Mul(hn::Set(df, w[j]), hn::Add(hn::LoadU(df, n[j] + i), hn::LoadU(df, f[j] + i))));
        return acc;
    }
    int taps;
    const float* n[kMost + 1];
    const float* f[kMost + 1];
    float w[kMost + 1];
};

// f(std::integral_constant<int, R>) with R = r for the radii of the sampled
// kernels (their loops unrolled), else R = 0.
template <class F>
HWY_INLINE void WithTaps(int r, F&& f)
{
    // The radius travels in the type of the argument, so the callback can use it as a template
    // parameter and its loop bound is a constant.
    switch (r) {
    case 1: return f(std::integral_constant<int, 1>());
    case 2: return f(std::integral_constant<int, 2>());
    case 3: return f(std::integral_constant<int, 3>());
    case 4: return f(std::integral_constant<int, 4>());
    case 5: return f(std::integral_constant<int, 5>());
    case 6: return f(std::integral_constant<int, 6>());
    case 7: return f(std::integral_constant<int, 7>());
    case 8: return f(std::integral_constant<int, 8>());
    default: return f(std::integral_constant<int, 0>());
    }
}

// near[j] and far[j] are the samples j before and j after the centre. For a column they are
// different rows; for a blur along x they are one line shifted by j floats, hence the unaligned
// loads. The output must not overlap any of them.
void Kernel(const float* const* near, const float* const* far, const float* k, int r, float* HWY_RESTRICT out,
            size_t count)
{
    WithTaps(r, [&](auto taps) {
        const DF df;
        const Taps<decltype(taps)::value> kernel(near, far, k, r);
        for (size_t i = 0; i < count; i += hn::Lanes(df)) hn::StoreU(kernel.At(i), df, out + i);
    });
}

void KernelPack(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                TAlphaColor* dst, size_t pixels, float* HWY_RESTRICT alphas)
{
    WithTaps(r, [&](auto taps) {
        const Taps<decltype(taps)::value> kernel(near, far, k, r);
        PackPlanes(
            [&](size_t c, size_t i) {
                const auto v = kernel.At(c * plane + i);
                // Keeps the unrounded alphas for KernelPackAlphas to reuse on the next row if its
                // window has the same alphas.
                if (c == 3) hn::StoreU(v, DF(), alphas + i);
                return v;
            },
            dst, pixels);
    });
}

void KernelPackAlphas(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                      const float* alphas, TAlphaColor* dst, size_t pixels)
{
    WithTaps(r, [&](auto taps) {
        const Taps<decltype(taps)::value> kernel(near, far, k, r);
        PackPlanes(
            [&](size_t c, size_t i) {
                return c == 3 ? hn::LoadU(DF(), alphas + i) : kernel.At(c * plane + i);
            },
            dst, pixels);
    });
}

void KernelPackAlpha(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                     float alpha, TAlphaColor* dst, size_t pixels)
{
    // PackPlanes with every alpha equal: one reciprocal, one alpha byte, and
    // no clamping: the kernel's weights are positive and add up to 1, so
    // every colour times the reciprocal lies within 0 .. 255 give or take a
    // few units in the last place, and rounds inside 0..255 anyway.
    WithTaps(r, [&](auto taps) {
        const DF df;
        const DU du;
        const DI di;
        const Taps<decltype(taps)::value> kernel(near, far, k, r);
        const auto inverse = hn::Div(hn::Set(df, 1.0f), hn::Set(df, alpha));
        const bool coloured = alpha >= 1.0e-3f;
        // When the alpha is too small for colours, this byte alone is the pixel, as in PackPlanes.
        const auto alphaByte = hn::ShiftLeft<24>(
            hn::BitCast(du, hn::Min(hn::Max(hn::NearestInt(hn::Set(df, alpha)), hn::Zero(di)), hn::Set(di, 255))));
        // The bits of colour + 1.5 x 2^23 end in the rounded colour's byte
        // (see RoundSmall): only that byte is kept.
        const auto magic = hn::Set(df, 12582912.0f);
        auto colour = [&](size_t c, size_t i) {
            // 1.5 x 2^23 has the bits 0x4B400000, so a colour of 100 gives 0x4B400064, whose low
            // byte is the 100 wanted.
            return hn::BitCast(du, hn::Add(hn::Mul(kernel.At(c * plane + i), inverse), magic));
        };
        auto pack = [&](size_t i) {
            if (!coloured) return alphaByte;
            // The mask is needed to drop the upper bits of that pattern, which would otherwise
            // spill into the green, red and alpha bytes.
            const auto blue = hn::OrAnd(alphaByte, colour(0, i), hn::Set(du, 0xFFu));
            const auto green = hn::OrAnd(blue, hn::ShiftLeft<8>(colour(1, i)), hn::Set(du, 0xFF00u));
            return hn::OrAnd(green, hn::ShiftLeft<16>(colour(2, i)), hn::Set(du, 0xFF0000u));
        };
        StorePixels(pack, dst, pixels);
    });
}

// Blurs stride lines at once, sample i of line c being in[i * stride + c]; stride must be a
// multiple of the vector length. in and out must be different buffers, because samples behind the
// current one are read again after their outputs are stored.
void BoxLine(const float* in, float* out, int n, size_t stride, int r, float edge, float scale)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    const auto at = [&](int i) { return static_cast<ptrdiff_t>(std::clamp(i, 0, n - 1)) * static_cast<ptrdiff_t>(stride); };
    const int inside = std::min(r, n - 1);
    const auto before = hn::Set(df, static_cast<float>(r));
    const auto after = hn::Set(df, static_cast<float>(r - inside));
    // With n = 10 and r = 2, lo is 3 and hi is 7: samples 3..6 reach at most 0..9 and need no
    // clamping. If the window is wider than the line, as with n = 4 and r = 5, both are 4 and the
    // first loop, which clamps both sides, does everything.
    const int lo = std::min(n, r + 1);       // below: the left sample is clamped
    const int hi = std::max(lo, n - r - 1);  // from here: the right sample is clamped
    for (size_t c = 0; c < stride; c += hn::Lanes(df)) {
        const float* base = in + c;
        float* to = out + c;
        // The operations and their order here and in step mirror BoxStart, Accumulate and
        // BoxStepAt. ConstantBoxes relies on this: it finds the alpha of opaque rows with those
        // routines and needs the bits this one would give.
        auto sum = hn::Add(hn::Mul(before, hn::LoadU(df, base + at(0))), hn::Mul(after, hn::LoadU(df, base + at(n - 1))));
        for (int j = 0; j <= inside; ++j) sum = hn::Add(sum, hn::LoadU(df, base + static_cast<ptrdiff_t>(j) * stride));
        auto step = [&](int i, ptrdiff_t left, ptrdiff_t right, ptrdiff_t leaving) {
            const auto rv = hn::LoadU(df, base + right);
            hn::StoreU(hn::Mul(hn::Add(sum, hn::Mul(e, hn::Add(hn::LoadU(df, base + left), rv))), s), df,
                       to + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(stride));
            sum = hn::Add(sum, hn::Sub(rv, hn::LoadU(df, base + leaving)));
        };
        const ptrdiff_t st = static_cast<ptrdiff_t>(stride);
        // Near the start the leaving sample is clamped to sample 0, which removes one by one the r
        // + 1 copies the initial sum holds.
        for (int i = 0; i < lo; ++i) step(i, at(i - r - 1), at(i + r + 1), at(i - r));
        for (int i = lo; i < hi; ++i) step(i, (i - r - 1) * st, (i + r + 1) * st, (i - r) * st);
        for (int i = hi; i < n; ++i) step(i, at(i - r - 1), at(i + r + 1), at(i - r));
    }
}

}  // namespace platform::blur_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace platform::blur_simd {

// Each export builds the table of one function's variants that the dispatch below picks from. A
// new routine needs its version in the target namespace, an export here and a forwarding function.
HWY_EXPORT(Opaque);
HWY_EXPORT(PackAlpha);
HWY_EXPORT(BoxStepPackAlphas);
HWY_EXPORT(SameAlphas);
HWY_EXPORT(UnpackColours);
HWY_EXPORT(KernelPackAlpha);
HWY_EXPORT(KernelPackAlphas);
HWY_EXPORT(Unpack);
HWY_EXPORT(Pack);
HWY_EXPORT(BoxStart);
HWY_EXPORT(Accumulate);
HWY_EXPORT(BoxStep);
HWY_EXPORT(Kernel);
HWY_EXPORT(BoxStepPack);
HWY_EXPORT(KernelPack);
HWY_EXPORT(BoxLine);


bool Opaque(const TAlphaColor* src, size_t pixels) { return HWY_DYNAMIC_DISPATCH(Opaque)(src, pixels); }
void PackAlpha(const float* src, size_t plane, float alpha, TAlphaColor* dst, size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(PackAlpha)(src, plane, alpha, dst, pixels);
}
void BoxStepPackAlphas(float* sum, const float* left, const float* right, const float* leaving, float edge,
                       float scale, size_t plane, const float* alphas, TAlphaColor* dst, size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(BoxStepPackAlphas)(sum, left, right, leaving, edge, scale, plane, alphas, dst, pixels);
}
bool SameAlphas(const TAlphaColor* a, const TAlphaColor* b, size_t pixels)
{
    return HWY_DYNAMIC_DISPATCH(SameAlphas)(a, b, pixels);
}
void UnpackColours(const TAlphaColor* src, size_t pixels, float* dst, size_t plane)
{
    HWY_DYNAMIC_DISPATCH(UnpackColours)(src, pixels, dst, plane);
}
void KernelPackAlpha(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                     float alpha, TAlphaColor* dst, size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(KernelPackAlpha)(near, far, k, r, plane, alpha, dst, pixels);
}
void Unpack(const TAlphaColor* src, size_t pixels, float* dst, size_t plane)
{
    HWY_DYNAMIC_DISPATCH(Unpack)(src, pixels, dst, plane);
}
void Pack(const float* src, size_t plane, TAlphaColor* dst, size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(Pack)(src, plane, dst, pixels);
}
void BoxStart(float* sum, const float* first, const float* last, float before, float after, size_t count)
{
    HWY_DYNAMIC_DISPATCH(BoxStart)(sum, first, last, before, after, count);
}
void Accumulate(float* sum, const float* add, size_t count) { HWY_DYNAMIC_DISPATCH(Accumulate)(sum, add, count); }
// The restrict qualifiers of the variants still bind callers here: out must not overlap sum or any
// input row.
void BoxStep(float* sum, const float* left, const float* right, const float* leaving, float edge, float scale,
             float* out, size_t count)
{
    HWY_DYNAMIC_DISPATCH(BoxStep)(sum, left, right, leaving, edge, scale, out, count);
}
void Kernel(const float* const* near, const float* const* far, const float* k, int r, float* out, size_t count)
{
    HWY_DYNAMIC_DISPATCH(Kernel)(near, far, k, r, out, count);
}
void BoxStepPack(float* sum, const float* left, const float* right, const float* leaving, float edge, float scale,
                 size_t plane, TAlphaColor* dst, size_t pixels, float* alphas)
{
    HWY_DYNAMIC_DISPATCH(BoxStepPack)(sum, left, right, leaving, edge, scale, plane, dst, pixels, alphas);
}
void KernelPack(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                TAlphaColor* dst, size_t pixels, float* alphas)
{
    HWY_DYNAMIC_DISPATCH(KernelPack)(near, far, k, r, plane, dst, pixels, alphas);
}
void KernelPackAlphas(const float* const* near, const float* const* far, const float* k, int r, size_t plane,
                      const float* alphas, TAlphaColor* dst, size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(KernelPackAlphas)(near, far, k, r, plane, alphas, dst, pixels);
}
// The variant is chosen once per call, outside the loops, so the cost is spread over the whole
// group of lines.
void BoxLine(const float* in, float* out, int n, size_t stride, int r, float edge, float scale)
{
    HWY_DYNAMIC_DISPATCH(BoxLine)(in, out, n, stride, r, edge, scale);
}

}  // namespace platform::blur_simd

#endif  // HWY_ONCE
