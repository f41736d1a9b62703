#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/cellular_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/cellular_simd.h"

HWY_BEFORE_NAMESPACE();
namespace filters::cellular::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;
using DF = hn::Rebind<float, D>;
using V = hn::Vec<D>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using M = hn::Mask<D>;

// A double rounded to float and back, as Single does.
HWY_INLINE V Single(V v) { return hn::PromoteTo(D(), hn::DemoteTo(DF(), v)); }

// a + b in 32-bit wrap-around arithmetic, as cube coordinates are formed.
HWY_INLINE int32_t Wrap(int64_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(a)) + static_cast<uint32_t>(b));
}

// Power: 1 or 2; Weighted: some point has a weight other than 1.
template <int Power, bool Weighted>
class TLanes {
public:
    explicit TLanes(TCellular& search) : search_(search) {}

    // The walk of TCellular::evaluate over the neighbour cubes, lane by
    // lane, for samples in cubes (ix, iy) at (fx, fy) inside them; then the
    // weighted sum of the three distances as evaluate returns it.
    bool Evaluate(VI ix, VI iy, V fx, V fy, const double* coefficients, V& value)
    {
        const D d;
        const DU du;
        const DI di;
        ix_ = ix;
        iy_ = iy;
        hn::Store(ix, di, ix64_);
        hn::Store(iy, di, iy64_);
        // The distinct cubes of the lanes (neighbouring samples mostly share
        // theirs) and their lanes: a step looks each neighbour up once.
        bases_ = 0;
        for (size_t l = 0; l < hn::Lanes(d); ++l) {
            int u = bases_ - 1;
            while (u >= 0 && (baseX_[u] != ix64_[l] || baseY_[u] != iy64_[l])) --u;
            if (u >= 0) continue;
            baseX_[bases_] = ix64_[l];
            baseY_[bases_] = iy64_[l];
            baseLanes_[bases_] = hn::And(hn::Eq(ix, hn::Set(di, ix64_[l])), hn::Eq(iy, hn::Set(di, iy64_[l])));
            ++bases_;
        }
        const V one = hn::Set(d, 1.0);
        const V fx1 = Single(hn::Add(fx, one)), fxm = Single(hn::Sub(fx, one));
        const V fy1 = Single(hn::Add(fy, one)), fym = Single(hn::Sub(fy, one));
        const V up = fy, down = hn::Sub(one, fy), left = fx, right = hn::Sub(one, fx);
        k0_ = hn::Set(du, FarKey(0));
        k1_ = hn::Set(du, FarKey(1));
        k2_ = hn::Set(du, FarKey(2));
        ok_ = true;

        V t = Step(0, fx, fy, 0, 0, hn::FirstN(d, hn::Lanes(d)), hn::Zero(d));
        t = Step(1, fx, fy1, 0, -1, hn::Gt(t, up), t);
        t = Step(2, fx, fym, 0, 1, hn::Gt(t, down), t);
        const M leftSide = hn::Gt(t, left);
        Step(3, fx1, fy, -1, 0, leftSide, t);  // its third distance does not replace t
        t = Step(4, fx1, fy1, -1, -1, hn::And(leftSide, hn::Gt(t, up)), t);
        t = Step(5, fx1, fym, -1, 1, hn::And(leftSide, hn::Gt(t, down)), t);
        const M rightSide = hn::Gt(t, right);
        t = Step(6, fxm, fy, 1, 0, rightSide, t);
        t = Step(7, fxm, fy1, 1, -1, hn::And(rightSide, hn::Gt(t, up)), t);
        Step(8, fxm, fym, 1, 1, hn::And(rightSide, hn::Gt(t, down)), t);

        // An entry no point filled keeps the distance evaluate gave it.
        const VU keys[3] = {k0_, k1_, k2_};
        V sum = hn::Zero(d);
        for (int j = 0; j < 3; ++j) {
            const auto entry = hn::RebindMask(d, hn::Lt(hn::And(keys[j], hn::Set(du, kNumberBits)), hn::Set(du, 3)));
            const V distance =
                hn::IfThenElse(entry, hn::Set(d, 1e14), hn::BitCast(d, hn::AndNot(hn::Set(du, kNumberBits), keys[j])));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, coefficients[j]), distance));
        }
        value = Single(sum);
        return ok_;
    }

private:
    // The third distance the keys hold.
    V Third() const { return hn::BitCast(D(), hn::AndNot(hn::Set(DU(), kNumberBits), k2_)); }

    // Examines cube (ix + ox, iy + oy) in the lanes of `active`, the sample
    // at (x, y) relative to its corner; returns the third distance there and
    // `kept` in the other lanes.
    V Step(int place, V x, V y, int32_t ox, int32_t oy, M active, V kept)
    {
        const D d;
        const DU du;
        const DI di;
        if (hn::AllFalse(d, active)) return kept;
        // The neighbour of each cube with active lanes, looked up once.
        const auto activeLanes = hn::RebindMask(di, active);
        const TCellular::TCube* cubes[kBatch] = {};
        int32_t cubeX[kBatch], cubeY[kBatch];
        hn::Mask<DI> of[kBatch];
        int distinct = 0;
        int most = 0;
        for (int u = 0; u < bases_; ++u) {
            if (hn::AllFalse(di, hn::And(baseLanes_[u], activeLanes))) continue;
            cubeX[distinct] = Wrap(baseX_[u], ox);
            cubeY[distinct] = Wrap(baseY_[u], oy);
            cubes[distinct] = &search_.CubeAt(cubeX[distinct], cubeY[distinct]);
            of[distinct] = baseLanes_[u];
            if (cubes[distinct]->count > most) most = cubes[distinct]->count;
            ++distinct;
        }
        // A later cube may have taken an earlier one's cache slot.
        for (int u = 0; u < distinct; ++u)
            if (cubes[u]->cubeX != cubeX[u] || cubes[u]->cubeY != cubeY[u]) ok_ = false;
        // The lanes' point counts (lanes of no cube here are not active).
        VI counts = hn::Set(di, cubes[0]->count);
        for (int u = 1; u < distinct; ++u) counts = hn::IfThenElse(of[u], hn::Set(di, cubes[u]->count), counts);
        const auto lanesOn = hn::RebindMask(du, active);
        const VU numbers = hn::Set(du, static_cast<uint64_t>(3 + 16 * place));
        const VU never = hn::Set(du, ~uint64_t{0});
        // The lanes' points, broadcast from each cube to its lanes.
        auto coordinate = [&](int i, const std::array<double, 10> TCellular::TCube::*field) {
            V v = hn::Set(d, (cubes[0]->*field)[static_cast<size_t>(i)]);
            for (int u = 1; u < distinct; ++u)
                v = hn::IfThenElse(hn::RebindMask(d, of[u]), hn::Set(d, (cubes[u]->*field)[static_cast<size_t>(i)]), v);
            return v;
        };
        VU k0 = k0_, k1 = k1_, k2 = k2_;
        for (int i = 0; i < most; ++i) {
            const V px = coordinate(i, &TCellular::TCube::pxd);
            const V py = coordinate(i, &TCellular::TCube::pyd);
            V dx = hn::Abs(hn::Sub(x, px)), dy = hn::Abs(hn::Sub(y, py));
            if constexpr (Weighted) {
                const V w = coordinate(i, &TCellular::TCube::weightd);
                dx = hn::Mul(dx, w);
                dy = hn::Mul(dy, w);
            }
            dx = Single(dx);
            dy = Single(dy);
            V dist;
            if constexpr (Power == 1)
                dist = Single(hn::Add(dx, dy));
            else
                dist = Single(hn::Sqrt(hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy))));
            const auto here = hn::And(lanesOn, hn::RebindMask(du, hn::Gt(counts, hn::Set(di, i))));
            const VU key = hn::IfThenElse(
                here, hn::Or(hn::BitCast(du, dist), hn::Add(numbers, hn::Set(du, static_cast<uint64_t>(i)))), never);
            // The insertion of TCellular's search on whole vectors (a helper
            // shared with it would not be inlined into this instruction set).
            k2 = hn::Min(k2, key);
            const VU lo1 = hn::Min(k1, k2), hi1 = hn::Max(k1, k2);
            k1 = lo1;
            k2 = hi1;
            const VU lo0 = hn::Min(k0, k1), hi0 = hn::Max(k0, k1);
            k0 = lo0;
            k1 = hi0;
        }
        k0_ = k0;
        k1_ = k1;
        k2_ = k2;
        return hn::IfThenElse(active, Third(), kept);
    }

    TCellular& search_;
    VI ix_, iy_;
    alignas(64) int64_t ix64_[kBatch], iy64_[kBatch];
    int bases_ = 0;
    int64_t baseX_[kBatch], baseY_[kBatch];
    hn::Mask<DI> baseLanes_[kBatch];
    VU k0_, k1_, k2_;
    bool ok_ = true;
};

template <int Power, bool Weighted>
bool ValuesOf(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values)
{
    const D d;
    const DI di;
    const size_t n = hn::Lanes(d);
    // Beyond 2^31 a cube coordinate wraps (or the truncation fails): those
    // samples are left to the one-at-a-time search.
    const V limit = hn::Set(d, 2147483648.0);
    for (size_t first = 0; first < kBatch; first += n) {
        TLanes<Power, Weighted> lanes(search);
        const V vx = hn::LoadU(d, nx + first), vy = hn::LoadU(d, ny + first);
        V value = hn::Zero(d);
        for (int term = 0; term < settings.terms; ++term) {
            // The samples of turbulence2's term f (of evaluate itself for f = 1).
            const V f = hn::Set(d, 1.0 + 2.0 * term);
            const V x = Single(hn::Mul(f, vx)), y = Single(hn::Mul(f, vy));
            if (!hn::AllTrue(d, hn::And(hn::Lt(hn::Abs(x), limit), hn::Lt(hn::Abs(y), limit)))) return false;
            const VI ix = hn::ConvertTo(di, x), iy = hn::ConvertTo(di, y);  // toward zero
            const V fx = Single(hn::Sub(x, hn::ConvertTo(d, ix))), fy = Single(hn::Sub(y, hn::ConvertTo(d, iy)));
            V e;
            if (!lanes.Evaluate(ix, iy, fx, fy, settings.coefficients, e)) return false;
            value = settings.single ? e : Single(hn::Add(value, hn::Div(e, f)));
        }
        hn::StoreU(value, d, values + first);
    }
    return true;
}

bool Values(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values)
{
    if (settings.power == 1)
        return settings.weighted ? ValuesOf<1, true>(search, settings, nx, ny, values)
                                 : ValuesOf<1, false>(search, settings, nx, ny, values);
    return settings.weighted ? ValuesOf<2, true>(search, settings, nx, ny, values)
                             : ValuesOf<2, false>(search, settings, nx, ny, values);
}

}  // namespace filters::cellular::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace filters::cellular::simd {

HWY_EXPORT(Values);

uint64_t FarKey(int k)
{
    const double far = static_cast<double>(static_cast<float>(1e14));
    uint64_t bits;
    std::memcpy(&bits, &far, sizeof bits);
    return bits | static_cast<uint64_t>(k);
}

bool Values(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values)
{
    return HWY_DYNAMIC_DISPATCH(Values)(search, settings, nx, ny, values);
}

}  // namespace filters::cellular::simd

#endif  // HWY_ONCE
