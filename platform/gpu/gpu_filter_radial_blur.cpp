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
//
// The channels go through the passes one at a time, alpha first (an opaque
// picture skips it), so a plane holds one float per pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/blur_simd.h"
#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr double kZoomPerAmount = 0.02;
constexpr double kMaxZoom = 0.95;
constexpr int kTapsPerPass = 8;
constexpr int kMaxPasses = 3;               // 512 samples along the longest streak
constexpr float kInPlaceReach = 262144.0f;  // 2^18: roundings of a row coordinate stay below 1/32
constexpr int kBandRows = 32;               // rows per band of an in-place pass

// One channel of a picture as premultiplied floats (blue, green or red times
// alpha, or alpha itself), read through its row table (an in-place pass
// points a row written back at the values it had before). The channels are
// blurred one after the other: every operation of the mean acts on each
// channel alone, so a plane of one float per pixel gives the same values as
// four channels at once, at a quarter of the memory.
struct Plane {
    int w = 0, h = 0;
    std::unique_ptr<float[]> p;  // every pixel written before it is read
    std::vector<const float*> rows;
    Plane(int width, int height, bool allocate) : w(width), h(height)
    {
        if (!allocate) return;
        p = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(w) * h);
        rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = Row(y);
    }
    float* Row(int y) { return p.get() + static_cast<size_t>(y) * w; }
    float At(int x, int y) const { return rows[static_cast<size_t>(y)][x]; }
    float Sample(float x, float y) const
    {
        const standin::TBilinearTaps t = standin::BilinearTaps(w, h, x, y);
        return standin::Bilerp(At(t.x0, t.y0), At(t.x1, t.y0), At(t.x0, t.y1), At(t.x1, t.y1), t.fx, t.fy);
    }
};

// Channel `channel` of a colour, premultiplied: 0 blue, 1 green, 2 red, 3 alpha.
inline float Premultiplied(TAlphaColor c, int channel)
{
    const float a = static_cast<float>(c >> 24);
    return channel == 3 ? a : static_cast<float>((c >> (8 * channel)) & 0xFF) * a;
}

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
    std::vector<std::unique_ptr<float[]>> kept(static_cast<size_t>(h));  // values before write-back
    std::vector<float> band;
    for (const std::vector<int>& rows : bands) {
        const int n = static_cast<int>(rows.size());
        band.resize(static_cast<size_t>(n) * w);
        ParallelFor(0, n, [&](int i) {
            float* to = band.data() + static_cast<size_t>(i) * w;
            for (int x = 0; x < w; ++x) to[x] = pixel(x, rows[static_cast<size_t>(i)]);
        });
        for (const int y : rows) done[static_cast<size_t>(y)] = 1;
        auto waiting = [&](int y) { return y >= 0 && y < h && !done[static_cast<size_t>(y)]; };
        for (int i = 0; i < n; ++i) {
            const int y = rows[static_cast<size_t>(i)];
            float* row = plane.Row(y);
            if (waiting(y - 1) || waiting(y + 1)) {
                kept[static_cast<size_t>(y)] = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(w));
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
        float scale[kMaxPasses][kTapsPerPass];
        double stride = 1.0;  // exponent step of a pass: 8^k
        for (int pass = 0; pass < passes; ++pass, stride *= kTapsPerPass)
            for (int j = 0; j < kTapsPerPass; ++j) scale[pass][j] = static_cast<float>(std::pow(q, j * stride));

        // An opaque picture keeps alpha 255 along every streak (a mean of
        // equal values is that value), so its alpha needs no plane.
        bool opaque = true;
        for (int y = 0; y < h && opaque; ++y) opaque = blur_simd::Opaque(input.ScanLine(y), static_cast<size_t>(w));
        Plane a(w, h, true);
        Plane b(w, h, passes > 1 && !inPlace);
        auto out = MakeBitmap(w, h);
        // The blurred alpha of each pixel, kept for the colour channels.
        std::unique_ptr<float[]> alpha;
        if (!opaque) alpha = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(w) * h);

        // One channel through every pass; `finish(x, y, value)` takes the
        // mean of the last pass.
        auto blur = [&](int channel, const auto& finish) {
            ParallelFor(0, h, [&](int y) {
                const TAlphaColor* row = input.ScanLine(y);
                float* to = a.Row(y);
                for (int x = 0; x < w; ++x) to[x] = Premultiplied(row[x], channel);
            });
            Plane* from = &a;
            Plane* to = &b;
            for (int pass = 0; pass < passes; ++pass) {
                const float* const sc = scale[pass];
                const Plane& src = *from;
                // The mean of the samples of pixel (x, y) along its streak.
                auto pixel = [&](int x, int y) {
                    const float vy = static_cast<float>(y) - c.Y;
                    const float vx = static_cast<float>(x) - c.X;
                    float sum = 0.0f;
                    for (int j = 0; j < kTapsPerPass; ++j) sum += src.Sample(c.X + vx * sc[j], c.Y + vy * sc[j]);
                    return sum * (1.0f / kTapsPerPass);
                };
                if (pass == passes - 1) {  // the last pass gives the result
                    ParallelFor(0, h, [&](int y) {
                        for (int x = 0; x < w; ++x) finish(x, y, pixel(x, y));
                    });
                } else if (inPlace) {
                    InPlacePass(*from, zoom > 0.0, c.Y, pixel);
                } else {
                    ParallelFor(0, h, [&](int y) {
                        float* row = to->Row(y);
                        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
                    });
                    std::swap(from, to);
                }
            }
        };
        // Alpha first: it sets the pixel's alpha byte, or 0 for the whole
        // pixel, and divides the colours.
        if (opaque) {
            ParallelFor(0, h, [&](int y) {
                TAlphaColor* row = out->ScanLine(y);
                std::fill(row, row + w, 0xFF000000u);
            });
        } else {
            blur(3, [&](int x, int y, float v) {
                alpha[static_cast<size_t>(y) * w + x] = v;
                const uint32_t byte = standin::ToByte(v);
                out->ScanLine(y)[x] = byte == 0 ? 0u : byte << 24;
            });
        }
        for (int channel = 0; channel < 3; ++channel)
            blur(channel, [&](int x, int y, float v) {
                const float av = opaque ? 255.0f : alpha[static_cast<size_t>(y) * w + x];
                if (standin::ToByte(av) == 0) return;
                out->ScanLine(y)[x] |= standin::ToByte(v * (1.0f / av)) << (8 * channel);
            });
        return out;
    }
};

}  // namespace

TFilterPtr MakeRadialBlurFilter() { return std::make_shared<TRadialBlurFilter>(); }

}  // namespace platform
