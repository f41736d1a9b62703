// "Ripple": rings spreading on water from a centre.
//
// Values: "Amplitude" (0 to 1 from the steps) is the height of the ripples:
// pixels move toward or away from the centre by up to Amplitude x 1 % of the
// picture's larger side; 0 gives the input back. "Frequency" (0 to 100) is
// the number of rings from the centre to the picture's larger side. "Phase"
// (-20 to 20) moves the rings outward, in radians. "AspectRatio" (0 to 2;
// 1 = round rings) stretches the rings sideways: a horizontal distance
// counts AspectRatio times (kept above 0.01). "Center" is the centre in
// pixels. "Input". Samples beyond the edges read the nearest edge pixel;
// colours are weighted by alpha.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TRippleFilter : public TFilter {
public:
    TRippleFilter() : TFilter("Ripple")
    {
        DeclareFloat("Amplitude", 0.0f);
        DeclareFloat("Frequency", 0.0f);
        DeclareFloat("Phase", 0.0f);
        DeclareFloat("AspectRatio", 1.0f);
        DeclarePoint("Center", {0.0f, 0.0f});
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const float amplitude = ValueAsFloat("Amplitude");
        const float frequency = std::isfinite(ValueAsFloat("Frequency")) ? ValueAsFloat("Frequency") : 0.0f;
        const float phase = std::isfinite(ValueAsFloat("Phase")) ? ValueAsFloat("Phase") : 0.0f;
        const float aspectValue = ValueAsFloat("AspectRatio");
        const float aspect = std::isfinite(aspectValue) ? std::clamp(aspectValue, 0.01f, 100.0f) : 1.0f;
        const TPointF c = ValueAsPoint("Center");
        if (input.IsEmpty() || !std::isfinite(amplitude) || amplitude == 0.0f || !std::isfinite(c.X) ||
            !std::isfinite(c.Y))
            return standin::CopyOf(input);
        const float side = static_cast<float>(std::max(input.Width(), input.Height()));
        const float height = amplitude * 0.01f * side;
        const float k = 2.0f * std::numbers::pi_v<float> * frequency / side;
        // The move depends on the distance only: a table over the distance
        // to the farthest corner, a step every kTableStep of a pixel. The
        // rings calm down over the first wavelength, so the centre does not
        // tear.
        constexpr float kTableStep = 0.25f;
        const float w1 = static_cast<float>(input.Width() - 1);
        const float h1 = static_cast<float>(input.Height() - 1);
        const float far = std::hypot(std::max(std::abs(c.X), std::abs(c.X - w1)) * aspect,
                                     std::max(std::abs(c.Y), std::abs(c.Y - h1)));
        const int steps = static_cast<int>(std::min(far / kTableStep, 1.0e7f)) + 2;
        std::vector<float> move(static_cast<size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            const float r = static_cast<float>(i) * kTableStep;
            const float calm = std::min(1.0f, r * k * 0.5f / std::numbers::pi_v<float>);
            move[i] = height * calm * std::sin(r * k - phase);
        }
        return standin::Remap(input, [&](int x, int y) {
            const float vx = (static_cast<float>(x) - c.X) * aspect;
            const float vy = static_cast<float>(y) - c.Y;
            const float r = std::sqrt(vx * vx + vy * vy);
            if (r < 1.0e-3f) return TPointF{static_cast<float>(x), static_cast<float>(y)};
            const float at = std::min(r / kTableStep, static_cast<float>(steps - 1));
            const int i = std::min(static_cast<int>(at), steps - 2);
            const float shift = (move[i] + (move[i + 1] - move[i]) * (at - static_cast<float>(i))) / r;
            return TPointF{static_cast<float>(x) + vx * shift / aspect, static_cast<float>(y) + vy * shift};
        });
    }
};

}  // namespace

TFilterPtr MakeRippleFilter() { return std::make_shared<TRippleFilter>(); }

}  // namespace platform
