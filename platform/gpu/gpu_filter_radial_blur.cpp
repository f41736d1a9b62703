// "RadialBlur": a zoom blur that streaks the picture toward a centre.
//
// Values: "BlurAmount" (0 to 20 from the steps) is the length of the streaks:
// each pixel is the mean of the picture along the line from itself toward
// "Center", over a fraction kZoomPerAmount x BlurAmount of its distance to it
// (capped at kMaxZoom; a negative amount streaks away from the centre).
// "Center" is the point in pixels, anywhere, also outside the picture.
// "Input". 0 gives the input back; colours are weighted by alpha, samples
// beyond the edges read the nearest edge pixel.
//
// The mean along a line of up to kMaxTaps samples is built in passes of
// kTapsPerPass samples each: the k-th pass averages the previous one at the
// scales q^(j x 8^k) about the centre, so that all passes together take the
// picture at every scale q^m, m = 0..8^passes - 1, exactly once.
//
// The passes before the last one work in place on one float plane. A row's
// samples lie between the row and the centre's row (streaks toward it) or
// beyond the row (away from it), give or take a rounding far below one row:
// so the rows are done in bands, farthest first toward the centre (nearest
// first away from it), each band computed from the plane and written back
// when it is whole, the rows within two rows of the centre's as one band.
// A row written back while a row next to it is still to come keeps its
// previous values aside, since that neighbour may read it with a weight of
// (nearly) nothing. Every sample then reads what the previous pass wrote,
// as with a second plane, at a sixth of the memory. Centres farther out than
// kInPlaceReach, where the rounding grows toward a row, take two planes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr double kZoomPerAmount = 0.02;
constexpr double kMaxZoom = 0.95;
constexpr int kTapsPerPass = 8;
constexpr int kMaxPasses = 3;               // 512 samples along the longest streak
constexpr float kInPlaceReach = 262144.0f;  // 2^18: roundings of a row coordinate stay below 1/32
constexpr int kBandRows = 32;               // rows per band of an in-place pass

// A pixel as a vector: blue, green and red times alpha, then alpha.
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 Premultiplied(TAlphaColor c)
{
    const float a = static_cast<float>(c >> 24);
    return Vec4{static_cast<float>(c & 0xFF) * a, static_cast<float>((c >> 8) & 0xFF) * a,
                static_cast<float>((c >> 16) & 0xFF) * a, a};
}

inline TAlphaColor Straight(Vec4 v)
{
    const uint32_t a = standin::ToByte(v[3]);
    if (a == 0) return 0u;
    const float k = 1.0f / v[3];
    return (a << 24) | (standin::ToByte(v[2] * k) << 16) | (standin::ToByte(v[1] * k) << 8) | standin::ToByte(v[0] * k);
}

// A picture of premultiplied float pixels, read through its row table (an
// in-place pass points a row written back at the values it had before).
struct Plane {
    int w = 0, h = 0;
    std::unique_ptr<Vec4[]> p;  // every pixel written before it is read
    std::vector<const Vec4*> rows;
    Plane(int width, int height, bool allocate) : w(width), h(height)
    {
        if (!allocate) return;
        p = std::make_unique_for_overwrite<Vec4[]>(static_cast<size_t>(w) * h);
        rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = Row(y);
    }
    Vec4* Row(int y) { return p.get() + static_cast<size_t>(y) * w; }
    const Vec4& At(int x, int y) const { return rows[static_cast<size_t>(y)][x]; }
    Vec4 Sample(float x, float y) const
    {
        const standin::TBilinearTaps t = standin::BilinearTaps(w, h, x, y);
        return standin::Bilerp(At(t.x0, t.y0), At(t.x1, t.y0), At(t.x0, t.y1), At(t.x1, t.y1), t.fx, t.fy);
    }
};

// One pass over the plane in place (see the top of the file): `pixel(x, y)`
// reads the plane as the pass found it; `towardCentre` for streaks toward
// the centre's row cy.
template <class Pixel>
void InPlacePass(Plane& plane, bool towardCentre, float cy, const Pixel& pixel)
{
    const int w = plane.w, h = plane.h;
    // The rows in the order they are done: the two sides of the centre's
    // row, each from far to near (or near to far), and the rows within two
    // rows of it as one band, last (or first).
    std::vector<int> middle, above, below;
    for (int y = 0; y < h; ++y) {
        const float d = static_cast<float>(y) - cy;
        (std::abs(d) < 2.0f ? middle : d < 0.0f ? above : below).push_back(y);
    }
    if (towardCentre)
        std::reverse(below.begin(), below.end());  // far to near on both sides
    else
        std::reverse(above.begin(), above.end());  // near to far on both sides
    std::vector<std::vector<int>> bands;
    auto addBands = [&](const std::vector<int>& rows) {
        for (size_t i = 0; i < rows.size(); i += kBandRows)
            bands.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(i),
                               rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), i + kBandRows)));
    };
    if (!towardCentre && !middle.empty()) bands.push_back(middle);
    addBands(above);
    addBands(below);
    if (towardCentre && !middle.empty()) bands.push_back(middle);

    std::vector<uint8_t> done(static_cast<size_t>(h), 0);
    std::vector<std::unique_ptr<Vec4[]>> kept(static_cast<size_t>(h));  // values before write-back
    std::vector<Vec4> band;
    for (const std::vector<int>& rows : bands) {
        const int n = static_cast<int>(rows.size());
        band.resize(static_cast<size_t>(n) * w);
        ParallelFor(0, n, [&](int i) {
            Vec4* to = band.data() + static_cast<size_t>(i) * w;
            for (int x = 0; x < w; ++x) to[x] = pixel(x, rows[static_cast<size_t>(i)]);
        });
        for (const int y : rows) done[static_cast<size_t>(y)] = 1;
        auto waiting = [&](int y) { return y >= 0 && y < h && !done[static_cast<size_t>(y)]; };
        for (int i = 0; i < n; ++i) {
            const int y = rows[static_cast<size_t>(i)];
            Vec4* row = plane.Row(y);
            if (waiting(y - 1) || waiting(y + 1)) {
                kept[static_cast<size_t>(y)] = std::make_unique_for_overwrite<Vec4[]>(static_cast<size_t>(w));
                std::copy(row, row + w, kept[static_cast<size_t>(y)].get());
                plane.rows[static_cast<size_t>(y)] = kept[static_cast<size_t>(y)].get();
            }
            std::copy(band.data() + static_cast<size_t>(i) * w, band.data() + static_cast<size_t>(i + 1) * w, row);
        }
        // Rows kept aside whose neighbours are all done are read no more.
        for (const int y : rows)
            for (const int k : {y - 1, y + 1})
                if (k >= 0 && k < h && kept[static_cast<size_t>(k)] && !waiting(k - 1) && !waiting(k + 1)) {
                    kept[static_cast<size_t>(k)].reset();
                    plane.rows[static_cast<size_t>(k)] = plane.Row(k);
                }
    }
    // The next pass reads the plane as written.
    for (int y = 0; y < h; ++y) {
        kept[static_cast<size_t>(y)].reset();
        plane.rows[static_cast<size_t>(y)] = plane.Row(y);
    }
}

class TRadialBlurFilter : public TFilter {
public:
    TRadialBlurFilter() : TFilter("RadialBlur")
    {
        DeclareFloat("BlurAmount", 0.0f);
        DeclarePoint("Center", {0.0f, 0.0f});
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const int w = input.Width();
        const int h = input.Height();
        const double amount = ValueAsFloat("BlurAmount");
        const TPointF c = ValueAsPoint("Center");
        const double zoom = std::clamp(std::isfinite(amount) ? amount * kZoomPerAmount : 0.0, -kMaxZoom, kMaxZoom);
        if (input.IsEmpty() || zoom == 0.0 || !std::isfinite(c.X) || !std::isfinite(c.Y)) return standin::CopyOf(input);
        // The longest streak, in pixels: from the corner farthest from the centre.
        const double dx = std::max(std::abs(static_cast<double>(c.X)), std::abs(c.X - (w - 1.0)));
        const double dy = std::max(std::abs(static_cast<double>(c.Y)), std::abs(c.Y - (h - 1.0)));
        const double longest = std::abs(zoom) * std::hypot(dx, dy);
        if (longest < 0.5) return standin::CopyOf(input);
        int passes = 1;
        int taps = kTapsPerPass;
        while (passes < kMaxPasses && taps < longest + 1.0) {
            ++passes;
            taps *= kTapsPerPass;
        }
        const double q = std::pow(1.0 - zoom, 1.0 / (taps - 1));

        const bool inPlace = std::abs(c.X) < kInPlaceReach && std::abs(c.Y) < kInPlaceReach &&
                             static_cast<float>(w) < kInPlaceReach && static_cast<float>(h) < kInPlaceReach;
        Plane a(w, h, true);
        Plane b(w, h, passes > 1 && !inPlace);
        auto out = MakeBitmap(w, h);
        ParallelFor(0, h, [&](int y) {
            const TAlphaColor* row = input.ScanLine(y);
            Vec4* to = a.Row(y);
            for (int x = 0; x < w; ++x) to[x] = Premultiplied(row[x]);
        });
        Plane* from = &a;
        Plane* to = &b;
        double stride = 1.0;  // exponent step of this pass: 8^k
        for (int pass = 0; pass < passes; ++pass) {
            float scale[kTapsPerPass];
            for (int j = 0; j < kTapsPerPass; ++j) scale[j] = static_cast<float>(std::pow(q, j * stride));
            const Plane& src = *from;
            // The mean of the samples of pixel (x, y) along its streak.
            auto pixel = [&](int x, int y) {
                const float vy = static_cast<float>(y) - c.Y;
                const float vx = static_cast<float>(x) - c.X;
                Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int j = 0; j < kTapsPerPass; ++j) sum += src.Sample(c.X + vx * scale[j], c.Y + vy * scale[j]);
                return sum * (1.0f / kTapsPerPass);
            };
            if (pass == passes - 1) {  // the last pass writes the result
                ParallelFor(0, h, [&](int y) {
                    TAlphaColor* row = out->ScanLine(y);
                    for (int x = 0; x < w; ++x) row[x] = Straight(pixel(x, y));
                });
            } else if (inPlace) {
                InPlacePass(a, zoom > 0.0, c.Y, pixel);
            } else {
                ParallelFor(0, h, [&](int y) {
                    Vec4* row = to->Row(y);
                    for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
                });
                std::swap(from, to);
            }
            stride *= kTapsPerPass;
        }
        return out;
    }
};

}  // namespace

TFilterPtr MakeRadialBlurFilter() { return std::make_shared<TRadialBlurFilter>(); }

}  // namespace platform
