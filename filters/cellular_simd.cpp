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
    TLanes(TCellular& search, TBatch& batch, size_t first) : search_(search), batch_(batch), first_(first) {}

    // The walk of TCellular::evaluate over the neighbour cubes, lane by lane.
    bool Walk()
    {
        const D d;
        const DU du;
        const V fx = hn::LoadU(d, batch_.fx + first_), fy = hn::LoadU(d, batch_.fy + first_);
        const V fx1 = hn::LoadU(d, batch_.fx1 + first_), fxm = hn::LoadU(d, batch_.fxm + first_);
        const V fy1 = hn::LoadU(d, batch_.fy1 + first_), fym = hn::LoadU(d, batch_.fym + first_);
        const V one = hn::Set(d, 1.0);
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

        hn::StoreU(k0_, du, batch_.k0 + first_);
        hn::StoreU(k1_, du, batch_.k1 + first_);
        hn::StoreU(k2_, du, batch_.k2 + first_);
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
        const size_t n = hn::Lanes(d);
        if (hn::AllFalse(d, active)) return kept;
        uint8_t bits[8] = {};
        hn::StoreMaskBits(d, active, bits);
        // The distinct cubes of the lanes (neighbouring samples mostly share
        // theirs), each looked up once.
        const TCellular::TCube* cubes[kBatch] = {};
        int32_t cubeX[kBatch], cubeY[kBatch];
        int distinct = 0;
        int most = 0;
        for (size_t l = 0; l < n; ++l) {
            if (!((bits[l / 8] >> (l % 8)) & 1)) continue;
            const int32_t cx = Wrap(batch_.ix[first_ + l], ox), cy = Wrap(batch_.iy[first_ + l], oy);
            int u = distinct - 1;
            while (u >= 0 && (cubeX[u] != cx || cubeY[u] != cy)) --u;
            if (u >= 0) continue;
            cubeX[distinct] = cx;
            cubeY[distinct] = cy;
            cubes[distinct] = &search_.CubeAt(cx, cy);
            if (cubes[distinct]->count > most) most = cubes[distinct]->count;
            ++distinct;
        }
        // A later cube may have taken an earlier one's cache slot.
        for (int u = 0; u < distinct; ++u)
            if (cubes[u]->cubeX != cubeX[u] || cubes[u]->cubeY != cubeY[u]) ok_ = false;
        // The lanes of each cube after the first, and the lanes' point counts.
        hn::Mask<DI> of[kBatch];
        const VI ix = hn::LoadU(di, batch_.ix + first_), iy = hn::LoadU(di, batch_.iy + first_);
        VI counts = hn::Set(di, cubes[0]->count);
        for (int u = 1; u < distinct; ++u) {
            of[u] = hn::And(hn::Eq(ix, hn::Set(di, Wrap(cubeX[u], -ox))), hn::Eq(iy, hn::Set(di, Wrap(cubeY[u], -oy))));
            counts = hn::IfThenElse(of[u], hn::Set(di, cubes[u]->count), counts);
        }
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
            // Above every key of the same distance: it enters only where its
            // distance is strictly smaller.
            const VU key = hn::IfThenElse(
                here, hn::Or(hn::BitCast(du, dist), hn::Add(numbers, hn::Set(du, static_cast<uint64_t>(i)))), never);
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
    TBatch& batch_;
    size_t first_;
    VU k0_, k1_, k2_;
    bool ok_ = true;
};

template <int Power, bool Weighted>
bool SearchAll(TCellular& search, TBatch& batch, size_t count)
{
    const size_t n = hn::Lanes(D());
    bool ok = true;
    for (size_t first = 0; first < count; first += n) {
        TLanes<Power, Weighted> lanes(search, batch, first);
        ok = lanes.Walk() && ok;
    }
    return ok;
}

bool Search(TCellular& search, int power, bool weighted, TBatch& batch, size_t count)
{
    if (power == 1)
        return weighted ? SearchAll<1, true>(search, batch, count) : SearchAll<1, false>(search, batch, count);
    return weighted ? SearchAll<2, true>(search, batch, count) : SearchAll<2, false>(search, batch, count);
}

}  // namespace filters::cellular::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace filters::cellular::simd {

HWY_EXPORT(Search);

uint64_t FarKey(int k)
{
    const double far = static_cast<double>(static_cast<float>(1e14));
    uint64_t bits;
    std::memcpy(&bits, &far, sizeof bits);
    return bits | static_cast<uint64_t>(k);
}

bool Search(TCellular& search, int power, bool weighted, TBatch& batch, size_t count)
{
    return HWY_DYNAMIC_DISPATCH(Search)(search, power, weighted, batch, count);
}

}  // namespace filters::cellular::simd

#endif  // HWY_ONCE
