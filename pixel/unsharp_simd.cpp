#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/unsharp_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "pixel/unsharp_simd.h"

HWY_BEFORE_NAMESPACE();
namespace pixel::unsharp_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using platform::TAlphaColor;

// As many pixels a vector as doubles fit in one.
using DD = hn::ScalableTag<double>;
using DI = hn::Rebind<int32_t, DD>;
using DU = hn::Rebind<uint32_t, DD>;
// More pixels than any vector holds.
constexpr size_t kMostLanes = 64;

void SharpenRow(TAlphaColor* row, const TAlphaColor* blurred, size_t width, double amount, int32_t threshold)
{
    const DD dd;
    const DI di;
    const DU du;
    const size_t n = hn::Lanes(dd);
    const auto byte = hn::Set(du, 0xFFu);
    const auto zero = hn::Zero(di), top = hn::Set(di, 255), th = hn::Set(di, threshold);
    const auto scale = hn::Set(dd, amount);
    auto sharpen = [&](hn::Vec<DU> o, hn::Vec<DU> b) {
        hn::Vec<DI> moved[3], kept[3];
        auto sum = zero;
        for (int c = 0; c < 3; ++c) {
            const int shift = 8 * c;  // blue, green, red
            const auto oc = hn::BitCast(di, hn::And(hn::ShiftRightSame(o, shift), byte));
            const auto bc = hn::BitCast(di, hn::And(hn::ShiftRightSame(b, shift), byte));
            // Round(d x amount): d and the product in double precision, the
            // rounding to nearest with ties to even (then exact to int32).
            const auto v = hn::DemoteTo(di, hn::Round(hn::Mul(hn::PromoteTo(dd, hn::Sub(oc, bc)), scale)));
            sum = hn::Add(sum, hn::Abs(v));
            moved[c] = hn::IfThenElse(hn::Gt(v, zero), hn::Max(hn::Sub(v, th), zero), hn::Min(hn::Add(v, th), zero));
            kept[c] = oc;
        }
        // sum div 3 for sum <= 3 x 255 x 5: (sum x 43691) shr 17 is exact there.
        const auto mean = hn::ShiftRight<17>(hn::Mul(sum, hn::Set(di, 43691)));
        auto out = hn::And(o, hn::Set(du, 0xFF000000u));
        for (int c = 0; c < 3; ++c) {
            const auto channel = hn::Min(hn::Max(hn::Add(kept[c], moved[c]), zero), top);
            out = hn::Or(out, hn::ShiftLeftSame(hn::BitCast(du, channel), 8 * c));
        }
        return hn::IfThenElse(hn::RebindMask(du, hn::Lt(mean, th)), o, out);
    };
    size_t x = 0;
    for (; x + n <= width; x += n)
        hn::StoreU(sharpen(hn::LoadU(du, row + x), hn::LoadU(du, blurred + x)), du, row + x);
    if (x < width) {
        HWY_ALIGN TAlphaColor o[kMostLanes] = {}, b[kMostLanes] = {};
        std::memcpy(o, row + x, (width - x) * sizeof(TAlphaColor));
        std::memcpy(b, blurred + x, (width - x) * sizeof(TAlphaColor));
        hn::Store(sharpen(hn::Load(du, o), hn::Load(du, b)), du, o);
        std::memcpy(row + x, o, (width - x) * sizeof(TAlphaColor));
    }
}

}  // namespace pixel::unsharp_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace pixel::unsharp_simd {

HWY_EXPORT(SharpenRow);

void SharpenRow(platform::TAlphaColor* row, const platform::TAlphaColor* blurred, size_t width, double amount,
                int32_t threshold)
{
    HWY_DYNAMIC_DISPATCH(SharpenRow)(row, blurred, width, amount, threshold);
}

}  // namespace pixel::unsharp_simd

#endif  // HWY_ONCE
