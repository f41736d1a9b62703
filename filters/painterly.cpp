#include "filters/painterly.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/hsl.h"
#include "pixel/random.h"
#include "platform/draw/stroke_raster.h"
#include "platform/thread_pool.h"

namespace filters::painterly {

double getBlurFactor = 0.5;
double getGridSize = 1.0;
double getCurvatureFilter = 1.0;
double getThreshold = 100.0;
int32_t getMaximumStrokeLength = 16;
int32_t getMinimumStrokeLength = 4;
int32_t getMaximumBrushSize = 7;
int32_t getColorOpacity = 255;
double getHueJitter = 0, getSaturationJitter = 0, getValueJitter = 0;
double getRedJitter = 0, getGreenJitter = 0, getBlueJitter = 0;
bool getDrawEdges = false;
double getEdgeThreshold = 100.0;
bool doDrawDot = true;

// ---- Stroke starts ----

void TStrokeList::Clear()
{
    entries_.clear();
    tree_.clear();
    count_ = 0;
    built_ = false;
}

void TStrokeList::Add(AListF start)
{
    if (built_) {
        // Starts were taken: keep the waiting ones, in order, and start anew.
        std::vector<AListF> waiting;
        waiting.reserve(static_cast<size_t>(count_) + 1);
        for (int32_t i = count_; i > 0; --i) waiting.push_back(TakeAt(0));
        entries_ = std::move(waiting);
        built_ = false;
    }
    entries_.push_back(start);
    count_ = static_cast<int32_t>(entries_.size());
}

void TStrokeList::Build()
{
    const size_t n = entries_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += 1;
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
    bit_ = 1;
    while (static_cast<size_t>(bit_) * 2 <= n) bit_ *= 2;
    built_ = true;
}

AListF TStrokeList::TakeAt(int32_t index)
{
    if (!built_) Build();
    // The position p (1-based) holding the (index + 1)-th waiting entry.
    int32_t remaining = index + 1;
    size_t p = 0;
    for (size_t step = static_cast<size_t>(bit_); step > 0; step /= 2) {
        const size_t next = p + step;
        if (next < tree_.size() && tree_[next] < remaining) {
            p = next;
            remaining -= tree_[next];
        }
    }
    ++p;
    for (size_t i = p; i < tree_.size(); i += i & (~i + 1)) tree_[i] -= 1;
    --count_;
    return entries_[p - 1];
}

// ---- Small helpers ----

double getDifferenceColor(TAlphaColor a, TAlphaColor b)
{
    const int32_t dr = pixel::RedComponent(a) - pixel::RedComponent(b);
    const int32_t dg = pixel::GreenComponent(a) - pixel::GreenComponent(b);
    const int32_t db = pixel::BlueComponent(a) - pixel::BlueComponent(b);
    return std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
}

double clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }
int32_t clampint(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

namespace {

using platform::Round;

struct TPointF {
    double x = 0;
    double y = 0;
};

// The working state of one rendering.
struct Renderer {
    const TBitmap* source = nullptr;
    TBitmap* target = nullptr;
    int32_t W = 0;
    int32_t H = 0;
    TBitmap writtenArea;
    platform::TBitmapPtr blurred;
    std::vector<TSobelVector> sobelVector;
    TStrokeList starts;

    // Pen state: the pen position (always a rounded point) and the path
    // of the piece being drawn.
    int32_t LastX = 0;
    int32_t LastY = 0;
    platform::TStrokePath path;

    TAlphaColor Source(int32_t x, int32_t y) const { return source->Pixel(x, y); }

    // ---- Gradient field ----

    TSobelVector getGradientVector(int32_t column, int32_t row) const
    {
        if (column < 0 || column >= W || row < 0 || row >= H) return {};
        return sobelVector[static_cast<size_t>(row) * W + column];
    }
    static double Magnitude(TSobelVector v)
    {
        const int64_t sum = static_cast<int64_t>(v.x) * v.x + static_cast<int64_t>(v.y) * v.y;
        return std::sqrt(static_cast<double>(sum));
    }
    double getGradientMagnitude(int32_t column, int32_t row) const { return Magnitude(getGradientVector(column, row)); }
    void getGradientDirection(int32_t column, int32_t row, double& dx, double& dy) const
    {
        const TSobelVector v = getGradientVector(column, row);
        const double m = Magnitude(v);
        dx = v.x / m;
        dy = v.y / m;
    }

    // The field of the grey reference; false when it cannot be mapped.
    bool calculateSobelVectors(TBitmap& grey)
    {
        pixel::ScopedMap map(grey, pixel::SrcData);
        if (!map) return false;
        const platform::TBitmapData& data = pixel::SrcData;
        // Rows are independent: computed on several threads, the same field.
        platform::ParallelFor(1, H, [&](int row) {
            const TAlphaColor* lines[3];
            for (int j = -1; j <= 1; ++j) lines[j + 1] = data.GetScanline(std::clamp(row + j, 0, H - 1));
            TSobelVector* out = sobelVector.data() + static_cast<size_t>(row) * W;
            for (int32_t column = 1; column < W; ++column) {
                int32_t sx = 0, sy = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int32_t g = pixel::BlueComponent(lines[j][std::min(column + i, W - 1)]);
                        // The kernels hold whole numbers: Round(g x k) = g x k.
                        sx += g * static_cast<int32_t>(sobelXMatrix[j][i + 1]);
                        sy += g * static_cast<int32_t>(sobelYMatrix[j][i + 1]);
                    }
                out[column] = {sx, sy};
            }
        });
        return true;
    }

    // ---- Colour error ----

    double getDifference(int32_t x, int32_t y) const
    {
        x = std::min(x, W - 1);
        y = std::min(y, H - 1);
        if (writtenArea.Pixel(x, y) == clBlack32) return kUnpainted;
        return getDifferenceColor(Source(x, y), target->Pixel(x, y));
    }

    // ---- Pen and strokes ----

    TAlphaColor createStrokeColor(int32_t x, int32_t y) const
    {
        // The edge layer paints opaque black, unjittered, without reading
        // the source.
        if (!doDrawDot) return clBlack32;
        const TAlphaColor p = Source(x, y);
        float h = 0, s = 0, l = 0;  // the single-precision HSL of the conversion
        pixel::RGBtoHSL(p, h, s, l);
        h = static_cast<float>(h + (pixel::Rnd::Random() - 0.5) * getHueJitter);
        s = static_cast<float>(s + (pixel::Rnd::Random() - 0.5) * getSaturationJitter);
        l = static_cast<float>(l + (pixel::Rnd::Random() - 0.5) * getValueJitter);
        h = static_cast<float>(clamp(h, 0, 1));
        s = static_cast<float>(clamp(s, 0, 1));
        l = static_cast<float>(clamp(l, 0, 1));
        const TAlphaColor q = pixel::HSLtoRGB(h, s, l);
        const auto jitter = [](int32_t channel, double spread) {
            return clampint(static_cast<int32_t>(Round(channel + (pixel::Rnd::Random() - 0.5) * spread)), 0, 255);
        };
        const int32_t red = jitter(pixel::RedComponent(q), getRedJitter);
        const int32_t green = jitter(pixel::GreenComponent(q), getGreenJitter);
        const int32_t blue = jitter(pixel::BlueComponent(q), getBlueJitter);
        return pixel::Color32(red, green, blue, getColorOpacity & 0xFF);
    }

    void moveTo(double x, double y)
    {
        LastX = static_cast<int32_t>(Round(x));
        LastY = static_cast<int32_t>(Round(y));
    }
    platform::TStrokePoint Last() const { return {static_cast<double>(LastX), static_cast<double>(LastY)}; }
    void curveTo(TPointF p1, TPointF p2, TPointF p3) { path.SetCubic(Last(), {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}); }
    void lineTo(TPointF p) { path.SetLine(Last(), {p.x, p.y}); }
    // The ellipse inscribed in the square (x, y) .. (x + width, y + width).
    void fillOval(TBitmap& on, double x, double y, double width, TAlphaColor colour)
    {
        path.SetPoint({x + width / 2, y + width / 2});
        path.Stroke(on, width, colour);
    }
    // The piece in the path: into the painting in the stroke's colour at
    // width R, and into the coverage in white at width R - 1 (which reuses
    // the painting's distances).
    void paintPiece(TAlphaColor colour, double R)
    {
        path.Stroke(*target, R, colour);
        path.Stroke(writtenArea, R - 1, clWhite32);
    }

    // The stroke's pieces (cubic curves through consecutive points, from the
    // rounded pen position, then a line to the last point), or a dot for a
    // single point, painted and marked as covered. Each bitmap receives its
    // pieces in the stroke's order.
    void renderStroke(const std::vector<TPointF>& points, TAlphaColor colour, double R)
    {
        const size_t count = points.size();
        if (count > 1) {
            moveTo(points[0].x, points[0].y);
            for (size_t i = 1; i + 1 < count; ++i) {
                curveTo(points[i - 1], points[i], points[i + 1]);
                paintPiece(colour, R);
                moveTo(points[i + 1].x, points[i + 1].y);
            }
            lineTo(points[count - 1]);
            paintPiece(colour, R);
        } else if (count == 1 && doDrawDot) {
            fillOval(*target, points[0].x, points[0].y, R, colour);
            fillOval(writtenArea, points[0].x, points[0].y, R - 1, clWhite32);
        }
    }

    void makeStroke(double R, int32_t x0, int32_t y0)
    {
        const TAlphaColor colour = createStrokeColor(x0, y0);
        std::vector<TPointF> points{{static_cast<double>(x0), static_cast<double>(y0)}};
        double x = x0, y = y0;
        double lastDx = 0, lastDy = 0;
        const double c = getCurvatureFilter;
        for (int32_t i = 1; i < getMaximumStrokeLength; ++i) {
            const int32_t xi = static_cast<int32_t>(Round(x));
            const int32_t yi = static_cast<int32_t>(Round(y));
            // In the edge layer the stroke colour is the (black) reference
            // itself, so this test can never end a stroke there.
            if (doDrawDot && i > getMinimumStrokeLength) {
                const TAlphaColor here = Source(static_cast<int32_t>(Round(std::min<double>(x, W - 1))),
                                                static_cast<int32_t>(Round(std::min<double>(y, H - 1))));
                if (getDifference(xi, yi) < getDifferenceColor(here, colour)) break;
            }
            if (getGradientMagnitude(xi, yi) == 0) break;
            double gx = 0, gy = 0;
            getGradientDirection(xi, yi, gx, gy);
            double dx = -gy, dy = gx;
            if (lastDx * dx + lastDy * dy < 0) {
                dx = -dx;
                dy = -dy;
            }
            // The filtered direction keeps its length (divided by that of the
            // unit contour direction): below c = 1 a step is shorter than R,
            // above it may be longer. At c = 1 every step is exactly R.
            dx = c * dx + (1 - c) * lastDx;
            dy = c * dy + (1 - c) * lastDy;
            x = x + R * dx;
            y = y + R * dy;
            if (x < 0 || x >= W || y < 0 || y >= H) break;
            lastDx = dx;
            lastDy = dy;
            points.push_back({x, y});
        }
        renderStroke(points, colour, R);
    }

    // ---- Layers ----

    void paintLayer(double R)
    {
        // A grid factor of 0 (or below) still walks the picture; an absurd one
        // is kept where the cell area fits 32 bits.
        const int32_t grid = static_cast<int32_t>(std::clamp<int64_t>(Round(getGridSize * R), 1, 1 << 15));
        const int32_t area = grid * grid;
        const double half = grid / 2.0;
        starts.Clear();
        for (int32_t X = 0; X < W; X += grid)
            for (int32_t Y = 0; Y < H; Y += grid) {
                float sum = 0;  // a single-precision sum
                double best = std::numeric_limits<float>::denorm_min();
                AListF bestPoint{X, Y};
                const int64_t r0 = Round(Y - half), r1 = Round(Y + half - 1);
                const int64_t c0 = Round(X - half), c1 = Round(X + half - 1);
                for (int64_t r = r0; r <= r1; ++r)
                    for (int64_t c = c0; c <= c1; ++c) {
                        int64_t sx = Round(c + (pixel::Rnd::Random() - 0.5) * grid);
                        int64_t sy = Round(r + (pixel::Rnd::Random() - 0.5) * grid);
                        sx = std::clamp<int64_t>(sx, 0, W - 1);
                        sy = std::clamp<int64_t>(sy, 0, H - 1);
                        const double d = getDifference(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                        if (d > best) {
                            best = d;
                            bestPoint = {static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
                        }
                        sum = static_cast<float>(sum + d);
                    }
                if (static_cast<double>(sum) / area > getThreshold) starts.Add(bestPoint);
            }

        while (starts.Count() > 0) {
            const int32_t index = static_cast<int32_t>(platform::Floor(pixel::Rnd::Random() * starts.Count()));
            if (pixel::FlagEnd) {
                // One yield releases every start still waiting.
                pixel::TimerCount = 0;
                pixel::ApplicationProcessMessages();
                starts.Clear();
                break;
            }
            const AListF start = starts.TakeAt(index);
            pixel::TimerCount = 0;
            if (starts.Count() % 300 == 0) pixel::ApplicationProcessMessages();
            makeStroke(R, start.x, start.y);
        }
        starts.Clear();
    }

    void renderEdges()
    {
        if (!getDrawEdges) return;
        writtenArea.Clear(clBlack32);
        double m = std::numeric_limits<float>::denorm_min();
        for (const TSobelVector& v : sobelVector) m = std::max(m, Magnitude(v));
        const double limit = m * getEdgeThreshold / 100;
        for (TSobelVector& v : sobelVector)
            if (Magnitude(v) < limit) v = {};
        doDrawDot = false;
        if (!pixel::FlagEnd) paintLayer(2.0);
        doDrawDot = true;
    }

    void doPainterly(TAlphaColor paperColor, bool transparentPaper)
    {
        target->Clear(transparentPaper ? 0u : paperColor);
        writtenArea.Clear(clBlack32);
        double R = getMaximumBrushSize;
        while (Round(R) > 1) {
            blurred = platform::MakeBitmap();
            blurred->Assign(*source);
            pixel::GaussianBlur(blurred, static_cast<float>(R * getBlurFactor), true);
            if (!blurred) return;
            pixel::ColorToGrayscale(*blurred);
            // A reference that cannot be mapped ends the rendering like a stop.
            if (!calculateSobelVectors(*blurred)) return;
            paintLayer(R);
            if (pixel::FlagEnd) break;
            R = R / 2;
        }
        if (!pixel::FlagEnd) renderEdges();
    }
};

}  // namespace

void Painting(const TBitmap& source, TBitmap& destination, double blurFactor, double gridSize, double curvatureFilter,
              double threshold, int32_t maximumStrokeLength, int32_t minimumStrokeLength, int32_t brushSize,
              int32_t colorOpacity, double hueJitter, double saturationJitter, double valueJitter, double redJitter,
              double greenJitter, double blueJitter, bool drawEdges, double edgeThreshold, TAlphaColor paperColor,
              bool transparentPaper)
{
    getBlurFactor = blurFactor;
    getGridSize = gridSize;
    getCurvatureFilter = curvatureFilter;
    getThreshold = threshold;
    getMaximumStrokeLength = maximumStrokeLength;
    getMinimumStrokeLength = minimumStrokeLength;
    getMaximumBrushSize = static_cast<int32_t>(Round(brushSize * 1.4));
    getColorOpacity = colorOpacity;
    getHueJitter = hueJitter;
    getSaturationJitter = saturationJitter;
    getValueJitter = valueJitter;
    getRedJitter = redJitter;
    getGreenJitter = greenJitter;
    getBlueJitter = blueJitter;
    getDrawEdges = drawEdges;
    getEdgeThreshold = edgeThreshold;

    // Nothing to paint from, or a destination that does not fit: unchanged.
    if (source.IsEmpty() || destination.Width() != source.Width() || destination.Height() != source.Height()) return;
    if (&destination == &source) return;  // the source is never written

    Renderer renderer;
    renderer.source = &source;
    renderer.target = &destination;
    renderer.W = source.Width();
    renderer.H = source.Height();
    renderer.writtenArea.SetSize(renderer.W, renderer.H);
    const size_t pixels = static_cast<size_t>(renderer.W) * renderer.H;
    renderer.sobelVector.reserve(pixels);
    platform::AdviseHugePages(renderer.sobelVector.data(), pixels * sizeof(TSobelVector));
    renderer.sobelVector.assign(pixels, TSobelVector{});
    doDrawDot = true;
    renderer.doPainterly(paperColor, transparentPaper);
    doDrawDot = true;
}

}  // namespace filters::painterly
