// "BandedSwirl": a swirl whose rings turn alternately one way and the other.
//
// Values: "Bands" (0 to 20 from the steps) is the number of rings between the
// centre and the picture's edge that turn against each other (0: one plain
// swirl, strongest at the centre). "Strength" (-70 to 70) is the turn at the
// centre, Strength x 0.05 radians, fading to nothing at the farthest corner;
// its sign is the direction; 0 gives the input back. "AspectRatio" (0 to 2; 1 = round) stretches the rings
// sideways: a horizontal distance counts AspectRatio times (kept above
// 0.01). "Center" is the swirl's centre in pixels. "Input". Samples beyond
// the edges read the nearest edge pixel; colours are weighted by alpha.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TBandedSwirlFilter : public TFilter {
public:
    TBandedSwirlFilter() : TFilter("BandedSwirl")
    {
        DeclareFloat("Bands", 0.0f);
        DeclareFloat("Strength", 0.0f);
        DeclareFloat("AspectRatio", 1.0f);
        DeclarePoint("Center", {0.0f, 0.0f});
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const float bands = std::isfinite(ValueAsFloat("Bands")) ? std::max(0.0f, ValueAsFloat("Bands")) : 0.0f;
        const float strength = ValueAsFloat("Strength");
        const float aspectValue = ValueAsFloat("AspectRatio");
        const float aspect = std::isfinite(aspectValue) ? std::clamp(aspectValue, 0.01f, 100.0f) : 1.0f;
        const TPointF c = ValueAsPoint("Center");
        if (input.IsEmpty() || !std::isfinite(strength) || strength == 0.0f || !std::isfinite(c.X) ||
            !std::isfinite(c.Y))
            return standin::CopyOf(input);
        // The swirl reaches to the farthest corner.
        const float w1 = static_cast<float>(input.Width() - 1);
        const float h1 = static_cast<float>(input.Height() - 1);
        const float dx = std::max(std::abs(c.X), std::abs(c.X - w1)) * aspect;
        const float dy = std::max(std::abs(c.Y), std::abs(c.Y - h1));
        const float reach = std::max(1.0f, std::hypot(dx, dy));
        const float turn = strength * 0.05f;
        const float pi = std::numbers::pi_v<float>;
        // The turn depends on the distance only: its cosine and sine in a
        // table over the distance, a step every kTableStep of a pixel.
        constexpr float kTableStep = 0.25f;
        const int steps = static_cast<int>(std::min(reach / kTableStep, 1.0e7f)) + 2;
        std::vector<float> cosines(static_cast<size_t>(steps)), sines(static_cast<size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            const float r = std::min(1.0f, static_cast<float>(i) * kTableStep / reach);
            const float fade = (1.0f - r) * (1.0f - r);
            const float angle = turn * fade * std::cos(pi * bands * r);
            cosines[i] = std::cos(angle);
            sines[i] = std::sin(angle);
        }
        return standin::Remap(input, [&](int x, int y) {
            const float vx = (static_cast<float>(x) - c.X) * aspect;
            const float vy = static_cast<float>(y) - c.Y;
            const float at = std::min(std::sqrt(vx * vx + vy * vy) / kTableStep, static_cast<float>(steps - 1));
            const int i = std::min(static_cast<int>(at), steps - 2);
            const float f = at - static_cast<float>(i);
            const float cs = cosines[i] + (cosines[i + 1] - cosines[i]) * f;
            const float sn = sines[i] + (sines[i + 1] - sines[i]) * f;
            return TPointF{c.X + (vx * cs - vy * sn) / aspect, c.Y + vx * sn + vy * cs};
        });
    }
};

}  // namespace

TFilterPtr MakeBandedSwirlFilter() { return std::make_shared<TBandedSwirlFilter>(); }

}  // namespace platform
