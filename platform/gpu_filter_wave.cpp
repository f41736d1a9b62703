// "Wave": the picture seen through gently waving glass.
//
// Values: "WaveSize" (0 to 300 from the steps) is the size of the waves: each
// pixel is moved by up to WaveSize / 10 pixels, sideways by a sine of its row
// and up or down by a sine of its column, with a wavelength of
// 24 + 2 x WaveSize pixels; 0 gives the input back. "Time" shifts the waves
// along (a phase in radians; the wrapper sets 0). "Input". Samples beyond the
// edges read the nearest edge pixel; colours are weighted by alpha.
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/gpu_filters.h"

namespace platform {

namespace {

class TWaveFilter : public TFilter {
public:
    TWaveFilter() : TFilter("Wave")
    {
        DeclareFloat("WaveSize", 0.0f);
        DeclareFloat("Time", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const float size = ValueAsFloat("WaveSize");
        const float time = std::isfinite(ValueAsFloat("Time")) ? ValueAsFloat("Time") : 0.0f;
        if (!std::isfinite(size) || size == 0.0f) return standin::CopyOf(input);
        const float amplitude = size / 10.0f;
        const float k = 2.0f * std::numbers::pi_v<float> / (24.0f + 2.0f * std::abs(size));
        return standin::Remap(input, [&](int x, int y) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            return TPointF{fx + amplitude * std::sin(fy * k + time), fy + amplitude * std::sin(fx * k * 0.83f + time)};
        });
    }
};

}  // namespace

TFilterPtr MakeWaveFilter() { return std::make_shared<TWaveFilter>(); }

}  // namespace platform
