// The distance field and the coverage are computed with Highway, dispatched
// to the best instruction set of the machine; single precision, no fused
// multiply-add, the same operations in the same order in every lane, so every
// instruction set gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/draw/stroke_raster.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/draw/stroke_raster.h"

HWY_BEFORE_NAMESPACE();
namespace platform::stroke_raster::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using Piece = TStrokePath::Piece;

// out[i] := the squared distance from the centre of pixel x0 + i of the row
// whose centres lie at yc to the nearest piece, at most `far`, for
// i = 0 .. x1 - x0 and on to the end of the last vector (the buffer has room
// for it). A piece is skipped for a vector of pixels outside its box grown by
// `reach` (reach^2 + a margin >= far): it comes no nearer than far to them.
void FieldRow(const Piece* pieces, size_t count, float yc, int32_t x0, int32_t x1, float reach, float far,
              float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto zero = hn::Zero(d);
    const auto one = hn::Set(d, 1.0f);
    for (int32_t i = 0; i <= x1 - x0; i += lanes) {
        // The centres of this vector's pixels span [left, right].
        const float left = static_cast<float>(x0 + i) + 0.5f;
        const float right = left + static_cast<float>(lanes - 1);
        const auto index = hn::ConvertTo(d, hn::Iota(di, i));
        auto acc = hn::Set(d, far);
        for (size_t k = 0; k < count; ++k) {
            const Piece& p = pieces[k];
            const float bx = p.ax + p.dx, by = p.ay + p.dy;
            if (yc < std::min(p.ay, by) - reach || yc > std::max(p.ay, by) + reach ||
                right < std::min(p.ax, bx) - reach || left > std::max(p.ax, bx) + reach)
                continue;
            const auto dx = hn::Set(d, p.dx), dy = hn::Set(d, p.dy);
            const float ry = yc - p.ay;
            // x + 0.5 - ax for pixel x0 + i: base + i, each a single rounding.
            const auto rx = hn::Add(hn::Set(d, static_cast<float>(x0) + 0.5f - p.ax), index);
            auto t = hn::Mul(hn::Add(hn::Mul(rx, dx), hn::Set(d, ry * p.dy)), hn::Set(d, p.inv));
            t = hn::Min(hn::Max(t, zero), one);
            const auto ex = hn::Sub(rx, hn::Mul(t, dx));
            const auto ey = hn::Sub(hn::Set(d, ry), hn::Mul(t, dy));
            acc = hn::Min(acc, hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey)));
        }
        hn::StoreU(acc, d, out + i);
    }
}

// alphas[i] := Trunc(max(0, alpha x min(1, reach - sqrt(field[i])) + 0.5)):
// 0 at the reach and beyond, alpha at reach - 1 and within; for i = 0 ..
// count - 1 and on to the end of the last vector.
void RowAlphas(const float* HWY_RESTRICT field, int32_t count, float reach, float alpha, int32_t* HWY_RESTRICT alphas)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto one = hn::Set(d, 1.0f);
    const auto half = hn::Set(d, 0.5f);
    const auto r = hn::Set(d, reach);
    const auto a = hn::Set(d, alpha);
    for (int32_t i = 0; i < count; i += lanes) {
        const auto cover = hn::Min(one, hn::Sub(r, hn::Sqrt(hn::LoadU(d, field + i))));
        const auto value = hn::Add(hn::Mul(a, cover), half);
        hn::StoreU(hn::ConvertTo(di, hn::Max(value, hn::Zero(d))), di, alphas + i);
    }
}

}  // namespace platform::stroke_raster::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <cmath>

namespace platform {

namespace stroke_raster {
HWY_EXPORT(FieldRow);
HWY_EXPORT(RowAlphas);
}  // namespace stroke_raster

namespace {

// How far the polyline that follows a cubic may stray from it, in pixels.
constexpr double kTolerance = 1.0 / 32;
// The most pieces a curve is cut into (a curve thousands of pixels long).
constexpr int kMostPieces = 4096;
// Room after a row for the last vector (of 64 lanes at most: 256-byte vectors
// of any instruction set Highway knows).
constexpr size_t kPad = 64;
// Boxes grow by this much more than the reach, so rounding in a box test
// never drops a piece from a pixel it covers.
constexpr float kMargin = 1.0f / 16;

float Single(double v) { return static_cast<float>(std::clamp(v, -4194304.0, 4194304.0)); }

bool Finite(TStrokePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The straight-alpha source-over of the header, for a = 1 .. 255.
inline TAlphaColor Over(TAlphaColor dst, TAlphaColor rgb, uint32_t a)
{
    if (a >= 255) return 0xFF000000u | rgb;
    const uint32_t sr = (rgb >> 16) & 0xFF, sg = (rgb >> 8) & 0xFF, sb = rgb & 0xFF;
    const uint32_t da = dst >> 24;
    const uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    if (da == 255) {
        const uint32_t keep = 255 - a;
        const uint32_t r = (sr * a + dr * keep + 127) / 255;
        const uint32_t g = (sg * a + dg * keep + 127) / 255;
        const uint32_t b = (sb * a + db * keep + 127) / 255;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    if (da == 0) return (a << 24) | rgb;
    const uint32_t keep = da * (255 - a);  // the target's share, times 255
    const uint32_t total = a * 255 + keep;  // out alpha times 255
    const uint32_t half = total / 2;
    const uint32_t oa = (total + 127) / 255;
    const uint32_t r = (sr * a * 255 + dr * keep + half) / total;
    const uint32_t g = (sg * a * 255 + dg * keep + half) / total;
    const uint32_t b = (sb * a * 255 + db * keep + half) / total;
    return (oa << 24) | (r << 16) | (g << 8) | b;
}

// The first and last pixel whose centre lies in [lo, hi], within 0 .. limit - 1.
int FirstPixel(float lo, int limit)
{
    return static_cast<int>(std::clamp(std::ceil(lo - 0.5f), 0.0f, static_cast<float>(limit)));
}
int LastPixel(float hi, int limit)
{
    return static_cast<int>(std::clamp(std::floor(hi - 0.5f), -1.0f, static_cast<float>(limit - 1)));
}

}  // namespace

void TStrokePath::SetPolyline(const TStrokePoint* points, int count)
{
    pieces_.clear();
    fieldFar_ = -1;
    drawable_ = true;
    for (int i = 0; i < count; ++i) drawable_ = drawable_ && Finite(points[i]);
    if (!drawable_) return;
    minX_ = maxX_ = Single(points[0].x);
    minY_ = maxY_ = Single(points[0].y);
    const int n = std::max(count - 1, 1);
    pieces_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float ax = Single(points[i].x), ay = Single(points[i].y);
        const float bx = count > 1 ? Single(points[i + 1].x) : ax;
        const float by = count > 1 ? Single(points[i + 1].y) : ay;
        Piece p;
        p.ax = ax;
        p.ay = ay;
        p.dx = bx - ax;
        p.dy = by - ay;
        const float len2 = p.dx * p.dx + p.dy * p.dy;
        p.inv = len2 > 0 ? 1.0f / len2 : 0.0f;
        pieces_.push_back(p);
        minX_ = std::min(minX_, std::min(ax, bx));
        maxX_ = std::max(maxX_, std::max(ax, bx));
        minY_ = std::min(minY_, std::min(ay, by));
        maxY_ = std::max(maxY_, std::max(ay, by));
    }
}

void TStrokePath::SetCubic(TStrokePoint p0, TStrokePoint p1, TStrokePoint p2, TStrokePoint p3)
{
    if (!Finite(p0) || !Finite(p1) || !Finite(p2) || !Finite(p3)) {
        pieces_.clear();
        fieldFar_ = -1;
        drawable_ = false;
        return;
    }
    // The chord of a piece dt long strays at most dt^2 / 8 x max |B''| from
    // the curve, and |B''| <= 6 x the larger second difference.
    const double ux = p0.x - 2 * p1.x + p2.x, uy = p0.y - 2 * p1.y + p2.y;
    const double vx = p1.x - 2 * p2.x + p3.x, vy = p1.y - 2 * p2.y + p3.y;
    const double m = std::sqrt(std::max(ux * ux + uy * uy, vx * vx + vy * vy));
    const double wanted = std::ceil(std::sqrt(0.75 * m / kTolerance));
    const int n = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMostPieces)));
    thread_local std::vector<TStrokePoint> points;
    points.resize(static_cast<size_t>(n) + 1);
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        points[static_cast<size_t>(i)] = {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                          b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
    }
    points[0] = p0;
    points[static_cast<size_t>(n)] = p3;
    SetPolyline(points.data(), n + 1);
}

void TStrokePath::SetLine(TStrokePoint p0, TStrokePoint p1)
{
    const TStrokePoint points[2] = {p0, p1};
    SetPolyline(points, 2);
}

void TStrokePath::SetPoint(TStrokePoint p) { SetPolyline(&p, 1); }

bool TStrokePath::Bounds(int W, int H, double width, Region& region) const
{
    if (!drawable_ || W <= 0 || H <= 0 || !std::isfinite(width) || !(width > 0)) return false;
    region.reach = Single(width / 2 + 0.5);
    const float grown = region.reach + kMargin;
    region.x0 = FirstPixel(minX_ - grown, W);
    region.x1 = LastPixel(maxX_ + grown, W);
    region.y0 = FirstPixel(minY_ - grown, H);
    region.y1 = LastPixel(maxY_ + grown, H);
    return region.x1 >= region.x0 && region.y1 >= region.y0;
}

bool TStrokePath::Prepare(int W, int H, double width, Region& region, TBitmap* prefetch)
{
    if (!Bounds(W, H, width, region)) return false;
    const float far = region.reach * region.reach;
    const float grown = region.reach + kMargin;

    // The rows are fetched while the coverage is computed: strokes land
    // anywhere in a large picture, so most rows start far from the cache.
    if (prefetch)
        for (int y = region.y0; y <= region.y1; ++y) {
            __builtin_prefetch(prefetch->ScanLine(y) + region.x0, 1);
            __builtin_prefetch(prefetch->ScanLine(y) + region.x1, 1);
        }

    // The field of a wider stroke of the same path serves: where it holds its
    // own far, this stroke's coverage is 0 as well.
    if (!(fieldFar_ >= far && region.x0 >= fieldX0_ && region.x1 <= fieldX1_ && region.y0 >= fieldY0_ &&
          region.y1 <= fieldY1_)) {
        fieldX0_ = region.x0;
        fieldX1_ = region.x1;
        fieldY0_ = region.y0;
        fieldY1_ = region.y1;
        fieldFar_ = far;
        fieldStride_ = static_cast<size_t>(region.x1 - region.x0 + 1) + kPad;
        field_.resize(fieldStride_ * static_cast<size_t>(region.y1 - region.y0 + 1) + kPad);
        const auto fieldRow = HWY_DYNAMIC_DISPATCH(stroke_raster::FieldRow);
        for (int y = region.y0; y <= region.y1; ++y)
            fieldRow(pieces_.data(), pieces_.size(), static_cast<float>(y) + 0.5f, region.x0, region.x1, grown, far,
                     field_.data() + fieldStride_ * static_cast<size_t>(y - region.y0));
    }
    return true;
}

template <typename Row>
void TStrokePath::ForEachRow(const Region& region, uint32_t alpha, Row&& row)
{
    const int32_t count = region.x1 - region.x0 + 1;
    thread_local std::vector<int32_t> alphas;
    alphas.resize(static_cast<size_t>(count) + kPad);
    const auto rowAlphas = HWY_DYNAMIC_DISPATCH(stroke_raster::RowAlphas);
    for (int y = region.y0; y <= region.y1; ++y) {
        const float* field = field_.data() + fieldStride_ * static_cast<size_t>(y - fieldY0_) +
                             static_cast<size_t>(region.x0 - fieldX0_);
        rowAlphas(field, count, region.reach, static_cast<float>(alpha), alphas.data());
        row(y, alphas.data(), count);
    }
}

void TStrokePath::Stroke(TBitmap& target, double width, TAlphaColor colour)
{
    const uint32_t alpha = colour >> 24;
    if (alpha == 0 || target.IsEmpty()) return;
    Region region;
    if (!Prepare(target.Width(), target.Height(), width, region, &target)) return;
    const TAlphaColor rgb = colour & 0x00FFFFFFu;
    ForEachRow(region, alpha, [&](int y, const int32_t* alphas, int32_t count) {
        TAlphaColor* row = target.ScanLine(y) + region.x0;
        for (int32_t i = 0; i < count; ++i)
            if (alphas[i] > 0) row[i] = Over(row[i], rgb, static_cast<uint32_t>(alphas[i]));
    });
}

void TStrokePath::StrokeAndMark(TBitmap& target, double width, TAlphaColor colour, uint8_t* mask, double markWidth)
{
    const uint32_t alpha = colour >> 24;
    const int W = target.Width(), H = target.Height();
    Region region, marked;
    if (alpha == 0 || !mask || !(markWidth <= width) || !Prepare(W, H, width, region, &target)) {
        Stroke(target, width, colour);
        Mark(mask, W, H, markWidth);
        return;
    }
    // The narrower region lies within the wider one, whose field serves it
    // (as it would serve Mark after Stroke).
    const bool marking = Bounds(W, H, markWidth, marked);
    const TAlphaColor rgb = colour & 0x00FFFFFFu;
    const int32_t count = region.x1 - region.x0 + 1;
    thread_local std::vector<int32_t> alphas;
    alphas.resize(static_cast<size_t>(count) + kPad);
    const auto rowAlphas = HWY_DYNAMIC_DISPATCH(stroke_raster::RowAlphas);
    for (int y = region.y0; y <= region.y1; ++y) {
        const float* field = field_.data() + fieldStride_ * static_cast<size_t>(y - fieldY0_);
        rowAlphas(field + (region.x0 - fieldX0_), count, region.reach, static_cast<float>(alpha), alphas.data());
        TAlphaColor* row = target.ScanLine(y) + region.x0;
        for (int32_t i = 0; i < count; ++i)
            if (alphas[static_cast<size_t>(i)] > 0)
                row[i] = Over(row[i], rgb, static_cast<uint32_t>(alphas[static_cast<size_t>(i)]));
        if (!marking || y < marked.y0 || y > marked.y1) continue;
        const int32_t markCount = marked.x1 - marked.x0 + 1;
        rowAlphas(field + (marked.x0 - fieldX0_), markCount, marked.reach, 255.0f, alphas.data());
        uint8_t* bytes = mask + static_cast<size_t>(y) * static_cast<size_t>(W) + marked.x0;
        for (int32_t i = 0; i < markCount; ++i) bytes[i] |= static_cast<uint8_t>(alphas[static_cast<size_t>(i)] > 0);
    }
}

void TStrokePath::Mark(uint8_t* mask, int W, int H, double width)
{
    if (!mask) return;
    Region region;
    if (!Prepare(W, H, width, region, nullptr)) return;
    ForEachRow(region, 255, [&](int y, const int32_t* alphas, int32_t count) {
        uint8_t* row = mask + static_cast<size_t>(y) * static_cast<size_t>(W) + region.x0;
        for (int32_t i = 0; i < count; ++i) row[i] |= static_cast<uint8_t>(alphas[i] > 0);
    });
}

}  // namespace platform

#endif  // HWY_ONCE
