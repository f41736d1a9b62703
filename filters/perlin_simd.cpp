#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/perlin_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "filters/perlin_simd.h"
#include "filters/random_stream.h"

HWY_BEFORE_NAMESPACE();
namespace filters::perlin_simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Eight lanes at most: a cell of the finer layers is only a few pixels wide.
using DI = hn::CappedTag<int32_t, 8>;
using DU = hn::RebindToUnsigned<DI>;
using D8 = hn::Rebind<uint8_t, DI>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// One generator step in every lane, and the byte its draw gives:
// Random(32768) is the state shr 17.
HWY_INLINE VU Step(VU s) { return hn::Add(hn::Mul(s, hn::Set(DU(), TRandomStream::kMultiplier)), hn::Set(DU(), 1u)); }
HWY_INLINE void StoreByte(VU s, int twoLevel, uint8_t* to)
{
    const DU du;
    const VU r = hn::ShiftRight<17>(s);
    const VU byte = twoLevel == 0 ? hn::And(r, hn::Set(du, 0xFFu))
                                  : hn::IfThenElseZero(hn::Gt(r, hn::Set(du, 16384u)), hn::Set(du, 255u));
    hn::StoreU(hn::DemoteTo(D8(), hn::BitCast(DI(), byte)), D8(), to);
}

// The states of N lanes starting at column j: each column `rows` draws on.
HWY_INLINE VU Starts(uint32_t state, int32_t rows)
{
    const DU du;
    HWY_ALIGN uint32_t lanes[hn::MaxLanes(DU())];
    for (size_t l = 0; l < hn::Lanes(du); ++l) {
        lanes[l] = state;
        state = TRandomStream::Jump(state, static_cast<uint64_t>(rows));
    }
    return hn::Load(du, lanes);
}

void DrawColumns(uint8_t* values, int32_t columns, int32_t rows, int32_t first, int32_t last, uint32_t start,
                 int twoLevel)
{
    const int32_t N = static_cast<int32_t>(hn::Lanes(DU()));
    auto stateAt = [&](int32_t j) {
        return TRandomStream::Jump(start, static_cast<uint64_t>(j - first) * static_cast<uint64_t>(rows));
    };
    const size_t stride = static_cast<size_t>(columns);
    int32_t j = first;
    // Four independent chains at a time hide the multiplication's latency.
    for (; j + 4 * N <= last; j += 4 * N) {
        VU s0 = Starts(stateAt(j), rows), s1 = Starts(stateAt(j + N), rows);
        VU s2 = Starts(stateAt(j + 2 * N), rows), s3 = Starts(stateAt(j + 3 * N), rows);
        uint8_t* to = values + j;
        for (int32_t k = 0; k < rows; ++k, to += stride) {
            s0 = Step(s0);
            s1 = Step(s1);
            s2 = Step(s2);
            s3 = Step(s3);
            StoreByte(s0, twoLevel, to);
            StoreByte(s1, twoLevel, to + N);
            StoreByte(s2, twoLevel, to + 2 * N);
            StoreByte(s3, twoLevel, to + 3 * N);
        }
    }
    for (; j + N <= last; j += N) {
        VU s = Starts(stateAt(j), rows);
        uint8_t* to = values + j;
        for (int32_t k = 0; k < rows; ++k, to += stride) {
            s = Step(s);
            StoreByte(s, twoLevel, to);
        }
    }
    for (; j < last; ++j) {
        TRandomStream stream(stateAt(j));
        for (int32_t k = 0; k < rows; ++k) {
            const uint32_t r = static_cast<uint32_t>(stream.Random(32768));
            values[static_cast<size_t>(k) * stride + static_cast<size_t>(j)] =
                twoLevel == 0 ? static_cast<uint8_t>(r & 0xFFu) : (r > 16384 ? 255 : 0);
        }
    }
}

// The row's part of a cell: out[k] for k < count, at offsets u0 + k of a
// cell dx wide and `area` in size, with corner values times their vertical
// weights A, B (left, right of the top row) and C, D (of the bottom row).
struct TCellWeights {
    int32_t A, B, C, D, dx, area, u0, count;
};

// A whole number 0 <= v < 2^23 held in a float as an int32: v + 2^23 has
// the number as its low mantissa bits (cheaper than a conversion that
// guards against overflow).
template <class D>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, D>> WholeToInt(D d, hn::Vec<D> v)
{
    const hn::Rebind<int32_t, D> di;
    return hn::Sub(hn::BitCast(di, hn::Add(v, hn::Set(d, 8388608.0f))), hn::Set(di, 0x4B000000));
}

// Cells of up to kFastArea pixels: floor(n / area) is floor((n + 1/2) / area),
// whose fraction stays at least 1 / (2 area) = 2^-14 from a whole number; the
// float sum (A / area) w + 1 / (2 area) is within three roundings, 2^-21 x 256
// below that, of it, so its truncation is the quotient.
constexpr int32_t kFastArea = kLaneArea;
// Larger cells take A / area rounded once (formed in double precision): the
// sum is then within 255 x 2^-24 plus the rounding of a fused multiply-add
// (2^-17), or of a product and a sum (2 x 2^-17), of the exact value, which
// stays below 1 / (2 area) for cells up to 21,900 (16,400) pixels.
#if HWY_NATIVE_FMA
constexpr int32_t kRoundedOnceArea = 21000;
#else
constexpr int32_t kRoundedOnceArea = 16000;
#endif

// The four corner weights over the area, and the half step added before truncating.
struct TCellSlopes {
    float A, B, C, D, half;
};

HWY_INLINE TCellSlopes Slopes(const TCellWeights& c)
{
    if (c.area <= kFastArea) {
        const float inv = 1.0f / static_cast<float>(c.area);
        return {static_cast<float>(c.A) * inv, static_cast<float>(c.B) * inv, static_cast<float>(c.C) * inv,
                static_cast<float>(c.D) * inv, 0.5f * inv};
    }
    const double inv = 1.0 / c.area;
    return {static_cast<float>(c.A * inv), static_cast<float>(c.B * inv), static_cast<float>(c.C * inv),
            static_cast<float>(c.D * inv), static_cast<float>(0.5 * inv)};
}

template <class D>
HWY_INLINE void FastCell(D d, const TCellWeights& c, uint16_t* out)
{
    using V = hn::Vec<D>;
    const hn::Rebind<uint16_t, D> d16;
    const TCellSlopes slopes = Slopes(c);
    const V A = hn::Set(d, slopes.A), B = hn::Set(d, slopes.B);
    const V C = hn::Set(d, slopes.C), E = hn::Set(d, slopes.D);
    const V h = hn::Set(d, slopes.half), dx = hn::Set(d, static_cast<float>(c.dx));
    const int32_t N = static_cast<int32_t>(hn::Lanes(d));
    // u counts the offsets of the lanes; whole numbers below 2^24 stay exact.
    const V step = hn::Set(d, static_cast<float>(N));
    V u = hn::Iota(d, static_cast<float>(c.u0));
    for (int32_t k = 0; k < c.count; k += N, u = hn::Add(u, step)) {
        const V w = hn::Sub(dx, u);
        const V sum = hn::Add(hn::Add(hn::Trunc(hn::MulAdd(A, w, h)), hn::Trunc(hn::MulAdd(B, u, h))),
                              hn::Add(hn::Trunc(hn::MulAdd(C, w, h)), hn::Trunc(hn::MulAdd(E, u, h))));
        hn::StoreU(hn::DemoteTo(d16, WholeToInt(d, sum)), d16, out + k);
    }
}

// n div area for 0 <= n < 2^24 with a quotient below 256, inv = 1 / area as
// a float: the float estimate is within 2^-14 of n / area, so its truncation
// is off by at most one, which the remainder corrects. Every product and
// difference is a whole number below 2^24, exact in a float.
template <class D>
HWY_INLINE hn::Vec<D> Quotient(D d, hn::Vec<D> n, hn::Vec<D> area, hn::Vec<D> inv)
{
    const auto one = hn::Set(d, 1.0f);
    const auto q = hn::Trunc(hn::Mul(n, inv));
    const auto r = hn::Sub(n, hn::Mul(q, area));
    return hn::Add(hn::Sub(q, hn::IfThenElseZero(hn::Lt(r, hn::Zero(d)), one)),
                   hn::IfThenElseZero(hn::Ge(r, area), one));
}

template <class D>
HWY_INLINE void CorrectedCell(D d, const TCellWeights& c, uint16_t* out)
{
    using V = hn::Vec<D>;
    const hn::Rebind<uint16_t, D> d16;
    const V A = hn::Set(d, static_cast<float>(c.A)), B = hn::Set(d, static_cast<float>(c.B));
    const V C = hn::Set(d, static_cast<float>(c.C)), E = hn::Set(d, static_cast<float>(c.D));
    const V area = hn::Set(d, static_cast<float>(c.area)), inv = hn::Set(d, 1.0f / static_cast<float>(c.area));
    const V dx = hn::Set(d, static_cast<float>(c.dx));
    const int32_t N = static_cast<int32_t>(hn::Lanes(d));
    // u counts the offsets of the lanes; whole numbers below 2^24 stay exact.
    const V step = hn::Set(d, static_cast<float>(N));
    V u = hn::Iota(d, static_cast<float>(c.u0));
    for (int32_t k = 0; k < c.count; k += N, u = hn::Add(u, step)) {
        const V w = hn::Sub(dx, u);
        const V sum = hn::Add(
            hn::Add(Quotient(d, hn::Mul(A, w), area, inv), Quotient(d, hn::Mul(B, u), area, inv)),
            hn::Add(Quotient(d, hn::Mul(C, w), area, inv), Quotient(d, hn::Mul(E, u), area, inv)));
        hn::StoreU(hn::DemoteTo(d16, WholeToInt(d, sum)), d16, out + k);
    }
}

void SmoothRow(const TSmoothRow& smooth, uint16_t* out)
{
    const hn::CappedTag<float, 8> d8;
    const hn::CappedTag<float, 4> d4;
    const TCellRow& row = smooth.cells;
    auto at = [&row](const uint8_t* grid, int32_t a) -> int32_t {
        return grid != nullptr && a < row.columns ? grid[a] : 0;
    };
    const int32_t up = static_cast<int32_t>(row.dy - row.v), down = static_cast<int32_t>(row.v);
    for (size_t i = 0; i < smooth.runCount; ++i) {
        const TRun& run = smooth.runs[i];
        if (run.a < 0) {
            for (int32_t x = run.x; x < run.x + run.count; ++x) out[x] = row.flat[x >> row.layer];
            continue;
        }
        // Cells are at most 256 pixels on a side: products stay below 2^24.
        const int32_t area = run.dx * static_cast<int32_t>(row.dy);
        const TCellWeights c{at(row.top, run.a) * up,     at(row.top, run.a + 1) * up,
                             at(row.bottom, run.a) * down, at(row.bottom, run.a + 1) * down,
                             run.dx,                       area == 0 ? 1 : area,
                             run.u0,                       run.count};
        if (c.area > kRoundedOnceArea)
            CorrectedCell(d8, c, out + run.x);
        else if (run.count <= 4)
            FastCell(d4, c, out + run.x);
        else
            FastCell(d8, c, out + run.x);
    }
}

// One pixel of a TLaneRow in whole numbers, as the cell's formula reads.
HWY_INLINE uint16_t LanePixel(const TLaneRow& lanes, int32_t x)
{
    const TCellRow& row = lanes.cells;
    auto at = [&row](const uint8_t* grid, int32_t a) -> uint32_t {
        return grid != nullptr && a < row.columns ? grid[a] : 0u;
    };
    const int32_t a = lanes.cell[x];
    if (a < 0) return row.flat[x >> row.layer];
    const uint32_t up = row.dy - row.v, down = row.v;
    const uint32_t dx = static_cast<uint32_t>(lanes.extent[x]), u = static_cast<uint32_t>(lanes.offset[x]);
    const uint32_t area = dx * row.dy == 0 ? 1u : dx * row.dy;
    return static_cast<uint16_t>(at(row.top, a) * up * (dx - u) / area + at(row.top, a + 1) * up * u / area +
                                 at(row.bottom, a) * down * (dx - u) / area + at(row.bottom, a + 1) * down * u / area);
}

void SmoothLanes(const TLaneRow& lanes, uint16_t* out)
{
    const TCellRow& row = lanes.cells;
    const DI di;
    const hn::Rebind<float, DI> df;
    const hn::Rebind<uint16_t, DI> d16;
    const int32_t N = static_cast<int32_t>(hn::Lanes(di));
    const uint32_t up = row.dy - row.v, down = row.v;
    auto pixel = [&lanes](int32_t x) { return LanePixel(lanes, x); };
    // The grid values of cells a0 .. a0 + N - 1 (0 past the grid's row).
    HWY_ALIGN int32_t none[hn::MaxLanes(DI())] = {};
    auto cells = [&](const uint8_t* grid, int32_t a0) {
        return grid == nullptr ? hn::Load(di, none) : hn::PromoteTo(di, hn::LoadU(D8(), grid + a0));
    };
    const auto upF = hn::Set(df, static_cast<float>(up)), downF = hn::Set(df, static_cast<float>(down));
    const auto dy = hn::Set(di, static_cast<int32_t>(row.dy));
    const auto one = hn::Set(df, 1.0f), halfOne = hn::Set(df, 0.5f);
    int32_t x = 0;
    for (; x + N <= lanes.width; x += N) {
        // The lanes' cells as places among N cells from the first lane's;
        // each lane needs its cell and the next.
        const int32_t a0 = lanes.cell[x];
        const VI rel = hn::Sub(hn::LoadU(di, lanes.cell + x), hn::Set(di, a0));
        if (a0 < 0 || a0 + N > row.columns || !hn::AllFalse(di, hn::Lt(rel, hn::Zero(di))) ||
            !hn::AllFalse(di, hn::Gt(rel, hn::Set(di, N - 2)))) {
            for (int32_t k = x; k < x + N; ++k) out[k] = pixel(k);
            continue;
        }
        const auto left = hn::IndicesFromVec(di, rel), right = hn::IndicesFromVec(di, hn::Add(rel, hn::Set(di, 1)));
        const VI top = cells(row.top, a0), bottom = cells(row.bottom, a0);
        const VI dxI = hn::LoadU(di, lanes.extent + x);
        const VI areaI = hn::Mul(dxI, dy);
        const auto area = hn::ConvertTo(df, hn::IfThenElse(hn::Eq(areaI, hn::Zero(di)), hn::Set(di, 1), areaI));
        const auto inv = hn::Div(one, area), half = hn::Mul(halfOne, inv);
        const auto u = hn::ConvertTo(df, hn::LoadU(di, lanes.offset + x));
        const auto w = hn::Sub(hn::ConvertTo(df, dxI), u);
        // (corner x vertical weight) / area, as the cells' loop forms it.
        auto weight = [&](VI corner, decltype(upF) vertical) {
            return hn::Mul(hn::Mul(hn::ConvertTo(df, corner), vertical), inv);
        };
        const auto A = weight(hn::TableLookupLanes(top, left), upF);
        const auto B = weight(hn::TableLookupLanes(top, right), upF);
        const auto C = weight(hn::TableLookupLanes(bottom, left), downF);
        const auto E = weight(hn::TableLookupLanes(bottom, right), downF);
        const auto sum = hn::Add(hn::Add(hn::Trunc(hn::MulAdd(A, w, half)), hn::Trunc(hn::MulAdd(B, u, half))),
                                 hn::Add(hn::Trunc(hn::MulAdd(C, w, half)), hn::Trunc(hn::MulAdd(E, u, half))));
        hn::StoreU(hn::DemoteTo(d16, WholeToInt(df, sum)), d16, out + x);
    }
    for (; x < lanes.width; ++x) out[x] = pixel(x);
}

void SmoothNarrow(const TNarrowRow& narrow, uint16_t* out)
{
    const TLaneRow& lanes = narrow.lanes;
    const TNarrowLayer& layer = *narrow.layer;
    const TCellRow& row = lanes.cells;
    const int sy = row.dy < layer.sy.size() ? layer.sy[row.dy] : -1;
    const int32_t chunks = lanes.width / kChunk;
#if HWY_TARGET == HWY_SCALAR
    const bool byLanes = true;  // no byte table of 16 entries
#else
    const bool byLanes = sy < 0 || row.top == nullptr;
#endif
    if (byLanes) {
        perlin_simd::HWY_NAMESPACE::SmoothLanes(lanes, out);
        return;
    }
#if HWY_TARGET != HWY_SCALAR
    const hn::CappedTag<uint16_t, kChunk> du;
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const hn::Full128<uint8_t> dt;
    using VU16 = hn::Vec<decltype(du)>;
    const int32_t N = static_cast<int32_t>(hn::Lanes(du));
    const VU16 up = hn::Set(du, static_cast<uint16_t>(row.dy - row.v)), down = hn::Set(du, static_cast<uint16_t>(row.v));
    const VU16 my = hn::Set(du, layer.my[row.dy]);
    // floor(corner x weight / (dx dy)): n fits 16 bits (dx dy <= 257).
    auto term = [&](VU16 corner, VU16 weight, VU16 mx) {
        return hn::MulHigh(hn::ShiftRightSame(hn::MulHigh(hn::Mul(corner, weight), my), sy), mx);
    };
    const auto one = hn::Set(d8, 1);
    for (int32_t c = 0; c < chunks; ++c) {
        const int32_t x0 = c * kChunk, a0 = layer.first[static_cast<size_t>(c)];
        if (a0 < 0) {
            for (int32_t x = x0; x < x0 + kChunk; ++x) out[x] = LanePixel(lanes, x);
            continue;
        }
        const auto top = hn::LoadU(dt, row.top + a0);
        const auto bottom = row.bottom == nullptr ? hn::Zero(dt) : hn::LoadU(dt, row.bottom + a0);
        for (int32_t x = x0; x < x0 + kChunk; x += N) {
            const auto left = hn::LoadU(d8, layer.rel.data() + x), right = hn::Add(left, one);
            const VU16 w = hn::LoadU(du, layer.w.data() + x), u = hn::LoadU(du, layer.u.data() + x);
            const VU16 mx = hn::LoadU(du, layer.mx.data() + x);
            const VU16 sum = hn::Add(
                hn::Add(term(hn::PromoteTo(du, hn::TableLookupBytes(top, left)), hn::Mul(up, w), mx),
                        term(hn::PromoteTo(du, hn::TableLookupBytes(top, right)), hn::Mul(up, u), mx)),
                hn::Add(term(hn::PromoteTo(du, hn::TableLookupBytes(bottom, left)), hn::Mul(down, w), mx),
                        term(hn::PromoteTo(du, hn::TableLookupBytes(bottom, right)), hn::Mul(down, u), mx)));
            hn::StoreU(sum, du, out + x);
        }
    }
    for (int32_t x = chunks * kChunk; x < lanes.width; ++x) out[x] = LanePixel(lanes, x);
#endif
}

void BlendRow(uint16_t* value, const uint16_t* layer, size_t count, uint32_t fine, uint32_t coarse)
{
    const hn::ScalableTag<uint16_t> d;
    const size_t N = hn::Lanes(d);
    const auto f = hn::Set(d, static_cast<uint16_t>(fine)), c = hn::Set(d, static_cast<uint16_t>(coarse));
    size_t x = 0;
    for (; x + N <= count; x += N) {
        const auto mix = hn::Add(hn::Mul(hn::LoadU(d, value + x), f), hn::Mul(hn::LoadU(d, layer + x), c));
        hn::StoreU(hn::ShiftRight<8>(mix), d, value + x);
    }
    for (; x < count; ++x) value[x] = static_cast<uint16_t>((value[x] * fine + layer[x] * coarse) >> 8);
}

}  // namespace filters::perlin_simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace filters::perlin_simd {

HWY_EXPORT(DrawColumns);
HWY_EXPORT(SmoothRow);
HWY_EXPORT(BlendRow);
HWY_EXPORT(SmoothLanes);
HWY_EXPORT(SmoothNarrow);

void SmoothNarrow(const TNarrowRow& row, uint16_t* out) { HWY_DYNAMIC_DISPATCH(SmoothNarrow)(row, out); }

namespace {

// The reciprocal m and shift s with (n x m) shr (16 + s) = n div d for
// every n <= most (at most 65535), the shift as large as m allows; s = -1
// when there is none.
std::pair<uint16_t, int> Reciprocal(uint32_t d, uint32_t most, int largest)
{
    if (d == 0 || most > 0xFFFFu) return {0, -1};
    for (int s = largest; s >= 0; --s) {
        const uint64_t m = ((uint64_t{1} << (16 + s)) + d - 1) / d;
        if (m > 0xFFFFu) continue;
        bool exact = true;
        for (uint32_t n = 0, q = 0, r = 0; n <= most && exact; ++n) {  // q = n div d, r = n mod d
            exact = ((n * m) >> (16 + s)) == q;
            if (++r == d) {
                r = 0;
                ++q;
            }
        }
        if (exact) return {static_cast<uint16_t>(m), s};
    }
    return {0, -1};
}

}  // namespace

TNarrowLayer NarrowLayer(const int32_t* cell, const int32_t* offset, const int32_t* extent, int32_t width,
                         int32_t columns, const int32_t* heights, int32_t height)
{
    constexpr int32_t kWidest = 16;  // cells up to 16 x 16: every n fits 16 bits
    TNarrowLayer layer;
    const size_t padded = static_cast<size_t>(width) + kChunk;
    layer.rel.assign(padded, 0);
    layer.w.assign(padded, 0);
    layer.u.assign(padded, 0);
    layer.mx.assign(padded, 0);
    // The reciprocals of the extents that occur (0: none exact).
    std::array<uint16_t, kWidest + 1> byWidth{};
    for (int32_t x = 0; x < width; ++x) {
        const int32_t dx = extent[x];
        if (dx < 2 || dx > kWidest || byWidth[static_cast<size_t>(dx)] != 0) continue;
        const auto [m, s] = Reciprocal(static_cast<uint32_t>(dx), 255u * static_cast<uint32_t>(dx), 0);
        if (s == 0) byWidth[static_cast<size_t>(dx)] = m;
    }
    int32_t widest = 0;
    for (int32_t c = 0; c < width / kChunk; ++c) {
        const int32_t x0 = c * kChunk, a0 = cell[x0];
        bool fits = a0 >= 0;
        for (int32_t x = x0; x < x0 + kChunk && fits; ++x) {
            const int32_t dx = extent[x];
            fits = cell[x] >= a0 && cell[x] - a0 + 1 < kChunk && cell[x] + 1 < columns && dx >= 2 &&
                   dx <= kWidest && byWidth[static_cast<size_t>(dx)] != 0;
        }
        layer.first.push_back(fits ? a0 : -1);
        if (!fits) continue;
        for (int32_t x = x0; x < x0 + kChunk; ++x) {
            const size_t p = static_cast<size_t>(x);
            layer.rel[p] = static_cast<uint8_t>(cell[x] - a0);
            layer.u[p] = static_cast<uint16_t>(offset[x]);
            layer.w[p] = static_cast<uint16_t>(extent[x] - offset[x]);
            layer.mx[p] = byWidth[static_cast<size_t>(extent[x])];
            widest = std::max(widest, extent[x]);
        }
    }
    layer.my.assign(kWidest + 1, 0);
    layer.sy.assign(kWidest + 1, -1);
    std::array<bool, kWidest + 1> seen{};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t dy = heights[y];
        if (dy < 1 || dy > kWidest || seen[static_cast<size_t>(dy)]) continue;
        seen[static_cast<size_t>(dy)] = true;
        const auto [m, s] = Reciprocal(static_cast<uint32_t>(dy), 255u * static_cast<uint32_t>(dy * widest), 15);
        layer.my[static_cast<size_t>(dy)] = m;
        layer.sy[static_cast<size_t>(dy)] = static_cast<int8_t>(s);
    }
    return layer;
}

void SmoothLanes(const TLaneRow& row, uint16_t* out) { HWY_DYNAMIC_DISPATCH(SmoothLanes)(row, out); }

void DrawColumns(uint8_t* values, int32_t columns, int32_t rows, int32_t first, int32_t last, uint32_t start,
                 int twoLevel)
{
    HWY_DYNAMIC_DISPATCH(DrawColumns)(values, columns, rows, first, last, start, twoLevel);
}

void SmoothRow(const TSmoothRow& row, uint16_t* out) { HWY_DYNAMIC_DISPATCH(SmoothRow)(row, out); }

void BlendRow(uint16_t* value, const uint16_t* layer, size_t count, uint32_t fine, uint32_t coarse)
{
    HWY_DYNAMIC_DISPATCH(BlendRow)(value, layer, count, fine, coarse);
}

}  // namespace filters::perlin_simd

#endif  // HWY_ONCE
