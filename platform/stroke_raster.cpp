// The distance field of a row is computed with SIMD instructions chosen at run
// time (Highway); every instruction set gives the same bits (single precision,
// no fused multiply-add, the same operations in the same order).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/stroke_raster.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/stroke_raster.h"

#ifndef SOLVENDRA_STROKE_RASTER_PIECE
#define SOLVENDRA_STROKE_RASTER_PIECE
namespace platform::stroke_raster {

// A straight piece of the polyline in single precision, with its reach (the
// box of the pixel centres it may cover).
struct Piece {
    float ax, ay;  // start
    float dx, dy;  // start to end
    float inv;     // 1 / |d|^2, 0 for a single point
    float left, right, top, bottom;
};

}  // namespace platform::stroke_raster
#endif

HWY_BEFORE_NAMESPACE();
namespace platform::stroke_raster::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// nearest[i] := the squared distance from the centre of pixel x0 + i of the
// row whose centres lie at yc to the nearest piece, or `far` when no piece
// comes nearer, for i = 0 .. x1 - x0 (rounded up to whole vectors: the buffer
// has room for a vector beyond its last pixel).
void RowDistances(const Piece* pieces, size_t count, float yc, int32_t x0, int32_t x1, float far,
                  float* HWY_RESTRICT nearest)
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
            if (yc < p.top || yc > p.bottom || right < p.left || left > p.right) continue;
            const auto dx = hn::Set(d, p.dx), dy = hn::Set(d, p.dy);
            const float ryScalar = yc - p.ay;
            const auto ry = hn::Set(d, ryScalar);
            // x + 0.5 - ax for pixel x0 + i is base + i, each a single rounding.
            const auto rx = hn::Add(hn::Set(d, static_cast<float>(x0) + 0.5f - p.ax), index);
            auto t = hn::Mul(hn::Add(hn::Mul(rx, dx), hn::Set(d, ryScalar * p.dy)), hn::Set(d, p.inv));
            t = hn::Min(hn::Max(t, zero), one);
            const auto ex = hn::Sub(rx, hn::Mul(t, dx));
            const auto ey = hn::Sub(ry, hn::Mul(t, dy));
            acc = hn::Min(acc, hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey)));
        }
        hn::StoreU(acc, d, nearest + i);
    }
}

}  // namespace platform::stroke_raster::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace stroke_raster {
HWY_EXPORT(RowDistances);
}  // namespace stroke_raster

namespace {

using stroke_raster::Piece;

// How far the polyline that follows a cubic may stray from it, in pixels.
constexpr double kTolerance = 1.0 / 32;
// The most pieces a curve is cut into (a curve thousands of pixels long).
constexpr int kMostPieces = 4096;

// A coordinate in single precision; points farther than 2^22 pixels out are
// pulled in to that distance.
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

// Covers every pixel near the polyline pts[0 .. count) (one point: a disc)
// with the coverage of the header for the half-width `half`.
void DrawPolyline(TBitmap& target, const TStrokePoint* pts, int count, double half, TAlphaColor colour)
{
    if (target.IsEmpty() || count < 1 || !std::isfinite(half) || !(half > 0)) return;
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    const TAlphaColor rgb = colour & 0x00FFFFFFu;
    const double reach = half + 0.5;

    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, pts[i].x);
        maxX = std::max(maxX, pts[i].x);
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    // Pixel x may be covered when its centre x + 0.5 lies within the reach.
    const int W = target.Width(), H = target.Height();
    const auto first = [](double v, int limit) {
        return static_cast<int>(std::clamp(std::ceil(v - 0.5), 0.0, static_cast<double>(limit)));
    };
    const auto last = [](double v, int limit) {
        return static_cast<int>(std::clamp(std::floor(v - 0.5), -1.0, static_cast<double>(limit - 1)));
    };
    const int x0 = first(minX - reach, W), x1 = last(maxX + reach, W);
    const int y0 = first(minY - reach, H), y1 = last(maxY + reach, H);
    if (x1 < x0 || y1 < y0) return;

    thread_local std::vector<Piece> pieces;
    thread_local std::vector<float> nearest;
    pieces.clear();
    const float r = static_cast<float>(reach);
    const int n = std::max(count - 1, 1);
    for (int i = 0; i < n; ++i) {
        const float ax = Single(pts[i].x), ay = Single(pts[i].y);
        const float bx = count > 1 ? Single(pts[i + 1].x) : ax;
        const float by = count > 1 ? Single(pts[i + 1].y) : ay;
        Piece p;
        p.ax = ax;
        p.ay = ay;
        p.dx = bx - ax;
        p.dy = by - ay;
        const float len2 = p.dx * p.dx + p.dy * p.dy;
        p.inv = len2 > 0 ? 1.0f / len2 : 0.0f;
        p.left = std::min(ax, bx) - r;
        p.right = std::max(ax, bx) + r;
        p.top = std::min(ay, by) - r;
        p.bottom = std::max(ay, by) + r;
        pieces.push_back(p);
    }

    const float outer2 = r * r;
    const float inner = static_cast<float>(half) - 0.5f;  // at most this far: fully covered
    const float inner2 = inner > 0 ? inner * inner : -1.0f;
    const size_t width = static_cast<size_t>(x1 - x0 + 1);
    nearest.resize(width + hwy::kMaxVectorSize / sizeof(float));
    const auto rowDistances = HWY_DYNAMIC_DISPATCH(stroke_raster::RowDistances);
    for (int y = y0; y <= y1; ++y) {
        rowDistances(pieces.data(), pieces.size(), static_cast<float>(y) + 0.5f, x0, x1, outer2, nearest.data());
        TAlphaColor* row = target.ScanLine(y);
        for (int x = x0; x <= x1; ++x) {
            const float d2 = nearest[static_cast<size_t>(x - x0)];
            if (!(d2 < outer2)) continue;
            uint32_t a = alpha;
            if (d2 > inner2) {
                const float cover = std::min(1.0f, r - std::sqrt(d2));
                a = static_cast<uint32_t>(static_cast<float>(alpha) * cover + 0.5f);
                if (a == 0) continue;
            }
            row[x] = Over(row[x], rgb, a);
        }
    }
}

}  // namespace

void StrokeCubic(TBitmap& target, TStrokePoint p0, TStrokePoint p1, TStrokePoint p2, TStrokePoint p3, double width,
                 TAlphaColor colour)
{
    if (!Finite(p0) || !Finite(p1) || !Finite(p2) || !Finite(p3)) return;
    // The chord of a piece dt long strays at most dt^2 / 8 x max |B''| from
    // the curve, and |B''| <= 6 x the larger second difference.
    const double ux = p0.x - 2 * p1.x + p2.x, uy = p0.y - 2 * p1.y + p2.y;
    const double vx = p1.x - 2 * p2.x + p3.x, vy = p1.y - 2 * p2.y + p3.y;
    const double m = std::sqrt(std::max(ux * ux + uy * uy, vx * vx + vy * vy));
    const double wanted = std::ceil(std::sqrt(0.75 * m / kTolerance));
    const int n = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMostPieces)));
    thread_local std::vector<TStrokePoint> points;
    points.resize(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        points[static_cast<size_t>(i)] = {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                          b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
    }
    points[0] = p0;
    points[static_cast<size_t>(n)] = p3;
    DrawPolyline(target, points.data(), n + 1, width / 2, colour);
}

void StrokeLine(TBitmap& target, TStrokePoint p0, TStrokePoint p1, double width, TAlphaColor colour)
{
    if (!Finite(p0) || !Finite(p1)) return;
    const TStrokePoint points[2] = {p0, p1};
    DrawPolyline(target, points, 2, width / 2, colour);
}

void FillDisc(TBitmap& target, TStrokePoint centre, double radius, TAlphaColor colour)
{
    if (!Finite(centre)) return;
    DrawPolyline(target, &centre, 1, radius, colour);
}

}  // namespace platform

#endif  // HWY_ONCE
