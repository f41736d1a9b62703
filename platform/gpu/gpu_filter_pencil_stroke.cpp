// "PencilStroke": the picture shaded with diagonal graphite strokes.
//
// Values: "brushSize" (0 to 10 from the steps) is the length of the strokes:
// 4 + 6 x brushSize pixels along the diagonal from the bottom left to the top
// right. "Input". Dark parts of the picture get dense strokes, light parts
// few, and edges are drawn as lines (the sketch of "PaperSketch" with fine
// lines); the strokes are a deterministic texture, the same on every run. The
// alpha is kept as it is.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TPencilStrokeFilter : public TFilter {
public:
    TPencilStrokeFilter() : TFilter("PencilStroke")
    {
        DeclareFloat("brushSize", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const int w = input.Width();
        const float size = ValueAsFloat("brushSize");
        const float length = 4.0f + 6.0f * std::clamp(std::isfinite(size) ? size : 0.0f, 0.0f, 100.0f);
        const std::vector<float> luma = standin::LumaPlane(input);
        const std::vector<float> blurred = standin::BlurredLumaPlane(input, 1.2);
        const float along = 0.70710678f / length;  // noise cells per pixel along the stroke
        return standin::PerPixel(input, [&](int x, int y) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const float line = std::min(1.0f, (luma[i] + 0.5f) / (blurred[i] + 0.5f));
            const float dark = 1.0f - luma[i] / 255.0f;  // how much shading the tone asks for
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            const float u = (fx - fy) * along;        // along the stroke
            const float v = (fx + fy) * 0.70710678f;  // across: one stroke per pixel or so
            const float stroke = standin::ValueNoise(u, v, 21u);
            const float stroke2 = standin::ValueNoise(u + 0.5f, v * 0.5f + 7.0f, 22u);
            // A stroke is drawn where its noise falls below the shading wanted.
            const float t = std::clamp((dark * 1.3f - 0.6f * stroke - 0.4f * stroke2) * 3.0f, 0.0f, 1.0f);
            const float grey = 252.0f * (1.0f - 0.55f * t) * line * line;
            return standin::Pack(static_cast<float>(input.ScanLine(y)[x] >> 24), grey, grey, grey * 1.01f);
        });
    }
};

}  // namespace

TFilterPtr MakePencilStrokeFilter() { return std::make_shared<TPencilStrokeFilter>(); }

}  // namespace platform
