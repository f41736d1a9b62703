#include "platform/draw/canvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/numeric.h"
#include "platform/thread_pool.h"

namespace platform {

namespace {

inline int A(TAlphaColor c) { return static_cast<int>(c >> 24); }
inline int R(TAlphaColor c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int G(TAlphaColor c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int B(TAlphaColor c) { return static_cast<int>(c & 0xFF); }

inline int ToByte(double v)
{
    const int64_t r = Round(v);
    return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}

inline TAlphaColor Pack(int a, int r, int g, int b)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A premultiplied source pixel (channels 0..255, colour <= alpha) composited
// over a straight-alpha target pixel.
inline TAlphaColor BlendPremultipliedOver(TAlphaColor dst, double pa, double pr, double pg, double pb)
{
    if (pa <= 0) return dst;
    if (pa >= 255) return Pack(255, ToByte(pr), ToByte(pg), ToByte(pb));
    const double da = A(dst);
    if (da == 0) return Pack(ToByte(pa), ToByte(pr * 255 / pa), ToByte(pg * 255 / pa), ToByte(pb * 255 / pa));
    const double keep = da * (255 - pa) / 255;  // share of the target that shows through
    const double oa = pa + keep;
    const auto channel = [&](double pc, int dc) { return ToByte((pc * 255 + dc * keep) / oa); };
    return Pack(ToByte(oa), channel(pr, R(dst)), channel(pg, G(dst)), channel(pb, B(dst)));
}

// Whole pixel range [first, last) whose centres lie in [lo, hi), clipped to [0, limit).
struct PixelSpan {
    int first = 0;
    int last = 0;  // exclusive
    int fullFirst = 0;
    int fullLast = 0;
};

PixelSpan CentresInside(double lo, double hi, int limit)
{
    PixelSpan s;
    // Pixel i has its centre at i + 0.5: inside when lo <= i + 0.5 < hi.
    const double f = std::ceil(lo - 0.5);
    const double l = std::ceil(hi - 0.5);
    s.fullFirst = static_cast<int>(std::clamp(f, -1e9, 1e9));
    s.fullLast = static_cast<int>(std::clamp(l, -1e9, 1e9));
    s.first = std::max(s.fullFirst, 0);
    s.last = std::min(s.fullLast, limit);
    if (s.last < s.first) s.last = s.first;
    return s;
}

// True when every pixel of the block [x0, x1) x [y0, y1) has alpha 255.
bool IsOpaque(const TBitmap& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const TAlphaColor* row = b.ScanLine(y);
        uint32_t all = 0xFF000000u;
        for (int x = x0; x < x1; ++x) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

bool IsWhole(float v) { return std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e9f; }

// body(top, bottom) over bands of the rows [first, last) of an area `width`
// pixels wide: each row's pixels depend on nothing but that row, so a large
// area's bands go to the workers (ParallelForIfFree: a drawing may be made
// on any thread); a small one, or one not `banded`, is one band on this
// thread.
template <class Body>
void OverRowBands(int first, int last, int width, Body&& body, bool banded = true)
{
    constexpr int kRows = 32;
    constexpr int64_t kSmall = int64_t{1} << 18;  // pixels
    const int rows = last - first;
    if (!banded || rows <= kRows || static_cast<int64_t>(rows) * width < kSmall) {
        if (rows > 0) body(first, last);
        return;
    }
    ParallelForIfFree(0, (rows + kRows - 1) / kRows,
                      [&](int band) { body(first + band * kRows, std::min(last, first + (band + 1) * kRows)); });
}

}  // namespace

TAlphaColor BlendSourceOver(TAlphaColor dst, TAlphaColor src, double opacity)
{
    opacity = Clamp01(opacity);
    const double sa = A(src) * opacity;
    if (sa <= 0) return dst;
    if (opacity == 1.0 && (A(src) == 255 || A(dst) == 0)) return src;
    return BlendPremultipliedOver(dst, sa, R(src) * sa / 255, G(src) * sa / 255, B(src) * sa / 255);
}

void DrawBitmap(TBitmap& target, const TBitmap& source, const TRectF& srcRect, const TRectF& dstRect, double opacity,
                bool highSpeed)
{
    if (target.IsEmpty() || source.IsEmpty() || dstRect.IsEmpty() || !(opacity > 0)) return;
    if (&target == &source) return;
    opacity = Clamp01(opacity);

    // The part of the source rectangle inside the source bitmap is what gets
    // stretched over the whole destination rectangle.
    const double sl = std::max<double>(srcRect.Left, 0.0);
    const double st = std::max<double>(srcRect.Top, 0.0);
    const double sr = std::min<double>(srcRect.Right, source.Width());
    const double sb = std::min<double>(srcRect.Bottom, source.Height());
    if (!(sr > sl) || !(sb > st)) return;

    const double dw = dstRect.Width();
    const double dh = dstRect.Height();

    // Same size, whole-pixel corners: a one-for-one copy, no resampling.
    if (IsWhole(dstRect.Left) && IsWhole(dstRect.Top) && sl == std::floor(sl) && st == std::floor(st) &&
        sr == std::floor(sr) && sb == std::floor(sb) && sr - sl == dw && sb - st == dh) {
        const int dx0 = static_cast<int>(dstRect.Left);
        const int dy0 = static_cast<int>(dstRect.Top);
        const int sx0 = static_cast<int>(sl);
        const int sy0 = static_cast<int>(st);
        const int w = static_cast<int>(dw);
        const int h = static_cast<int>(dh);
        const int x0 = std::max(dx0, 0);
        const int x1 = std::min(dx0 + w, target.Width());
        const int y0 = std::max(dy0, 0);
        const int y1 = std::min(dy0 + h, target.Height());
        OverRowBands(y0, y1, x1 - x0, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                TAlphaColor* d = target.ScanLine(y);
                const TAlphaColor* s = source.ScanLine(sy0 + (y - dy0));
                for (int x = x0; x < x1; ++x) d[x] = BlendSourceOver(d[x], s[sx0 + (x - dx0)], opacity);
            }
        });
        return;
    }

    const int cx0 = static_cast<int>(std::floor(sl));
    const int cy0 = static_cast<int>(std::floor(st));
    const int cx1 = static_cast<int>(std::ceil(sr));
    const int cy1 = static_cast<int>(std::ceil(sb));
    const bool wholeSource = cx0 == 0 && cy0 == 0 && cx1 == source.Width() && cy1 == source.Height();

    // Resampled, opaque source at full opacity: every covered pixel simply
    // becomes the resampled source, so QPainter writes straight into the
    // target (opaque pixels are the same premultiplied or not).
    // A large area drawn smoothly is drawn in bands of rows, each by a
    // painter of its own clipped to its band: the same drawing, so the same
    // pixels, as one painter over the whole. (The nearest-pixel drawing
    // places its samples from where the clip starts: it stays whole.)
    const auto clipTo = [](QPainter& painter, int width, int height, int top, int bottom) {
        if (top > 0 || bottom < height) painter.setClipRect(QRect(0, top, width, bottom - top));
    };
    if (opacity >= 1.0 && IsOpaque(source, cx0, cy0, cx1, cy1)) {
        const QImage opaque(source.Bits(), source.Width(), source.Height(), source.Pitch(), QImage::Format_RGB32);
        const QImage part = wholeSource ? opaque : opaque.copy(cx0, cy0, cx1 - cx0, cy1 - cy0);
        OverRowBands(0, target.Height(), target.Width(), [&](int top, int bottom) {
            QImage view(target.Bits(), target.Width(), target.Height(), target.Pitch(),
                        QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&view);
            clipTo(painter, target.Width(), target.Height(), top, bottom);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
            painter.drawImage(QRectF(dstRect.Left, dstRect.Top, dw, dh), part,
                              QRectF(sl - cx0, st - cy0, sr - sl, sb - st));
        }, !highSpeed);
        return;
    }

    // Resampled: QPainter draws the stretched source into a transparent
    // premultiplied layer covering the destination pixels; the layer is then
    // composited over the target with the straight-alpha rule.
    const PixelSpan xs = CentresInside(dstRect.Left, dstRect.Right, target.Width());
    const PixelSpan ys = CentresInside(dstRect.Top, dstRect.Bottom, target.Height());
    if (xs.last <= xs.first || ys.last <= ys.first) return;
    const int lw = xs.last - xs.first;
    const int lh = ys.last - ys.first;

    // The whole pixels covering the source rectangle, as a separate image so
    // the interpolation never reaches pixels beyond them.
    const QImage whole = source.AsQImage();
    const QImage part =
        wholeSource ? whole.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    : whole.copy(cx0, cy0, cx1 - cx0, cy1 - cy0).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage layer(lw, lh, QImage::Format_ARGB32_Premultiplied);
    uchar* const layerBits = layer.bits();  // detached here, before the bands share it
    const qsizetype layerPitch = layer.bytesPerLine();
    OverRowBands(0, lh, lw, [&](int top, int bottom) {
        std::fill(reinterpret_cast<uint32_t*>(layerBits + top * layerPitch),
                  reinterpret_cast<uint32_t*>(layerBits + bottom * layerPitch), 0u);
        {
            QImage view(layerBits, lw, lh, layerPitch, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&view);
            clipTo(painter, lw, lh, top, bottom);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
            painter.setOpacity(opacity);
            painter.drawImage(QRectF(dstRect.Left - xs.first, dstRect.Top - ys.first, dw, dh), part,
                              QRectF(sl - cx0, st - cy0, sr - sl, sb - st));
        }
        for (int y = top; y < bottom; ++y) {
            const auto* l = reinterpret_cast<const uint32_t*>(layerBits + y * layerPitch);
            TAlphaColor* d = target.ScanLine(ys.first + y) + xs.first;
            for (int x = 0; x < lw; ++x) {
                const uint32_t p = l[x];
                const int pa = A(p);
                if (pa == 0) continue;
                d[x] = BlendPremultipliedOver(d[x], pa, R(p), G(p), B(p));
            }
        }
    }, !highSpeed);
}

void DrawBitmapStretched(TBitmap& target, const TBitmap& source)
{
    DrawBitmap(target, source, BoundsOf(source), BoundsOf(target), 1.0, false);
}

void FillRect(TBitmap& target, const TRectF& rect, TAlphaColor color, double opacity)
{
    if (target.IsEmpty() || rect.IsEmpty() || !(opacity > 0)) return;
    const PixelSpan xs = CentresInside(rect.Left, rect.Right, target.Width());
    const PixelSpan ys = CentresInside(rect.Top, rect.Bottom, target.Height());
    for (int y = ys.first; y < ys.last; ++y) {
        TAlphaColor* d = target.ScanLine(y);
        for (int x = xs.first; x < xs.last; ++x) d[x] = BlendSourceOver(d[x], color, opacity);
    }
}

namespace {

// The stops in order of offset (stable for equal offsets).
std::vector<TGradientPoint> SortedStops(const TGradient& gradient)
{
    std::vector<TGradientPoint> pts = gradient.Points;
    std::stable_sort(pts.begin(), pts.end(),
                     [](const TGradientPoint& a, const TGradientPoint& b) { return a.Offset < b.Offset; });
    return pts;
}

// GradientColorAt over stops already sorted by SortedStops (at least one).
TAlphaColor SortedColorAt(const std::vector<TGradientPoint>& pts, double offset)
{
    if (!(offset > pts.front().Offset)) return pts.front().Color;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (offset < pts[i].Offset) {
            const TGradientPoint& a = pts[i - 1];
            const TGradientPoint& b = pts[i];
            const double f = (offset - a.Offset) / (b.Offset - a.Offset);
            const auto mix = [f](int ca, int cb) { return ToByte(ca + (cb - ca) * f); };
            return Pack(mix(A(a.Color), A(b.Color)), mix(R(a.Color), R(b.Color)), mix(G(a.Color), G(b.Color)),
                        mix(B(a.Color), B(b.Color)));
        }
    }
    return pts.back().Color;
}

}  // namespace

TAlphaColor GradientColorAt(const TGradient& gradient, double offset)
{
    if (gradient.Count() == 0) return 0;
    return SortedColorAt(SortedStops(gradient), offset);
}

void FillLinearGradient(TBitmap& target, const TGradient& gradient, const TRectF& rect, double opacity)
{
    if (target.IsEmpty() || rect.IsEmpty() || !(opacity > 0) || gradient.Count() == 0) return;
    const PixelSpan xs = CentresInside(rect.Left, rect.Right, target.Width());
    const PixelSpan ys = CentresInside(rect.Top, rect.Bottom, target.Height());
    if (xs.last <= xs.first || ys.last <= ys.first) return;

    // Column x of the rectangle samples the gradient at x / (w - 1).
    const int w = xs.fullLast - xs.fullFirst;
    const std::vector<TGradientPoint> stops = SortedStops(gradient);
    std::vector<TAlphaColor> row(static_cast<size_t>(xs.last - xs.first));
    for (int x = xs.first; x < xs.last; ++x) {
        const int column = x - xs.fullFirst;
        const double t = w > 1 ? static_cast<double>(column) / (w - 1) : 0.0;
        row[static_cast<size_t>(x - xs.first)] = SortedColorAt(stops, t);
    }
    for (int y = ys.first; y < ys.last; ++y) {
        TAlphaColor* d = target.ScanLine(y);
        for (int x = xs.first; x < xs.last; ++x)
            d[x] = BlendSourceOver(d[x], row[static_cast<size_t>(x - xs.first)], opacity);
    }
}

// ---- Paths and drawing scenes ----

void TPathData::Clear()
{
    path_ = QPainterPath();
    finite_ = true;
}

void TPathData::MoveTo(double x, double y)
{
    finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
    path_.moveTo(x, y);
}

void TPathData::LineTo(double x, double y)
{
    finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
    path_.lineTo(x, y);
}

void TPathData::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    finite_ = finite_ && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
              std::isfinite(x3) && std::isfinite(y3);
    path_.cubicTo(x1, y1, x2, y2, x3, y3);
}

void TPathData::ClosePath() { path_.closeSubpath(); }

struct TCanvasScene::State {
    QImage view;
    QPainter painter;
};

namespace {

Qt::PenJoinStyle QtJoin(TStrokeJoin join)
{
    switch (join) {
        case TStrokeJoin::Miter:
            return Qt::MiterJoin;
        case TStrokeJoin::Round:
            return Qt::RoundJoin;
        case TStrokeJoin::Bevel:
            return Qt::BevelJoin;
    }
    return Qt::MiterJoin;
}

Qt::PenCapStyle QtCap(TStrokeCap cap)
{
    switch (cap) {
        case TStrokeCap::Flat:
            return Qt::FlatCap;
        case TStrokeCap::Round:
            return Qt::RoundCap;
        case TStrokeCap::Square:
            return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

// A brush draws only with a positive, finite thickness: Qt would draw a
// thickness of 0 as a one-pixel cosmetic line.
bool Draws(const TStrokeBrush& brush) { return std::isfinite(brush.Thickness) && brush.Thickness > 0; }

QPen PenOf(const TStrokeBrush& brush)
{
    QPen pen(QColor::fromRgba(brush.Color));
    pen.setWidthF(brush.Thickness);
    pen.setJoinStyle(QtJoin(brush.Join));
    pen.setCapStyle(QtCap(brush.Cap));
    return pen;
}

}  // namespace

TCanvasScene::TCanvasScene(TBitmap& target)
{
    if (target.IsEmpty()) return;
    state_ = std::make_unique<State>();
    // Straight alpha: Qt converts each span to premultiplied, blends and
    // converts back, so untouched pixels keep their exact value.
    state_->view = target.AsQImage();
    state_->painter.begin(&state_->view);
    state_->painter.setRenderHint(QPainter::Antialiasing, true);
    state_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

TCanvasScene::~TCanvasScene() { EndScene(); }

void TCanvasScene::EndScene()
{
    if (!state_) return;
    state_->painter.end();
    state_.reset();
}

void TCanvasScene::MultiplyRotation(double degrees, double cx, double cy)
{
    if (!state_ || !std::isfinite(degrees) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    QTransform rotation;
    rotation.translate(cx, cy);
    rotation.rotate(degrees);
    rotation.translate(-cx, -cy);
    // Points are mapped by the rotation first, then by what the canvas held.
    state_->painter.setWorldTransform(rotation * state_->painter.worldTransform());
}

void TCanvasScene::ResetTransform()
{
    if (state_) state_->painter.resetTransform();
}

void TCanvasScene::FillPath(const TPathData& path, TAlphaColor color, double opacity)
{
    if (!state_ || path.IsEmpty() || !path.IsFinite() || !(opacity > 0)) return;
    QPainter& p = state_->painter;
    p.setOpacity(Clamp01(opacity));
    p.fillPath(path.Path(), QColor::fromRgba(color));
}

void TCanvasScene::DrawPath(const TPathData& path, const TStrokeBrush& brush, double opacity)
{
    if (!state_ || path.IsEmpty() || !path.IsFinite() || !Draws(brush) || !(opacity > 0)) return;
    QPainter& p = state_->painter;
    p.setOpacity(Clamp01(opacity));
    p.strokePath(path.Path(), PenOf(brush));
}

void TCanvasScene::DrawLine(double x0, double y0, double x1, double y1, const TStrokeBrush& brush, double opacity)
{
    if (!state_ || !Draws(brush) || !(opacity > 0)) return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    QPainter& p = state_->painter;
    p.setOpacity(Clamp01(opacity));
    p.setPen(PenOf(brush));
    p.drawLine(QLineF(x0, y0, x1, y1));
}

void TCanvasScene::FillEllipse(const TRectF& rect, TAlphaColor color, double opacity)
{
    if (!state_ || rect.IsEmpty() || !(opacity > 0)) return;
    if (!std::isfinite(rect.Left) || !std::isfinite(rect.Top) || !std::isfinite(rect.Right) ||
        !std::isfinite(rect.Bottom))
        return;
    QPainter& p = state_->painter;
    p.setOpacity(Clamp01(opacity));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color));
    p.drawEllipse(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()));
    p.setBrush(Qt::NoBrush);
}

}  // namespace platform
