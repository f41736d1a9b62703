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
//
// Only the three smallest distances matter here (the lanes keep no entries),
// and the sorted three smallest of a set of distances do not depend on the
// order ties are met in: each lane keeps them as three sorted doubles, an
// entry no point filled at kFar. For Power 2 the lanes keep the squared sums
// instead; a distance is the square root of its sum rounded to float, which
// never orders two sums the other way, so the three smallest sums give the
// three smallest distances; roots are taken for the value at the end, and
// for the walk's tests only where a sum lies within rounding of a side.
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
        const DI di;
        // The distinct cubes of the lanes (neighbouring samples mostly share
        // theirs) and their lanes: a step looks each neighbour up once.
        const int64_t ix0 = hn::GetLane(ix), iy0 = hn::GetLane(iy);
        if (hn::AllTrue(di, hn::And(hn::Eq(ix, hn::Set(di, ix0)), hn::Eq(iy, hn::Set(di, iy0))))) {
            bases_ = 1;
            baseX_[0] = ix0;
            baseY_[0] = iy0;
            baseLanes_[0] = hn::FirstN(di, hn::Lanes(di));
        } else {
            AllBases(ix, iy);
        }
        const V one = hn::Set(d, 1.0);
        const V fx1 = Single(hn::Add(fx, one)), fxm = Single(hn::Sub(fx, one));
        const V fy1 = Single(hn::Add(fy, one)), fym = Single(hn::Sub(fy, one));
        const TSide up = Side(fy), down = Side(hn::Sub(one, fy)), left = Side(fx), right = Side(hn::Sub(one, fx));
        n0_ = n1_ = n2_ = hn::Set(d, kFar);
        ok_ = true;

        // t: the third entry (a squared sum for Power 2) the walk tests.
        V t = Step(fx, fy, 0, 0, hn::FirstN(d, hn::Lanes(d)), hn::Zero(d));
        t = Step(fx, fy1, 0, -1, Beyond(t, up), t);
        t = Step(fx, fym, 0, 1, Beyond(t, down), t);
        const M leftSide = Beyond(t, left);
        Step(fx1, fy, -1, 0, leftSide, t);  // its third distance does not replace t
        t = Step(fx1, fy1, -1, -1, hn::And(leftSide, Beyond(t, up)), t);
        t = Step(fx1, fym, -1, 1, hn::And(leftSide, Beyond(t, down)), t);
        const M rightSide = Beyond(t, right);
        t = Step(fxm, fy, 1, 0, rightSide, t);
        t = Step(fxm, fy1, 1, -1, hn::And(rightSide, Beyond(t, up)), t);
        Step(fxm, fym, 1, 1, hn::And(rightSide, Beyond(t, down)), t);

        // An entry no point filled keeps the distance evaluate gave it.
        const V far = hn::Set(d, kFar), unfilled = hn::Set(d, 1e14);
        const V entries[3] = {n0_, n1_, n2_};
        V sum = hn::Zero(d);
        for (int j = 0; j < 3; ++j) {
            // A term of coefficient 0 adds a zero to a sum that is never -0: nothing.
            if (coefficients[j] == 0.0) continue;
            const V distance = hn::IfThenElse(hn::Eq(entries[j], far), unfilled, DistanceOf(entries[j]));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, coefficients[j]), distance));
        }
        value = Single(sum);
        return ok_;
    }

private:
    using VF = hn::Vec<DF>;

    // The distinct cubes of lanes in more than one, and the lanes of each.
    void AllBases(VI ix, VI iy)
    {
        const D d;
        const DI di;
        alignas(64) int64_t ix64[kBatch], iy64[kBatch];
        hn::Store(ix, di, ix64);
        hn::Store(iy, di, iy64);
        bases_ = 0;
        for (size_t l = 0; l < hn::Lanes(d); ++l) {
            int u = bases_ - 1;
            while (u >= 0 && (baseX_[u] != ix64[l] || baseY_[u] != iy64[l])) --u;
            if (u >= 0) continue;
            baseX_[bases_] = ix64[l];
            baseY_[bases_] = iy64[l];
            baseLanes_[bases_] = hn::And(hn::Eq(ix, hn::Set(di, ix64[l])), hn::Eq(iy, hn::Set(di, iy64[l])));
            ++bases_;
        }
    }

    // What the lanes hold for an entry no point filled: beyond every sum and
    // distance of a point (those are below 100), and, as a distance, far
    // beyond every side a walk tests.
    static constexpr double kFar = 1e28;

    // The distance of a lane's entry (not kFar).
    static V DistanceOf(V n)
    {
        if constexpr (Power == 2)
            return Single(hn::Sqrt(n));
        else
            return n;
    }

    // A side the walk tests the third distance against, and for Power 2 the
    // squared sums below which the distance is surely not beyond it and
    // above which it surely is (a float distance is within a float's
    // rounding of the root of its sum; the margins are many times that).
    struct TSide {
        V at, below, above;
    };
    static TSide Side(V at)
    {
        const D d;
        TSide side{at, at, at};
        if constexpr (Power == 2) {
            // A side below 0 (a sample left of 0 in noise space) is beaten by every distance.
            const M negative = hn::Lt(at, hn::Zero(d));
            const V square = hn::Mul(at, at), none = hn::Set(d, -1.0);
            side.below = hn::IfThenElse(negative, none, hn::Mul(square, hn::Set(d, 1.0 - 0x1p-20)));
            side.above = hn::IfThenElse(negative, none, hn::Mul(square, hn::Set(d, 1.0 + 0x1p-20)));
        }
        return side;
    }
    // The lanes whose third distance (held as n) is beyond the side, as
    // evaluate's float comparison decides; the root is taken only when a
    // lane's sum lies within the margins.
    static M Beyond(V n, const TSide& side)
    {
        if constexpr (Power == 2) {
            const M surely = hn::Gt(n, side.above);
            if (!hn::AllFalse(D(), hn::AndNot(surely, hn::Ge(n, side.below)))) return hn::Gt(DistanceOf(n), side.at);
            return surely;
        } else {
            return hn::Gt(n, side.at);
        }
    }

    // Examines cube (ix + ox, iy + oy) in the lanes of `active`, the sample
    // at (x, y) relative to its corner; returns the third entry there and
    // `kept` in the other lanes.
    HWY_INLINE V Step(V x, V y, int32_t ox, int32_t oy, M active, V kept)
    {
        const D d;
        const DF df;
        const DI di;
        if (hn::AllFalse(d, active)) return kept;
        if (bases_ == 1) {
            // All lanes in one cube: its neighbour's points for every lane.
            const TCellular::TCube& cube = search_.CubeAt(Wrap(baseX_[0], ox), Wrap(baseY_[0], oy));
            return Points(x, y, cube.count, active, kept,
                          [&](int i, const std::array<float, 10> TCellular::TCube::*field) {
                              return hn::Set(df, (cube.*field)[static_cast<size_t>(i)]);
                          });
        }
        return StepMany(x, y, ox, oy, active, kept);
    }

    // Step for lanes in several cubes.
    HWY_INLINE V StepMany(V x, V y, int32_t ox, int32_t oy, M active, V kept)
    {
        const D d;
        const DF df;
        const DI di;
        // The neighbour of each cube with active lanes, looked up once.
        const auto activeLanes = hn::RebindMask(di, active);
        const TCellular::TCube* cubes[kBatch] = {};
        int32_t cubeX[kBatch], cubeY[kBatch];
        M of[kBatch];
        int distinct = 0;
        int most = 0;
        for (int u = 0; u < bases_; ++u) {
            if (hn::AllFalse(di, hn::And(baseLanes_[u], activeLanes))) continue;
            cubeX[distinct] = Wrap(baseX_[u], ox);
            cubeY[distinct] = Wrap(baseY_[u], oy);
            cubes[distinct] = &search_.CubeAt(cubeX[distinct], cubeY[distinct]);
            of[distinct] = hn::RebindMask(d, baseLanes_[u]);
            if (cubes[distinct]->count > most) most = cubes[distinct]->count;
            ++distinct;
        }
        // A later cube may have taken an earlier one's cache slot.
        for (int u = 0; u < distinct; ++u)
            if (cubes[u]->cubeX != cubeX[u] || cubes[u]->cubeY != cubeY[u]) ok_ = false;
        // The lanes' points, broadcast from each cube to its lanes; past a
        // cube's count its points are at infinity and never enter.
        auto coordinate = [&](int i, const std::array<float, 10> TCellular::TCube::*field) {
            const size_t at = static_cast<size_t>(i);
            if (distinct == 1) return hn::Set(df, (cubes[0]->*field)[at]);
            V v = hn::Set(d, (cubes[0]->*field)[at]);
            for (int u = 1; u < distinct; ++u) v = hn::IfThenElse(of[u], hn::Set(d, (cubes[u]->*field)[at]), v);
            return hn::DemoteTo(df, v);
        };
        return Points(x, y, most, active, kept, coordinate);
    }

    // Inserts points 0 .. most - 1 of the lanes' cubes, coordinate(i, field)
    // giving their offsets, in the lanes of `active`; returns the third
    // entry there and `kept` in the other lanes.
    template <class Coordinate>
    HWY_INLINE V Points(V x, V y, int most, M active, V kept, Coordinate&& coordinate)
    {
        const D d;
        const DF df;
        const VF xf = hn::DemoteTo(df, x), yf = hn::DemoteTo(df, y);  // floats held as doubles: exact
        V n0 = n0_, n1 = n1_, n2 = n2_;
        for (int i = 0; i < most; ++i) {
            const VF px = coordinate(i, &TCellular::TCube::px);
            const VF py = coordinate(i, &TCellular::TCube::py);
            V dx, dy;
            if constexpr (Weighted) {
                const V w = hn::Set(d, TCellular::WeightOf(3, i));
                dx = Single(hn::Mul(hn::Abs(hn::Sub(x, hn::PromoteTo(d, px))), w));
                dy = Single(hn::Mul(hn::Abs(hn::Sub(y, hn::PromoteTo(d, py))), w));
            } else {
                // A float difference rounds as the double one rounded to
                // float does (a double holds twice a float's digits and more).
                dx = hn::PromoteTo(d, hn::Abs(hn::Sub(xf, px)));
                dy = hn::PromoteTo(d, hn::Abs(hn::Sub(yf, py)));
            }
            V n;
            if constexpr (Power == 1)
                n = Single(hn::Add(dx, dy));
            else
                n = hn::MulAdd(dx, dx, hn::Mul(dy, dy));  // both squares are exact
            // The three smallest of n0 <= n1 <= n2 and n, in order.
            const V m2 = hn::Max(n1, hn::Min(n2, n));
            const V m1 = hn::Max(n0, hn::Min(n1, n));
            n0 = hn::Min(n0, n);
            n1 = m1;
            n2 = m2;
        }
        n0_ = hn::IfThenElse(active, n0, n0_);
        n1_ = hn::IfThenElse(active, n1, n1_);
        n2_ = hn::IfThenElse(active, n2, n2_);
        return hn::IfThenElse(active, n2_, kept);
    }

    TCellular& search_;
    int bases_ = 0;
    int64_t baseX_[kBatch], baseY_[kBatch];
    hn::Mask<DI> baseLanes_[kBatch];
    V n0_, n1_, n2_;
    bool ok_ = true;
};

template <int Power, bool Weighted>
bool ValuesOf(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values)
{
    const D d;
    const DI di;
    const hn::Rebind<int32_t, D> di32;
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
            const auto ix = hn::DemoteTo(di32, x), iy = hn::DemoteTo(di32, y);  // toward zero
            const V fx = Single(hn::Sub(x, hn::PromoteTo(d, ix))), fy = Single(hn::Sub(y, hn::PromoteTo(d, iy)));
            V e;
            if (!lanes.Evaluate(hn::PromoteTo(di, ix), hn::PromoteTo(di, iy), fx, fy, settings.coefficients, e))
                return false;
            // The first term's sum is the value itself (a value is never -0).
            value = settings.single || term == 0 ? e : Single(hn::Add(value, hn::Div(e, f)));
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

bool Values(TCellular& search, const TLaneSettings& settings, const double* nx, const double* ny, double* values)
{
    return HWY_DYNAMIC_DISPATCH(Values)(search, settings, nx, ny, values);
}

}  // namespace filters::cellular::simd

#endif  // HWY_ONCE
