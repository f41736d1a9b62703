#include "filters/painterly.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "filters/random_stream.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/hsl.h"
#include "pixel/random.h"
#include "platform/draw/stroke_raster.h"
#include "platform/thread_pool.h"

namespace filters::painterly {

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

// A stroke waiting to be painted: its start, its colour and the points of
// its trace. Traced ahead of painting, these are the points it would reach
// if no colour test ended it (it ends at the first of them where the test
// does, so they bound everything it reads and paints).
struct TPendingStroke {
    AListF start;
    TAlphaColor colour = 0;
    std::optional<uint32_t> colourSeed;  // Rnd's state before its colour's draws, when it has any
    std::vector<TPointF> points;
    bool tested = false;  // the colour test has ended the points already
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the pixels it may read or paint
};

class TStrokeTeam;

// The working state of one rendering.
struct Renderer {
    explicit Renderer(const TPainterlyParams& p) : params(p) {}

    const TPainterlyParams& params;
    const TBitmap* source = nullptr;
    TBitmap* target = nullptr;
    int32_t W = 0;
    int32_t H = 0;
    // True during the normal layers (one-point strokes are dots, colours are
    // jittered), false during the edge layer. Changed between layers only.
    bool doDrawDot = true;
    // 1 where strokes went, 0 where nothing was painted yet: the coverage
    // bitmap, kept as one byte per pixel (only "untouched or not" is read).
    std::vector<uint8_t> covered;
    // The gradient field, absent between layers (rebuilt for each layer).
    std::unique_ptr<TSobelVector[]> sobelVector;
    TStrokeList starts;
    TStrokeTeam* team = nullptr;  // the threads painting the current layer

    TAlphaColor Source(int32_t x, int32_t y) const { return source->Pixel(x, y); }

    // ---- Gradient field ----

    TSobelVector getGradientVector(int32_t column, int32_t row) const
    {
        if (column < 0 || column >= W || row < 0 || row >= H) return {};
        return sobelVector[static_cast<size_t>(row) * static_cast<size_t>(W) + static_cast<size_t>(column)];
    }
    static double Magnitude(TSobelVector v)
    {
        const int32_t sum = int32_t{v.x} * v.x + int32_t{v.y} * v.y;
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
        const size_t pixels = static_cast<size_t>(W) * static_cast<size_t>(H);
        sobelVector.reset(new TSobelVector[pixels]);  // every entry is written below
        platform::AdviseHugePages(sobelVector.get(), pixels * sizeof(TSobelVector));
        // Rows are independent: computed on several threads, the same field.
        // Row 0 and column 0 stay (0, 0).
        platform::ParallelFor(0, H, [&](int row) {
            TSobelVector* out = sobelVector.get() + static_cast<size_t>(row) * static_cast<size_t>(W);
            out[0] = {};
            if (row == 0) {
                std::fill(out, out + W, TSobelVector{});
                return;
            }
            const TAlphaColor* lines[3];
            for (int j = -1; j <= 1; ++j) lines[j + 1] = data.GetScanline(std::clamp(row + j, 0, H - 1));
            for (int32_t column = 1; column < W; ++column) {
                int32_t sx = 0, sy = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int32_t g = pixel::BlueComponent(lines[j][std::min(column + i, W - 1)]);
                        // The kernels hold whole numbers: Round(g x k) = g x k.
                        sx += g * static_cast<int32_t>(sobelXMatrix[j][i + 1]);
                        sy += g * static_cast<int32_t>(sobelYMatrix[j][i + 1]);
                    }
                out[column] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
            }
        });
        return true;
    }

    // ---- Colour error ----

    double getDifference(int32_t x, int32_t y) const
    {
        x = std::min(x, W - 1);
        y = std::min(y, H - 1);
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x);
        if (!covered[at]) return kUnpainted;
        return getDifferenceColor(Source(x, y), target->Pixel(x, y));
    }

    // ---- Strokes ----

    // The colour of a normal layer's stroke at (x, y), from the six draws
    // that follow Rnd's state `seed`.
    TAlphaColor createStrokeColor(int32_t x, int32_t y, uint32_t seed) const
    {
        TRandomStream rnd(seed);
        const TAlphaColor p = Source(x, y);
        float h = 0, s = 0, l = 0;  // the single-precision HSL of the conversion
        pixel::RGBtoHSL(p, h, s, l);
        h = static_cast<float>(h + (rnd.Random() - 0.5) * params.hueJitter);
        s = static_cast<float>(s + (rnd.Random() - 0.5) * params.saturationJitter);
        l = static_cast<float>(l + (rnd.Random() - 0.5) * params.valueJitter);
        h = static_cast<float>(clamp(h, 0, 1));
        s = static_cast<float>(clamp(s, 0, 1));
        l = static_cast<float>(clamp(l, 0, 1));
        const TAlphaColor q = pixel::HSLtoRGB(h, s, l);
        const auto jitter = [&rnd](int32_t channel, double spread) {
            return clampint(static_cast<int32_t>(Round(channel + (rnd.Random() - 0.5) * spread)), 0, 255);
        };
        const int32_t red = jitter(pixel::RedComponent(q), params.redJitter);
        const int32_t green = jitter(pixel::GreenComponent(q), params.greenJitter);
        const int32_t blue = jitter(pixel::BlueComponent(q), params.blueJitter);
        return pixel::Color32(red, green, blue, params.colorOpacity & 0xFF);
    }

    // The stroke's trace along the contours as far as the gradient field
    // lets it go (the steps of makeStroke without the colour test, which
    // can only end it sooner), and the pixels it may read or paint.
    // The stroke's colour is made first, when its draws were passed over.
    // With `testing` (strokes painted one after the other), the colour test
    // ends the trace as it goes, as it would end the stroke.
    void traceStroke(double R, TPendingStroke& stroke, bool testing) const
    {
        if (stroke.colourSeed) stroke.colour = createStrokeColor(stroke.start.x, stroke.start.y, *stroke.colourSeed);
        std::vector<TPointF>& points = stroke.points;
        points.assign(1, {static_cast<double>(stroke.start.x), static_cast<double>(stroke.start.y)});
        stroke.tested = testing;
        double x = stroke.start.x, y = stroke.start.y;
        double lastDx = 0, lastDy = 0;
        const double c = params.curvatureFilter;
        for (int32_t i = 1; i < params.maximumStrokeLength; ++i) {
            if (testing && endsAt(stroke, static_cast<size_t>(i))) break;
            const int32_t xi = static_cast<int32_t>(Round(x));
            const int32_t yi = static_cast<int32_t>(Round(y));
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
        // Every point, the curves between them (inside the hull of their
        // points, the rounded pen positions included) and their width R
        // around them, or a dot of diameter R right and below a single point.
        double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
        for (const TPointF& p : points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const double grow = R + 2;
        stroke.x0 = static_cast<int32_t>(std::max(std::floor(minX - grow), -1.0));
        stroke.y0 = static_cast<int32_t>(std::max(std::floor(minY - grow), -1.0));
        stroke.x1 = static_cast<int32_t>(std::min(std::ceil(maxX + grow), static_cast<double>(W)));
        stroke.y1 = static_cast<int32_t>(std::min(std::ceil(maxY + grow), static_cast<double>(H)));
    }

    // How many of the traced points the stroke keeps against the painting
    // as it stands: past the minimum length it ends at the first point where
    // the painting is already closer to the source than its colour.
    size_t keptPoints(const TPendingStroke& stroke) const
    {
        const size_t count = stroke.points.size();
        if (stroke.tested) return count;
        for (size_t i = 1; i < count; ++i)
            if (endsAt(stroke, i)) return i;
        return count;
    }

    // Whether the stroke ends with its first i points: past the minimum
    // length, when the painting at the last of them is already closer to the
    // source than the stroke's colour (never in the edge layer, whose colour
    // is the black reference itself).
    bool endsAt(const TPendingStroke& stroke, size_t i) const
    {
        if (!doDrawDot || static_cast<int64_t>(i) <= params.minimumStrokeLength) return false;
        const double x = stroke.points[i - 1].x, y = stroke.points[i - 1].y;
        const TAlphaColor here = Source(static_cast<int32_t>(Round(std::min<double>(x, W - 1))),
                                        static_cast<int32_t>(Round(std::min<double>(y, H - 1))));
        return getDifference(static_cast<int32_t>(Round(x)), static_cast<int32_t>(Round(y))) <
               getDifferenceColor(here, stroke.colour);
    }

    // Paints the piece in the path into the painting in the stroke's colour
    // at width R and marks it covered at width R - 1 (reusing the painting's
    // distances).
    void paintPiece(platform::TStrokePath& path, TAlphaColor colour, double R)
    {
        path.StrokeAndMark(*target, R, colour, covered.data(), R - 1);
    }

    // The stroke's pieces (cubic curves through consecutive points, from the
    // rounded pen position, then a line to the last point), or a dot for a
    // single point (the disc inscribed in the square from the point to the
    // point + R), painted and marked as covered, in the stroke's order.
    void renderStroke(const TPendingStroke& stroke, double R)
    {
        thread_local platform::TStrokePath path;
        const std::vector<TPointF>& points = stroke.points;
        const size_t count = keptPoints(stroke);
        const auto pen = [](TPointF p) {
            return platform::TStrokePoint{static_cast<double>(Round(p.x)), static_cast<double>(Round(p.y))};
        };
        if (count > 1) {
            // The pen starts at the rounded first point and moves to the
            // rounded end of every curve.
            platform::TStrokePoint last = pen(points[0]);
            for (size_t i = 1; i + 1 < count; ++i) {
                const TPointF a = points[i - 1], b = points[i], e = points[i + 1];
                path.SetCubic(last, {a.x, a.y}, {b.x, b.y}, {e.x, e.y});
                paintPiece(path, stroke.colour, R);
                last = pen(e);
            }
            const TPointF e = points[count - 1];
            path.SetLine(last, {e.x, e.y});
            paintPiece(path, stroke.colour, R);
        } else if (count == 1 && doDrawDot) {
            const TPointF p = points[0];
            path.SetPoint({p.x + R / 2, p.y + R / 2});
            path.Stroke(*target, R, stroke.colour);
            path.SetPoint({p.x + (R - 1) / 2, p.y + (R - 1) / 2});
            path.Mark(covered.data(), W, H, R - 1);
        }
    }

    // Paints the strokes of a batch, exactly as one after the other in their
    // order. With one worker it does just that. Else the workers of the
    // layer's team (see TStrokeTeam) take them in order; each traces its
    // stroke (the field does not change) and publishes the pixels the stroke
    // may touch, then paints it once every earlier stroke whose pixels
    // overlap those is done, so strokes far apart are painted side by side.
    // `alongside`, when given, runs meanwhile on the calling thread.
    void paintPending(std::span<TPendingStroke> pending, double R, const std::function<void()>& alongside);

    // ---- Layers ----

    // The stroke starts of a layer: the grid cells whose mean colour error
    // exceeds the threshold, each at its worst sample. Columns of cells are
    // sampled on several threads, each drawing from the place in Rnd's
    // sequence it would have reached one column after the other.
    void chooseStarts(double R)
    {
        // A grid factor of 0 (or below) still walks the picture; an absurd one
        // is kept where the cell area fits 32 bits.
        const int32_t grid = static_cast<int32_t>(std::clamp<int64_t>(Round(params.gridSize * R), 1, 1 << 15));
        const int32_t area = grid * grid;
        const double half = grid / 2.0;
        const auto span = [half](int32_t at) {  // first and last sample row (column) of a cell
            return std::pair<int64_t, int64_t>{Round(at - half), Round(at + half - 1)};
        };
        int64_t rowsPerColumn = 0;  // the sample rows of one column of cells
        for (int32_t Y = 0; Y < H; Y += grid) {
            const auto [r0, r1] = span(Y);
            rowsPerColumn += std::max<int64_t>(0, r1 - r0 + 1);
        }
        const int32_t columns = (W + grid - 1) / grid;
        std::vector<uint64_t> firstDraw(static_cast<size_t>(columns) + 1, 0);
        for (int32_t i = 0; i < columns; ++i) {
            const auto [c0, c1] = span(i * grid);
            firstDraw[static_cast<size_t>(i) + 1] =
                firstDraw[static_cast<size_t>(i)] + 2 * static_cast<uint64_t>(std::max<int64_t>(0, c1 - c0 + 1)) *
                                                         static_cast<uint64_t>(rowsPerColumn);
        }
        const uint32_t seed = static_cast<uint32_t>(pixel::Rnd::RandSeed);
        const int32_t bands = std::min(columns, 4 * platform::WorkerCount());
        std::vector<std::vector<AListF>> found(static_cast<size_t>(bands));
        platform::ParallelFor(0, bands, [&](int band) {
            const int32_t first = static_cast<int32_t>(static_cast<int64_t>(columns) * band / bands);
            const int32_t last = static_cast<int32_t>(static_cast<int64_t>(columns) * (band + 1) / bands);
            TRandomStream rnd(seed);
            rnd.Skip(firstDraw[static_cast<size_t>(first)]);
            std::vector<AListF>& out = found[static_cast<size_t>(band)];
            for (int32_t column = first; column < last; ++column) {
                const int32_t X = column * grid;
                const auto [c0, c1] = span(X);
                for (int32_t Y = 0; Y < H; Y += grid) {
                    float sum = 0;  // a single-precision sum
                    double best = std::numeric_limits<float>::denorm_min();
                    AListF bestPoint{X, Y};
                    const auto [r0, r1] = span(Y);
                    for (int64_t r = r0; r <= r1; ++r)
                        for (int64_t c = c0; c <= c1; ++c) {
                            int64_t sx = Round(c + (rnd.Random() - 0.5) * grid);
                            int64_t sy = Round(r + (rnd.Random() - 0.5) * grid);
                            sx = std::clamp<int64_t>(sx, 0, W - 1);
                            sy = std::clamp<int64_t>(sy, 0, H - 1);
                            const double d = getDifference(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                            if (d > best) {
                                best = d;
                                bestPoint = {static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
                            }
                            sum = static_cast<float>(sum + d);
                        }
                    if (static_cast<double>(sum) / area > params.threshold) out.push_back(bestPoint);
                }
            }
        });
        TRandomStream rnd(seed);
        rnd.Skip(firstDraw.back());
        rnd.StoreInRnd();
        starts.Clear();
        for (const std::vector<AListF>& band : found)
            for (const AListF& start : band) starts.Add(start);
    }

    // The strokes Rnd gives one after the other up to the next yield.
    enum class TBatchEnd { Layer, Yield, Stop };
    struct TBatch {
        std::vector<TPendingStroke> strokes;  // the first `count`; the rest kept for reuse
        size_t count = 0;
        std::span<TPendingStroke> Strokes() { return {strokes.data(), count}; }
        TBatchEnd end = TBatchEnd::Layer;
        bool took = false;  // a start was taken after the stroke carried over
        std::optional<AListF> carried;  // taken before the yield, painted after it
        int64_t seedAfterCarried = 0;  // Rnd and the starts when the carried stroke had its colour
        int32_t countAfterCarried = 0;
    };

    void addStroke(TBatch& batch, AListF start)
    {
        if (batch.count == batch.strokes.size()) batch.strokes.emplace_back();
        TPendingStroke& stroke = batch.strokes[batch.count++];
        stroke.start = start;
        // The edge layer paints opaque black, unjittered, without reading
        // the source or drawing. A normal stroke's six draws are passed
        // over here and made where the stroke is painted.
        stroke.colour = clBlack32;
        stroke.colourSeed.reset();
        if (!doDrawDot) return;
        TRandomStream rnd = TRandomStream::FromRnd();
        stroke.colourSeed = rnd.State();
        rnd.Skip(6);
        rnd.StoreInRnd();
    }

    // Draws the strokes of a batch: the one carried over from the batch
    // before, then, while starts remain, a random start each, until a stop
    // is seen or a start is taken that is followed by a yield (that one is
    // carried into the next batch: its colour is drawn after the yield).
    void fillBatch(TBatch& batch, std::optional<AListF> carried)
    {
        batch.count = 0;
        batch.took = false;
        batch.carried.reset();
        if (carried) addStroke(batch, *carried);
        batch.seedAfterCarried = pixel::Rnd::RandSeed;
        batch.countAfterCarried = starts.Count();
        for (;;) {
            if (starts.Count() == 0) {
                batch.end = TBatchEnd::Layer;
                return;
            }
            const int32_t index = static_cast<int32_t>(platform::Floor(pixel::Rnd::Random() * starts.Count()));
            if (pixel::FlagEnd) {
                batch.end = TBatchEnd::Stop;
                return;
            }
            const AListF start = starts.TakeAt(index);
            batch.took = true;
            if (starts.Count() % 300 == 0) {
                batch.carried = start;
                batch.end = TBatchEnd::Yield;
                return;
            }
            addStroke(batch, start);
        }
    }

    // The strokes, drawn from Rnd in random order, are painted in batches
    // between the yields (once per 300 strokes; what a yield shows is what
    // painting one after the other would have painted). While a batch is
    // painted, the next one is drawn as if the yield would not stop the run;
    // when it does, Rnd is put back to where the stop finds it.
    void paintLayer(double R);

    // The batches of a layer, from the starts chosen.
    void paintBatches(double R)
    {
        TBatch current, next;
        fillBatch(current, std::nullopt);
        for (;;) {
            const bool yield = current.end == TBatchEnd::Yield;
            paintPending(current.Strokes(), R,
                         yield ? std::function<void()>([&] { fillBatch(next, current.carried); }) : nullptr);
            if (current.end == TBatchEnd::Stop) {
                // One yield releases every start still waiting.
                pixel::TimerCount = 0;
                pixel::ApplicationProcessMessages();
                break;
            }
            if (!yield) {
                if (current.took) pixel::TimerCount = 0;
                break;
            }
            pixel::TimerCount = 0;
            pixel::ApplicationProcessMessages();
            if (pixel::FlagEnd) {
                // The stop comes after the carried stroke: it alone is
                // painted, and the next start drawn finds the stop.
                pixel::Rnd::RandSeed = next.seedAfterCarried;
                next.count = 1;
                if (next.countAfterCarried > 0) {
                    pixel::Rnd::Random();
                    paintPending(next.Strokes(), R, nullptr);
                    pixel::TimerCount = 0;
                    pixel::ApplicationProcessMessages();
                } else {
                    paintPending(next.Strokes(), R, nullptr);
                }
                break;
            }
            std::swap(current, next);
        }
    }

    void renderEdges()
    {
        if (!params.drawEdges) return;
        std::fill(covered.begin(), covered.end(), uint8_t{0});
        const size_t pixels = static_cast<size_t>(W) * static_cast<size_t>(H);
        // No layer was painted (a brush below 2): a field of zeros, which
        // still samples the grid and draws a start for every cell.
        if (!sobelVector) sobelVector.reset(new TSobelVector[pixels]());
        double m = std::numeric_limits<float>::denorm_min();
        for (size_t i = 0; i < pixels; ++i) m = std::max(m, Magnitude(sobelVector[i]));
        const double limit = m * params.edgeThreshold / 100;
        for (size_t i = 0; i < pixels; ++i)
            if (Magnitude(sobelVector[i]) < limit) sobelVector[i] = {};
        doDrawDot = false;
        if (!pixel::FlagEnd) paintLayer(2.0);
        doDrawDot = true;
    }

    void doPainterly()
    {
        target->Clear(params.transparentPaper ? 0u : params.paperColor);
        // The first radius: Round(brush size x 1.4).
        double R = static_cast<double>(static_cast<int32_t>(Round(params.brushSize * 1.4)));
        while (Round(R) > 1) {
            // The blur reads the source where it is (it takes its own copy)
            // and gives a new picture; the previous field is let go first.
            sobelVector.reset();
            platform::TBitmapPtr blurred(platform::TBitmapPtr(), const_cast<TBitmap*>(source));
            pixel::GaussianBlur(blurred, static_cast<float>(R * params.blurFactor), true);
            if (!blurred || blurred.get() == source) return;
            pixel::ColorToGrayscale(*blurred);
            // A reference that cannot be mapped ends the rendering like a stop.
            if (!calculateSobelVectors(*blurred)) return;
            blurred.reset();
            paintLayer(R);
            if (pixel::FlagEnd) break;
            R = R / 2;
        }
        if (!pixel::FlagEnd) renderEdges();
    }
};

// The threads that paint a layer's strokes: one pool run for the whole
// layer (not one per batch), so that a worker the system keeps waiting
// holds up nothing it has not taken. The calling thread coordinates: it
// draws the batches, yields between them and paints too; the others sleep
// between batches and take strokes while one is posted.
class TStrokeTeam {
public:
    TStrokeTeam(Renderer& renderer, double R) : renderer_(renderer), R_(R) {}

    bool Alone() const { return alone_; }

    // Runs coordinate(*this) on the calling thread with the team at hand.
    void Run(const std::function<void()>& coordinate)
    {
        const int workers = platform::WorkerCount();
        alone_ = workers == 1;
        if (alone_) {
            coordinate();
            return;
        }
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> coordinating{false};
        // Every other pool thread holds its body until the layer is over, so
        // the calling thread always gets one to coordinate from.
        platform::ParallelFor(0, workers, [&](int) {
            if (std::this_thread::get_id() == caller && !coordinating.exchange(true)) {
                struct Over {
                    TStrokeTeam& team;
                    ~Over() { team.Finish(); }
                } over{*this};
                coordinate();
                return;
            }
            Help();
        });
    }

    void Paint(std::span<TPendingStroke> strokes, const std::function<void()>& alongside)
    {
        const int32_t n = static_cast<int32_t>(strokes.size());
        if (n == 0) {
            if (alongside) alongside();
            return;
        }
        if (static_cast<size_t>(n) > capacity_) {
            capacity_ = static_cast<size_t>(n);
            state_.reset(new std::atomic<uint8_t>[capacity_]);
        }
        for (int32_t k = 0; k < n; ++k) state_[static_cast<size_t>(k)].store(kTaken, std::memory_order_relaxed);
        batch_ = strokes.data();
        painted_.store(0, std::memory_order_relaxed);
        remaining_.store(n, std::memory_order_relaxed);
        const uint64_t generation = ++generation_;
        info_.store(generation << 32 | static_cast<uint32_t>(n), std::memory_order_release);
        ticket_.store(generation << 32, std::memory_order_release);
        {
            std::lock_guard<std::mutex> guard(lock_);
            posted_ = generation;
        }
        postedCv_.notify_all();
        if (alongside) alongside();
        Work();
        for (int spins = 0; remaining_.load(std::memory_order_acquire) > 0 && spins < 256; ++spins)
            std::this_thread::yield();
        std::unique_lock<std::mutex> guard(lock_);
        doneCv_.wait(guard, [&] { return remaining_.load(std::memory_order_acquire) == 0; });
    }

private:
    enum : uint8_t { kTaken, kTraced, kPainted };

    void Finish()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            finished_ = true;
        }
        postedCv_.notify_all();
    }

    void Help()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock_);
                postedCv_.wait(guard, [&] { return finished_ || posted_ != seen; });
                if (finished_) return;
                seen = posted_;
            }
            Work();
        }
    }

    // Waits until stroke j is traced or painted: a short spin, then asleep
    // (a waiting worker takes no time from the one it waits for).
    void WaitFor(int32_t j, uint8_t wanted) const
    {
        const std::atomic<uint8_t>& state = state_[static_cast<size_t>(j)];
        for (int spins = 0; spins < 64; ++spins)
            if (state.load(std::memory_order_acquire) >= wanted) return;
        for (uint8_t now; (now = state.load(std::memory_order_acquire)) < wanted;) state.wait(now);
    }
    void Publish(int32_t k, uint8_t reached)
    {
        state_[static_cast<size_t>(k)].store(reached, std::memory_order_release);
        state_[static_cast<size_t>(k)].notify_all();
    }

    // Takes and paints strokes of the posted batch until none is left. A
    // ticket of a batch that is over (its generation no longer posted) or
    // past its end takes nothing.
    void Work()
    {
        for (;;) {
            const uint64_t ticket = ticket_.fetch_add(1, std::memory_order_acq_rel);
            const uint64_t info = info_.load(std::memory_order_acquire);
            if (ticket >> 32 != info >> 32) return;
            const int32_t k = static_cast<int32_t>(ticket & 0xFFFFFFFFu);
            if (k >= static_cast<int32_t>(info & 0xFFFFFFFFu)) return;
            // A stroke that fails still lets the later ones go on (the
            // failure is raised when the layer is over).
            struct Done {
                TStrokeTeam& team;
                int32_t k;
                ~Done()
                {
                    team.Publish(k, kPainted);
                    if (team.remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                        std::lock_guard<std::mutex> guard(team.lock_);
                        team.doneCv_.notify_all();
                    }
                }
            } done{*this, k};
            TPendingStroke* pending = batch_;
            TPendingStroke& b = pending[k];
            renderer_.traceStroke(R_, b, false);
            Publish(k, kTraced);
            // Strokes below the mark are painted: only the few after it are
            // looked at.
            int32_t j = painted_.load(std::memory_order_acquire);
            while (j < k && state_[static_cast<size_t>(j)].load(std::memory_order_acquire) == kPainted) ++j;
            for (int32_t seen = painted_.load(std::memory_order_relaxed);
                 seen < j && !painted_.compare_exchange_weak(seen, j, std::memory_order_acq_rel);) {
            }
            for (; j < k; ++j) {
                WaitFor(j, kTraced);
                const TPendingStroke& a = pending[j];
                if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1) WaitFor(j, kPainted);
            }
            renderer_.renderStroke(b, R_);
        }
    }

    Renderer& renderer_;
    const double R_;
    bool alone_ = true;
    // The posted batch: its strokes, their states, the first stroke not
    // known painted, how many are not painted yet.
    TPendingStroke* batch_ = nullptr;
    std::unique_ptr<std::atomic<uint8_t>[]> state_;
    size_t capacity_ = 0;
    std::atomic<int32_t> painted_{0};
    std::atomic<int32_t> remaining_{0};
    uint64_t generation_ = 0;
    std::atomic<uint64_t> info_{0};    // generation << 32 | strokes
    std::atomic<uint64_t> ticket_{0};  // generation << 32 | next stroke to take
    std::mutex lock_;
    std::condition_variable postedCv_, doneCv_;
    uint64_t posted_ = 0;
    bool finished_ = false;
};

void Renderer::paintPending(std::span<TPendingStroke> pending, double R, const std::function<void()>& alongside)
{
    if (team && !team->Alone()) {
        team->Paint(pending, alongside);
        return;
    }
    for (TPendingStroke& stroke : pending) {
        traceStroke(R, stroke, true);
        renderStroke(stroke, R);
    }
    if (alongside) alongside();
}

void Renderer::paintLayer(double R)
{
    chooseStarts(R);
    TStrokeTeam strokeTeam(*this, R);
    team = &strokeTeam;
    struct Release {
        Renderer& renderer;
        ~Release() { renderer.team = nullptr; }
    } release{*this};
    strokeTeam.Run([&] { paintBatches(R); });
    starts.Clear();
}

}  // namespace

void Painting(const TBitmap& source, TBitmap& destination, const TPainterlyParams& params)
{
    // Nothing to paint from, or a destination that does not fit: unchanged.
    if (source.IsEmpty() || destination.Width() != source.Width() || destination.Height() != source.Height()) return;
    if (&destination == &source) return;  // the source is never written

    Renderer renderer(params);
    renderer.source = &source;
    renderer.target = &destination;
    renderer.W = source.Width();
    renderer.H = source.Height();
    const size_t pixels = static_cast<size_t>(renderer.W) * static_cast<size_t>(renderer.H);
    renderer.covered.reserve(pixels);
    platform::AdviseHugePages(renderer.covered.data(), pixels);
    renderer.covered.assign(pixels, uint8_t{0});
    renderer.doPainterly();
}

}  // namespace filters::painterly
