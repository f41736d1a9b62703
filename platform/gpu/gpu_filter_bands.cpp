// "Bands": soft horizontal bands of light and shade across the picture, as on
// an old screen.
//
// Values: "BandDensity" (0 to 150 from the steps) is the number of light and
// dark band pairs from the top to the bottom of the picture. "BandIntensity"
// (0 to 1) is their depth: a band brightens or darkens the colours by up to
// 60 % of that. Either at 0 gives the input back. "Input". The alpha is kept.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

class TBandsFilter : public TFilter {
public:
    TBandsFilter() : TFilter("Bands")
    {
        DeclareFloat("BandDensity", 0.0f);
        DeclareFloat("BandIntensity", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const float density = ValueAsFloat("BandDensity");
        const float intensity = ValueAsFloat("BandIntensity");
        if (input.IsEmpty() || !std::isfinite(density) || !std::isfinite(intensity) || density == 0.0f ||
            intensity == 0.0f)
            return standin::CopyOf(input);
        const int h = input.Height();
        // One gain per row, and per row a table of the 256 levels.
        std::vector<float> gain(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            gain[y] = 1.0f + 0.6f * intensity *
                                 std::sin(2.0f * std::numbers::pi_v<float> * density * (static_cast<float>(y) + 0.5f) /
                                          static_cast<float>(h));
        return standin::PerPixel(input, [&](int x, int y) {
            const TAlphaColor c = input.ScanLine(y)[x];
            const float g = gain[y];
            return standin::Pack(static_cast<float>(c >> 24), static_cast<float>((c >> 16) & 0xFF) * g,
                                 static_cast<float>((c >> 8) & 0xFF) * g, static_cast<float>(c & 0xFF) * g);
        });
    }
};

}  // namespace

TFilterPtr MakeBandsFilter() { return std::make_shared<TBandsFilter>(); }

}  // namespace platform
