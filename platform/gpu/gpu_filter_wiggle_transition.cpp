// "WiggleTransition": the picture wiggles like a flag in the wind while the
// target picture wipes in behind a wavy edge.
//
// Values: "Progress" (0 to 100) runs the transition: 0 gives "Input" as it
// is, 100 gives "Target"; between, both wiggle, most at 50 (rows sway
// sideways and columns up and down by up to 4 % of the picture's larger
// side), and the target comes in from the left behind a soft, wavy edge
// (clamped to 0..100). "RandomSeed" (0 to 1 from the steps) chooses the
// wiggles and the edge's waves: the same seed gives the same picture.
// "Input"; "Target" (any size; it is stretched to the input's size when
// sampled, and never changed; without a target, the input wiggles into
// itself). Colours are weighted by alpha.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TWiggleTransitionFilter : public standin::TTransitionFilter {
public:
    TWiggleTransitionFilter() : TTransitionFilter("WiggleTransition") {}

protected:
    TBitmapPtr RenderBetween(const TBitmap& input, const TBitmap& target, float p, uint32_t seed) override
    {
        const int w = input.Width();
        const int h = input.Height();
        const float side = static_cast<float>(std::max(w, h));
        const float sway = 0.04f * side * std::sin(std::numbers::pi_v<float> * p);
        const float period = side / 6.0f;  // wiggles: about six across the picture

        // Per row: its sideways sway and where the wipe's edge crosses it;
        // per column: its sway up or down.
        std::vector<float> rowShift(static_cast<size_t>(h)), edge(static_cast<size_t>(h));
        std::vector<float> columnShift(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            const float v = static_cast<float>(y) / period;
            rowShift[y] = sway * (2.0f * standin::ValueNoise(v, 0.5f, seed ^ 0x1Du) - 1.0f);
            const float wave = 2.0f * standin::ValueNoise(v * 1.7f, 3.5f, seed ^ 0x2Eu) - 1.0f;
            // The edge travels from beyond the left side to beyond the right.
            edge[y] = (p * 1.3f - 0.15f + 0.1f * wave) * static_cast<float>(w);
        }
        for (int x = 0; x < w; ++x)
            columnShift[x] =
                0.5f * sway * (2.0f * standin::ValueNoise(static_cast<float>(x) / period, 1.5f, seed ^ 0x3Fu) - 1.0f);
        const float softness = 0.05f * static_cast<float>(w) + 1.0f;

        auto out = MakeBitmap(w, h);
        ParallelFor(0, h, [&](int y) {
            TAlphaColor* row = out->ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const float sx = static_cast<float>(x) + rowShift[y];
                const float sy = static_cast<float>(y) + columnShift[x];
                const float t = std::clamp((edge[y] - static_cast<float>(x)) / softness + 0.5f, 0.0f, 1.0f);
                const float mix = t * t * (3.0f - 2.0f * t);
                standin::TPremul colour;
                if (mix <= 0.0f)
                    colour = standin::Sample(input, sx, sy);
                else if (mix >= 1.0f)
                    colour = standin::SampleFitted(target, w, h, sx, sy);
                else
                    colour =
                        standin::Mix(standin::Sample(input, sx, sy), standin::SampleFitted(target, w, h, sx, sy), mix);
                row[x] = standin::Straight(colour);
            }
        });
        return out;
    }
};

}  // namespace

TFilterPtr MakeWiggleTransitionFilter() { return std::make_shared<TWiggleTransitionFilter>(); }

}  // namespace platform
