#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/blur_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/gpu/blur_simd.h"

HWY_BEFORE_NAMESPACE();
namespace platform::blur_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// At most 16 floats (four pixels) a vector, so that a multiple of 16 floats
// is a multiple of the vector on every target.
using DF = hn::CappedTag<float, 16>;
using DI = hn::RebindToSigned<DF>;
using DB = hn::Rebind<uint8_t, DF>;

#if HWY_TARGET == HWY_SCALAR
// One lane a vector: a pixel at a time, the same operations written out.
void Unpack(const TAlphaColor* src, float* dst, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) {
        const float a = static_cast<float>(src[i] >> 24);
        for (int c = 0; c < 3; ++c) dst[4 * i + c] = static_cast<float>((src[i] >> (8 * c)) & 0xFF) * a;
        dst[4 * i + 3] = a;
    }
}

void Pack(const float* src, TAlphaColor* dst, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) {
        const float alpha = src[4 * i + 3];
        const float inverse = 1.0f / alpha;
        TAlphaColor c = 0;
        for (int k = 0; k < 4; ++k) {
            const float v = k == 3 ? alpha : (alpha >= 1.0e-3f ? src[4 * i + k] * inverse : 0.0f);
            const float rounded = std::nearbyint(v);  // ties to even
            const uint32_t byte = rounded >= 255.0f ? 255u : (rounded > 0.0f ? static_cast<uint32_t>(rounded) : 0u);
            c |= byte << (8 * k);
        }
        dst[i] = c;
    }
}
#else
// True in the alpha lane of every pixel (lanes 3, 7, 11, ...).
HWY_INLINE hn::Mask<DF> AlphaLanes(DF df)
{
    const DI di;
    const auto three = hn::Set(di, 3);
    return hn::RebindMask(df, hn::Eq(hn::And(hn::Iota(di, 0), three), three));
}

// The vector's pixels (N / 4 of them, from bytes) as premultiplied floats.
HWY_INLINE hn::Vec<DF> UnpackVector(DF df, const uint8_t* bytes)
{
    const DI di;
    const DB db;
    const auto f = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(db, bytes)));
    return hn::IfThenElse(AlphaLanes(df), f, hn::Mul(f, hn::Broadcast<3>(f)));
}

HWY_INLINE void PackVector(DF df, hn::Vec<DF> p, uint8_t* bytes)
{
    const DB db;
    const auto alpha = hn::Broadcast<3>(p);
    const auto v = hn::IfThenElseZero(hn::Ge(alpha, hn::Set(df, 1.0e-3f)), hn::Mul(p, hn::Div(hn::Set(df, 1.0f), alpha)));
    // Every value here is finite and far inside the int32 range: the
    // rounding conversion is exact, and the demotion saturates to 0..255.
    const auto rounded = hn::NearestInt(hn::IfThenElse(AlphaLanes(df), alpha, v));
    hn::StoreU(hn::DemoteTo(db, rounded), db, bytes);
}

void Unpack(const TAlphaColor* src, float* dst, size_t pixels)
{
    const DF df;
    const size_t step = hn::Lanes(df) / 4;
    size_t i = 0;
    for (; i + step <= pixels; i += step)
        hn::StoreU(UnpackVector(df, reinterpret_cast<const uint8_t*>(src + i)), df, dst + 4 * i);
    if (i < pixels) {
        TAlphaColor rest[16] = {};
        std::memcpy(rest, src + i, (pixels - i) * sizeof(TAlphaColor));
        HWY_ALIGN float out[64];
        for (size_t j = 0; j < pixels - i; j += step)
            hn::Store(UnpackVector(df, reinterpret_cast<const uint8_t*>(rest + j)), df, out + 4 * j);
        std::memcpy(dst + 4 * i, out, (pixels - i) * 4 * sizeof(float));
    }
}

void Pack(const float* src, TAlphaColor* dst, size_t pixels)
{
    const DF df;
    const size_t step = hn::Lanes(df) / 4;
    size_t i = 0;
    for (; i + step <= pixels; i += step) PackVector(df, hn::LoadU(df, src + 4 * i), reinterpret_cast<uint8_t*>(dst + i));
    if (i < pixels) {
        HWY_ALIGN float in[64] = {};
        std::memcpy(in, src + 4 * i, (pixels - i) * 4 * sizeof(float));
        TAlphaColor rest[16];
        for (size_t j = 0; j < pixels - i; j += step)
            PackVector(df, hn::Load(df, in + 4 * j), reinterpret_cast<uint8_t*>(rest + j));
        std::memcpy(dst + i, rest, (pixels - i) * sizeof(TAlphaColor));
    }
}

#endif  // HWY_TARGET == HWY_SCALAR

void BoxStart(float* HWY_RESTRICT sum, const float* first, const float* last, float before, float after, size_t count)
{
    const DF df;
    const auto b = hn::Set(df, before), a = hn::Set(df, after);
    for (size_t i = 0; i < count; i += hn::Lanes(df))
        hn::StoreU(hn::Add(hn::Mul(b, hn::LoadU(df, first + i)), hn::Mul(a, hn::LoadU(df, last + i))), df, sum + i);
}

void Accumulate(float* HWY_RESTRICT sum, const float* HWY_RESTRICT add, size_t count)
{
    const DF df;
    for (size_t i = 0; i < count; i += hn::Lanes(df))
        hn::StoreU(hn::Add(hn::LoadU(df, sum + i), hn::LoadU(df, add + i)), df, sum + i);
}

void BoxStep(float* HWY_RESTRICT sum, const float* left, const float* right, const float* leaving, float edge,
             float scale, float* HWY_RESTRICT out, size_t count)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    for (size_t i = 0; i < count; i += hn::Lanes(df)) {
        const auto total = hn::LoadU(df, sum + i);
        const auto r = hn::LoadU(df, right + i);
        hn::StoreU(hn::Mul(hn::Add(total, hn::Mul(e, hn::Add(hn::LoadU(df, left + i), r))), s), df, out + i);
        hn::StoreU(hn::Add(total, hn::Sub(r, hn::LoadU(df, leaving + i))), df, sum + i);
    }
}

void Kernel(const float* const* near, const float* const* far, const float* k, int r, float* HWY_RESTRICT out,
            size_t count)
{
    const DF df;
    const auto k0 = hn::Set(df, k[0]);
    for (size_t i = 0; i < count; i += hn::Lanes(df)) {
        auto acc = hn::Mul(k0, hn::LoadU(df, near[0] + i));
        for (int j = 1; j <= r; ++j)
            acc = hn::Add(acc, hn::Mul(hn::Set(df, k[j]), hn::Add(hn::LoadU(df, near[j] + i), hn::LoadU(df, far[j] + i))));
        hn::StoreU(acc, df, out + i);
    }
}

void BoxLine(const float* in, float* out, int n, size_t stride, int r, float edge, float scale)
{
    const DF df;
    const auto e = hn::Set(df, edge), s = hn::Set(df, scale);
    const auto at = [&](int i) { return static_cast<ptrdiff_t>(std::clamp(i, 0, n - 1)) * static_cast<ptrdiff_t>(stride); };
    const int inside = std::min(r, n - 1);
    const auto before = hn::Set(df, static_cast<float>(r));
    const auto after = hn::Set(df, static_cast<float>(r - inside));
    const int lo = std::min(n, r + 1);       // below: the left sample is clamped
    const int hi = std::max(lo, n - r - 1);  // from here: the right sample is clamped
    for (size_t c = 0; c < stride; c += hn::Lanes(df)) {
        const float* base = in + c;
        float* to = out + c;
        auto sum = hn::Add(hn::Mul(before, hn::LoadU(df, base + at(0))), hn::Mul(after, hn::LoadU(df, base + at(n - 1))));
        for (int j = 0; j <= inside; ++j) sum = hn::Add(sum, hn::LoadU(df, base + static_cast<ptrdiff_t>(j) * stride));
        auto step = [&](int i, ptrdiff_t left, ptrdiff_t right, ptrdiff_t leaving) {
            const auto rv = hn::LoadU(df, base + right);
            hn::StoreU(hn::Mul(hn::Add(sum, hn::Mul(e, hn::Add(hn::LoadU(df, base + left), rv))), s), df,
                       to + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(stride));
            sum = hn::Add(sum, hn::Sub(rv, hn::LoadU(df, base + leaving)));
        };
        const ptrdiff_t st = static_cast<ptrdiff_t>(stride);
        for (int i = 0; i < lo; ++i) step(i, at(i - r - 1), at(i + r + 1), at(i - r));
        for (int i = lo; i < hi; ++i) step(i, (i - r - 1) * st, (i + r + 1) * st, (i - r) * st);
        for (int i = hi; i < n; ++i) step(i, at(i - r - 1), at(i + r + 1), at(i - r));
    }
}

}  // namespace platform::blur_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace platform::blur_simd {

HWY_EXPORT(Unpack);
HWY_EXPORT(Pack);
HWY_EXPORT(BoxStart);
HWY_EXPORT(Accumulate);
HWY_EXPORT(BoxStep);
HWY_EXPORT(Kernel);
HWY_EXPORT(BoxLine);

void Unpack(const TAlphaColor* src, float* dst, size_t pixels) { HWY_DYNAMIC_DISPATCH(Unpack)(src, dst, pixels); }
void Pack(const float* src, TAlphaColor* dst, size_t pixels) { HWY_DYNAMIC_DISPATCH(Pack)(src, dst, pixels); }
void BoxStart(float* sum, const float* first, const float* last, float before, float after, size_t count)
{
    HWY_DYNAMIC_DISPATCH(BoxStart)(sum, first, last, before, after, count);
}
void Accumulate(float* sum, const float* add, size_t count) { HWY_DYNAMIC_DISPATCH(Accumulate)(sum, add, count); }
void BoxStep(float* sum, const float* left, const float* right, const float* leaving, float edge, float scale,
             float* out, size_t count)
{
    HWY_DYNAMIC_DISPATCH(BoxStep)(sum, left, right, leaving, edge, scale, out, count);
}
void Kernel(const float* const* near, const float* const* far, const float* k, int r, float* out, size_t count)
{
    HWY_DYNAMIC_DISPATCH(Kernel)(near, far, k, r, out, count);
}
void BoxLine(const float* in, float* out, int n, size_t stride, int r, float edge, float scale)
{
    HWY_DYNAMIC_DISPATCH(BoxLine)(in, out, n, stride, r, edge, scale);
}

}  // namespace platform::blur_simd

#endif  // HWY_ONCE
