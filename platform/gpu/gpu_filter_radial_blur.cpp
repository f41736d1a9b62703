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
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr double kZoomPerAmount = 0.02;
constexpr double kMaxZoom = 0.95;
constexpr int kTapsPerPass = 8;
constexpr int kMaxPasses = 3;  // 512 samples along the longest streak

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

// A picture of premultiplied float pixels.
struct Plane {
    int w = 0, h = 0;
    std::unique_ptr<Vec4[]> p;  // every pixel written before it is read
    const Vec4& At(int x, int y) const { return p[static_cast<size_t>(y) * w + x]; }
    Vec4 Sample(float x, float y) const
    {
        const standin::TBilinearTaps t = standin::BilinearTaps(w, h, x, y);
        return standin::Bilerp(At(t.x0, t.y0), At(t.x1, t.y0), At(t.x0, t.y1), At(t.x1, t.y1), t.fx, t.fy);
    }
};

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

        Plane a{w, h, std::make_unique_for_overwrite<Vec4[]>(static_cast<size_t>(w) * h)};
        Plane b{w, h, passes > 1 ? std::make_unique_for_overwrite<Vec4[]>(static_cast<size_t>(w) * h) : nullptr};
        auto out = MakeBitmap(w, h);
        ParallelFor(0, h, [&](int y) {
            const TAlphaColor* row = input.ScanLine(y);
            for (int x = 0; x < w; ++x) a.p[static_cast<size_t>(y) * w + x] = Premultiplied(row[x]);
        });
        Plane* from = &a;
        Plane* to = &b;
        double stride = 1.0;  // exponent step of this pass: 8^k
        for (int pass = 0; pass < passes; ++pass) {
            float scale[kTapsPerPass];
            for (int j = 0; j < kTapsPerPass; ++j) scale[j] = static_cast<float>(std::pow(q, j * stride));
            const Plane& src = *from;
            Plane& dst = *to;
            const bool last = pass == passes - 1;  // the last pass writes the result
            ParallelFor(0, h, [&](int y) {
                const float vy = static_cast<float>(y) - c.Y;
                TAlphaColor* row = out->ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    const float vx = static_cast<float>(x) - c.X;
                    Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                    for (int j = 0; j < kTapsPerPass; ++j) sum += src.Sample(c.X + vx * scale[j], c.Y + vy * scale[j]);
                    sum *= 1.0f / kTapsPerPass;
                    if (last)
                        row[x] = Straight(sum);
                    else
                        dst.p[static_cast<size_t>(y) * w + x] = sum;
                }
            });
            std::swap(from, to);
            stride *= kTapsPerPass;
        }
        return out;
    }
};

}  // namespace

TFilterPtr MakeRadialBlurFilter() { return std::make_shared<TRadialBlurFilter>(); }

}  // namespace platform
