// "BoxBlur": a flat (box) blur.
//
// Values: "BlurAmount" (0 to 20 from the steps) sets the radius of the square
// window, kBoxPixelsPerAmount pixels per unit (a fractional radius weights
// the outermost rows and columns by its fraction); 0 or less gives the input
// back. "Input". Colours are weighted by alpha, edges are clamped; the alpha
// is blurred with the colours.
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr double kBoxPixelsPerAmount = 5.0;

class TBoxBlurFilter : public TFilter {
public:
    TBoxBlurFilter() : TFilter("BoxBlur")
    {
        DeclareFloat("BlurAmount", 0.0f);
        DeclareBitmap("Input");
    }

protected:
    TBitmapPtr Render(const TBitmap& input) override
    {
        const double radius = static_cast<double>(ValueAsFloat("BlurAmount")) * kBoxPixelsPerAmount;
        return std::make_shared<TBitmap>(BoxBlurBitmap(input, radius));
    }
};

}  // namespace

TFilterPtr MakeBoxBlurFilter() { return std::make_shared<TBoxBlurFilter>(); }

}  // namespace platform
