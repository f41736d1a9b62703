// "GaussianBlur": a Gaussian blur of BlurAmount / kBlurAmountPerPixel pixels
// radius (GaussianBlurBitmap, standard deviation a third of the radius).
#include <memory>

#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr std::string_view kInput = "Input";

}  // namespace

TGaussianBlurFilter::TGaussianBlurFilter() : TFilter("GaussianBlur")
{
    DeclareFloat("BlurAmount", 0.0f);
    DeclareBitmap(std::string(kInput));
}

TBitmapPtr TGaussianBlurFilter::Render(const TBitmap& input)
{
    // radius = BlurAmount / kBlurAmountPerPixel; standard deviation = radius / 3.
    const double radius = static_cast<double>(ValueAsFloat("BlurAmount")) / kBlurAmountPerPixel;
    return std::make_shared<TBitmap>(GaussianBlurBitmap(input, radius / 3.0));
}

}  // namespace platform
