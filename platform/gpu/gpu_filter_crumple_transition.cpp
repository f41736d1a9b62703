// "CrumpleTransition": the picture is crumpled like a sheet of paper and
// smoothed out again as the target picture.
//
// Values: "Progress" (0 to 100) runs the transition: 0 gives "Input" as it
// is, 100 gives "Target"; between, both are crumpled by the same folds, most
// at 50, and the target fades in from about 30 to 70 (clamped to 0..100).
// "RandomSeed" (0 to 1 from the steps) chooses the folds: the same seed gives
// the same folds. "Input"; "Target" (any size; it is stretched to the input's
// size when sampled, and never changed; without a target, the input crumples
// into itself). The folds are shaded as if lit from the top left; colours
// are weighted by alpha.
//
// The fold field (displacement and shading) is computed on a grid of
// kGridStep pixels and interpolated, so its cost hardly shows.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

using standin::TPremul;

constexpr int kGridStep = 4;
constexpr int kOctaves = 4;

struct Fold {
    float dx = 0.0f, dy = 0.0f, shade = 0.0f;
};

// Ridged noise: sharp creases where the value noise crosses its middle.
float Creases(float x, float y, uint32_t seed)
{
    float sum = 0.0f, weight = 0.5f, scale = 1.0f;
    for (int o = 0; o < kOctaves; ++o) {
        sum += weight * (1.0f - std::abs(2.0f * standin::ValueNoise(x * scale, y * scale, seed + 97u * o) - 1.0f));
        weight *= 0.5f;
        scale *= 2.1f;
    }
    return sum;
}

class TCrumpleTransitionFilter : public standin::TTransitionFilter {
public:
    TCrumpleTransitionFilter() : TTransitionFilter("CrumpleTransition") {}

protected:
    TBitmapPtr RenderBetween(const TBitmap& input, const TBitmap& target, float p, uint32_t seed) override
    {
        const int w = input.Width();
        const int h = input.Height();
        const float crumple = std::sin(std::numbers::pi_v<float> * p);
        const float side = static_cast<float>(std::max(w, h));
        const float cell = side / 5.0f;  // largest folds: about five across the picture
        const float reach = 0.035f * side * crumple;
        const float t = std::clamp((p - 0.3f) / 0.4f, 0.0f, 1.0f);
        const float mix = t * t * (3.0f - 2.0f * t);

        // The crumpled sheet's height on the grid (ridged noise: sharp
        // creases), then per grid point the slope: the folds push the
        // picture downhill and are lit from the top left.
        const int gw = w / kGridStep + 2;
        const int gh = h / kGridStep + 2;
        std::vector<float> height(static_cast<size_t>(gw + 2) * (gh + 2));
        ParallelFor(0, gh + 2, [&](int gy) {
            for (int gx = 0; gx < gw + 2; ++gx) {
                const float u = static_cast<float>((gx - 1) * kGridStep) / cell;
                const float v = static_cast<float>((gy - 1) * kGridStep) / cell;
                height[static_cast<size_t>(gy) * (gw + 2) + gx] = Creases(u, v, seed);
            }
        });
        std::vector<Fold> grid(static_cast<size_t>(gw) * gh);
        ParallelFor(0, gh, [&](int gy) {
            for (int gx = 0; gx < gw; ++gx) {
                auto at = [&](int dx, int dy) {
                    return height[static_cast<size_t>(gy + 1 + dy) * (gw + 2) + gx + 1 + dx];
                };
                // The slope per noise cell, whatever the picture's size.
                const float perCell = 0.5f * cell / kGridStep;
                const float sx = (at(1, 0) - at(-1, 0)) * perCell;
                const float sy = (at(0, 1) - at(0, -1)) * perCell;
                Fold& f = grid[static_cast<size_t>(gy) * gw + gx];
                f.dx = std::clamp(-reach * sx * 0.3f, -reach, reach);
                f.dy = std::clamp(-reach * sy * 0.3f, -reach, reach);
                f.shade = std::clamp(-(sx + sy) * 0.25f, -1.0f, 1.0f);
            }
        });

        auto out = MakeBitmap(w, h);
        ParallelFor(0, h, [&](int y) {
            TAlphaColor* row = out->ScanLine(y);
            const int gy = y / kGridStep;
            const float fy = static_cast<float>(y - gy * kGridStep) / kGridStep;
            for (int x = 0; x < w; ++x) {
                const int gx = x / kGridStep;
                const float fx = static_cast<float>(x - gx * kGridStep) / kGridStep;
                const Fold& a = grid[static_cast<size_t>(gy) * gw + gx];
                const Fold& b = grid[static_cast<size_t>(gy) * gw + gx + 1];
                const Fold& c = grid[static_cast<size_t>(gy + 1) * gw + gx];
                const Fold& d = grid[static_cast<size_t>(gy + 1) * gw + gx + 1];
                auto lerp2 = [&](float Fold::*m) {
                    const float top = a.*m + (b.*m - a.*m) * fx;
                    const float bottom = c.*m + (d.*m - c.*m) * fx;
                    return top + (bottom - top) * fy;
                };
                const float sx = static_cast<float>(x) + lerp2(&Fold::dx);
                const float sy = static_cast<float>(y) + lerp2(&Fold::dy);
                TPremul colour =
                    standin::Mix(standin::Sample(input, sx, sy), standin::SampleFitted(target, w, h, sx, sy), mix);
                const float light = 1.0f + 0.6f * crumple * lerp2(&Fold::shade);
                colour.R *= light;
                colour.G *= light;
                colour.B *= light;
                row[x] = standin::Straight(colour);
            }
        });
        return out;
    }
};

}  // namespace

TFilterPtr MakeCrumpleTransitionFilter() { return std::make_shared<TCrumpleTransitionFilter>(); }

}  // namespace platform
