// "Toon": a cartoon look, flat colours with dark ink outlines.
//
// Values: "Levels" (3 to 15 from the steps) is the number of tones each of
// red, green and blue keeps (clamped to 2..255): fewer levels, flatter
// colours. "Input". Outlines are drawn where the luminance changes sharply
// (a Sobel gradient above about 25 levels turns darker, up to black ink at
// about 75). The alpha is kept as it is.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TToonFilter : public TFilter {
public:
    TToonFilter() : TFilter("Toon")
    {
        DeclareFloat("Levels", 5.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const int w = input.Width();
        const int h = input.Height();
        const float wanted = ValueAsFloat("Levels");
        const int levels =
            std::isfinite(wanted) ? static_cast<int>(std::clamp(std::nearbyint(wanted), 2.0f, 255.0f)) : 2;
        uint8_t tone[256];
        for (int v = 0; v < 256; ++v) {
            const double step = 255.0 / (levels - 1);
            tone[v] = static_cast<uint8_t>(std::nearbyint(std::nearbyint(v / step) * step));
        }
        const std::vector<float> luma = standin::LumaPlane(input);
        auto at = [&](int x, int y) {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
            return luma[static_cast<size_t>(y) * w + x];
        };
        return standin::PerPixel(input, [&](int x, int y) {
            const float gx = (at(x + 1, y - 1) + 2.0f * at(x + 1, y) + at(x + 1, y + 1)) -
                             (at(x - 1, y - 1) + 2.0f * at(x - 1, y) + at(x - 1, y + 1));
            const float gy = (at(x - 1, y + 1) + 2.0f * at(x, y + 1) + at(x + 1, y + 1)) -
                             (at(x - 1, y - 1) + 2.0f * at(x, y - 1) + at(x + 1, y - 1));
            const float edge = std::sqrt(gx * gx + gy * gy) * 0.25f;  // levels per pixel
            const float ink = 1.0f - std::clamp((edge - 25.0f) / 50.0f, 0.0f, 1.0f);
            const TAlphaColor c = input.ScanLine(y)[x];
            return standin::Pack(static_cast<float>(c >> 24), tone[(c >> 16) & 0xFF] * ink, tone[(c >> 8) & 0xFF] * ink,
                                 tone[c & 0xFF] * ink);
        });
    }
};

}  // namespace

TFilterPtr MakeToonFilter() { return std::make_shared<TToonFilter>(); }

}  // namespace platform
