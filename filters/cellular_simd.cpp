#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/cellular_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/cellular_simd.h"

#ifndef SOLVENDRA_CELLULAR_SIMD_ONCE
#define SOLVENDRA_CELLULAR_SIMD_ONCE
namespace filters::cellular::simd {

// Where the cache keeps a cube's points, in doubles from the cube's start.
inline constexpr int64_t kPx = static_cast<int64_t>(offsetof(TCellular::TCube, pxd) / sizeof(double));
inline constexpr int64_t kPy = static_cast<int64_t>(offsetof(TCellular::TCube, pyd) / sizeof(double));
inline constexpr int64_t kWeight = static_cast<int64_t>(offsetof(TCellular::TCube, weightd) / sizeof(double));
static_assert(sizeof(TCellular::TCube) % sizeof(double) == 0);
inline constexpr int64_t kCubeDoubles = static_cast<int64_t>(sizeof(TCellular::TCube) / sizeof(double));

}  // namespace filters::cellular::simd
#endif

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

// Lanes drawing on at most this many cubes take their points by broadcasts.
inline constexpr int kBlendedCubes = 3;

// Power: 1 or 2; Weighted: some point has a weight other than 1.
template <int Power, bool Weighted>
class TLanes {
public:
    TLanes(TCellular& search, TBatch& batch, size_t first)
        : search_(search), batch_(batch), first_(first), base_(reinterpret_cast<const double*>(search.Cubes()))
    {
    }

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
        alignas(64) uint64_t on[kBatch];
        alignas(64) int64_t which[kBatch], count[kBatch];
        hn::Store(hn::VecFromMask(du, hn::RebindMask(du, active)), du, on);
        // The distinct cubes of the lanes (neighbouring samples mostly share
        // theirs), each looked up once.
        const TCellular::TCube* cubes[kBatch];
        int32_t cubeX[kBatch], cubeY[kBatch];
        int distinct = 0;
        int64_t most = 0;
        for (size_t l = 0; l < n; ++l) {
            which[l] = 0;
            count[l] = 0;
            if (!on[l]) continue;
            const int32_t cx =
                static_cast<int32_t>(static_cast<uint32_t>(batch_.ix[first_ + l]) + static_cast<uint32_t>(ox));
            const int32_t cy =
                static_cast<int32_t>(static_cast<uint32_t>(batch_.iy[first_ + l]) + static_cast<uint32_t>(oy));
            int u = 0;
            while (u < distinct && (cubeX[u] != cx || cubeY[u] != cy)) ++u;
            if (u == distinct) {
                cubeX[u] = cx;
                cubeY[u] = cy;
                cubes[u] = &search_.CubeAt(cx, cy);
                ++distinct;
            }
            which[l] = u;
            count[l] = cubes[u]->count;
            if (count[l] > most) most = count[l];
        }
        // A later cube may have taken an earlier one's cache slot.
        for (int u = 0; u < distinct; ++u)
            if (cubes[u]->cubeX != cubeX[u] || cubes[u]->cubeY != cubeY[u]) ok_ = false;
        const VI counts = hn::Load(di, count), whichCube = hn::Load(di, which);
        const auto lanesOn = hn::RebindMask(du, active);
        const VU numbers = hn::Set(du, static_cast<uint64_t>(3 + 16 * place));
        const VU never = hn::Set(du, ~uint64_t{0});
        // The lanes' points: from a few cubes by broadcasts, else gathered.
        const bool gather = distinct > kBlendedCubes;
        alignas(64) int64_t start[kBatch];
        for (size_t l = 0; l < n; ++l) start[l] = (cubes[which[l]] - search_.Cubes()) * kCubeDoubles;
        const VI starts = hn::Load(di, start);
        auto coordinate = [&](int64_t i, int64_t offset, const std::array<double, 10> TCellular::TCube::*field) {
            if (gather) return hn::GatherIndex(d, base_, hn::Add(starts, hn::Set(di, i + offset)));
            V v = hn::Set(d, (cubes[0]->*field)[static_cast<size_t>(i)]);
            for (int u = 1; u < distinct; ++u)
                v = hn::IfThenElse(hn::RebindMask(d, hn::Eq(whichCube, hn::Set(di, u))),
                                   hn::Set(d, (cubes[u]->*field)[static_cast<size_t>(i)]), v);
            return v;
        };
        for (int64_t i = 0; i < most; ++i) {
            const V px = coordinate(i, kPx, &TCellular::TCube::pxd);
            const V py = coordinate(i, kPy, &TCellular::TCube::pyd);
            V dx = hn::Abs(hn::Sub(x, px)), dy = hn::Abs(hn::Sub(y, py));
            if constexpr (Weighted) {
                const V w = coordinate(i, kWeight, &TCellular::TCube::weightd);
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
            k2_ = hn::Min(k2_, key);
            const VU lo1 = hn::Min(k1_, k2_), hi1 = hn::Max(k1_, k2_);
            k1_ = lo1;
            k2_ = hi1;
            const VU lo0 = hn::Min(k0_, k1_), hi0 = hn::Max(k0_, k1_);
            k0_ = lo0;
            k1_ = hi0;
        }
        return hn::IfThenElse(active, Third(), kept);
    }

    TCellular& search_;
    TBatch& batch_;
    size_t first_;
    const double* base_;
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

double DistanceOfKey(uint64_t key)
{
    const uint64_t bits = key & ~kNumberBits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool Search(TCellular& search, int power, bool weighted, TBatch& batch, size_t count)
{
    return HWY_DYNAMIC_DISPATCH(Search)(search, power, weighted, batch, count);
}

}  // namespace filters::cellular::simd

#endif  // HWY_ONCE
