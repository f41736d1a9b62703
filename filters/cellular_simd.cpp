#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/cellular_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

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

template <int Power>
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
        alignas(64) int64_t start[kBatch], count[kBatch];
        hn::Store(hn::VecFromMask(du, hn::RebindMask(du, active)), du, on);
        int64_t most = 0;
        for (size_t l = 0; l < n; ++l) {
            start[l] = 0;
            count[l] = 0;
            if (!on[l]) continue;
            const int32_t cx =
                static_cast<int32_t>(static_cast<uint32_t>(batch_.ix[first_ + l]) + static_cast<uint32_t>(ox));
            const int32_t cy =
                static_cast<int32_t>(static_cast<uint32_t>(batch_.iy[first_ + l]) + static_cast<uint32_t>(oy));
            const TCellular::TCube& cube = search_.CubeAt(cx, cy);
            start[l] = static_cast<int64_t>(&cube - search_.Cubes()) * kCubeDoubles;
            count[l] = cube.count;
            if (cube.count > most) most = cube.count;
        }
        // A later lane's cube may have taken an earlier lane's slot.
        for (size_t l = 0; l < n; ++l) {
            if (!on[l]) continue;
            const TCellular::TCube& cube = search_.Cubes()[start[l] / kCubeDoubles];
            if (cube.cubeX !=
                    static_cast<int32_t>(static_cast<uint32_t>(batch_.ix[first_ + l]) + static_cast<uint32_t>(ox)) ||
                cube.cubeY !=
                    static_cast<int32_t>(static_cast<uint32_t>(batch_.iy[first_ + l]) + static_cast<uint32_t>(oy)))
                ok_ = false;
        }
        const VI starts = hn::Load(di, start), counts = hn::Load(di, count);
        const auto lanesOn = hn::RebindMask(du, active);
        const VU numbers = hn::Set(du, static_cast<uint64_t>(3 + 16 * place));
        const VU never = hn::Set(du, ~uint64_t{0});
        for (int64_t i = 0; i < most; ++i) {
            const VI at = hn::Add(starts, hn::Set(di, i));
            const V px = hn::GatherIndex(d, base_, hn::Add(at, hn::Set(di, kPx)));
            const V py = hn::GatherIndex(d, base_, hn::Add(at, hn::Set(di, kPy)));
            const V w = hn::GatherIndex(d, base_, hn::Add(at, hn::Set(di, kWeight)));
            const V dx = Single(hn::Mul(hn::Abs(hn::Sub(x, px)), w));
            const V dy = Single(hn::Mul(hn::Abs(hn::Sub(y, py)), w));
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

bool Search(TCellular& search, int power, TBatch& batch, size_t count)
{
    const size_t n = hn::Lanes(D());
    bool ok = true;
    for (size_t first = 0; first < count; first += n) {
        if (power == 1) {
            TLanes<1> lanes(search, batch, first);
            ok = lanes.Walk() && ok;
        } else {
            TLanes<2> lanes(search, batch, first);
            ok = lanes.Walk() && ok;
        }
    }
    return ok;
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

bool Search(TCellular& search, int power, TBatch& batch, size_t count)
{
    return HWY_DYNAMIC_DISPATCH(Search)(search, power, batch, count);
}

}  // namespace filters::cellular::simd

#endif  // HWY_ONCE
