// "PaperSketch": a soft pencil drawing of the picture on grained paper.
//
// Values: "brushSize" (0 to 10 from the steps) is the breadth of the drawn
// lines: the luminance is divided by its own blur of standard deviation
// 0.7 + 0.6 x brushSize pixels (a colour dodge of the inverted blur), which
// keeps flat areas white and draws every edge as a line about that broad.
// "Input". The drawing is laid on warm paper with a fine, deterministic
// grain; the alpha is kept as it is.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr float kPaperR = 250.0f, kPaperG = 246.0f, kPaperB = 236.0f;

class TPaperSketchFilter : public TFilter {
public:
    TPaperSketchFilter() : TFilter("PaperSketch")
    {
        DeclareFloat("brushSize", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const int w = input.Width();
        const float size = ValueAsFloat("brushSize");
        const double sigma = 0.7 + 0.6 * std::clamp(std::isfinite(size) ? static_cast<double>(size) : 0.0, 0.0, 100.0);
        const std::vector<float> blurred = standin::BlurredLumaPlane(input, sigma);
        return standin::PerPixel(input, [&](int x, int y) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // Dodge: equal luminance gives white, a pixel darker than its
            // surroundings gives a line.
            const float luma = standin::Luma(input.ScanLine(y)[x]);
            float v = std::min(1.0f, (luma + 0.5f) / (blurred[i] + 0.5f));
            v = v * v * v;  // firmer lines
            // Paper grain: two scales of value noise, a few levels deep.
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            const float grain = 0.55f * standin::ValueNoise(fx * 0.7f, fy * 0.7f, 11u) +
                                0.45f * standin::ValueNoise(fx * 0.11f, fy * 0.23f, 12u);
            const float paper = 1.0f - 0.07f * grain;
            const float k = v * paper;
            return standin::Pack(static_cast<float>(input.ScanLine(y)[x] >> 24), kPaperR * k, kPaperG * k, kPaperB * k);
        });
    }
};

}  // namespace

TFilterPtr MakePaperSketchFilter() { return std::make_shared<TPaperSketchFilter>(); }

}  // namespace platform
