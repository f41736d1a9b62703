// "Emboss": the picture pressed into grey metal, lit from the top left.
//
// Values: "Amount" (0 to 10 from the steps) is the depth of the relief: the
// grey is mid-grey plus Amount x kDepth times the difference of luminance
// across the pixel along the light's direction (0 gives flat mid-grey, with
// no relief at all). "Width" (0 to 10) is how far apart the two sides of that
// difference are: 1 + Width / 2 pixels, so a larger width gives broader,
// softer ridges. "Input". The alpha is kept as it is.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr float kDepth = 0.5f;

class TEmbossFilter : public TFilter {
public:
    TEmbossFilter() : TFilter("Emboss")
    {
        DeclareFloat("Amount", 0.0f);
        DeclareFloat("Width", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const int w = input.Width();
        const int h = input.Height();
        const float amount = std::isfinite(ValueAsFloat("Amount")) ? ValueAsFloat("Amount") : 0.0f;
        const float width =
            std::clamp(std::isfinite(ValueAsFloat("Width")) ? ValueAsFloat("Width") : 0.0f, 0.0f, 200.0f);
        const float d = (1.0f + width * 0.5f) * 0.70710678f;  // along the diagonal
        const std::vector<float> luma = standin::LumaPlane(input);
        const float gain = amount * kDepth;
        return standin::PerPixel(input, [&](int x, int y) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            // A slope that rises away from the light faces it.
            const float before = standin::SamplePlane(luma, w, h, fx - d, fy - d);
            const float after = standin::SamplePlane(luma, w, h, fx + d, fy + d);
            const uint32_t g = standin::ToByte(128.0f + gain * (after - before));
            return (input.ScanLine(y)[x] & 0xFF000000u) | (g << 16) | (g << 8) | g;
        });
    }
};

}  // namespace

TFilterPtr MakeEmbossFilter() { return std::make_shared<TEmbossFilter>(); }

}  // namespace platform
