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
#include <vector>

#include "platform/gpu/gpu_filters.h"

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
        // The sideways shift depends on the row only, the vertical one on
        // the column only: one table each.
        std::vector<float> sideways(static_cast<size_t>(input.Height()));
        std::vector<float> vertical(static_cast<size_t>(input.Width()));
        for (size_t y = 0; y < sideways.size(); ++y)
            sideways[y] = amplitude * std::sin(static_cast<float>(y) * k + time);
        for (size_t x = 0; x < vertical.size(); ++x)
            vertical[x] = amplitude * std::sin(static_cast<float>(x) * k * 0.83f + time);
        return standin::Remap(input, [&](int x, int y) {
            return TPointF{static_cast<float>(x) + sideways[y], static_cast<float>(y) + vertical[x]};
        });
    }
};

}  // namespace

TFilterPtr MakeWaveFilter() { return std::make_shared<TWaveFilter>(); }

}  // namespace platform
