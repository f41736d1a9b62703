// "Invert": red, green and blue become 255 minus themselves, alpha is kept.
#include "platform/gpu/gpu_filters.h"

namespace platform {

namespace {

constexpr std::string_view kInput = "Input";

}  // namespace

TInvertFilter::TInvertFilter() : TFilter("Invert") { DeclareBitmap(std::string(kInput)); }

TBitmapPtr TInvertFilter::Render(const TBitmap& input)
{
    auto out = MakeBitmap(input.Width(), input.Height());
    const int w = input.Width();
    ParallelFor(0, input.Height(), [&](int y) {
        const TAlphaColor* src = input.ScanLine(y);
        TAlphaColor* dst = out->ScanLine(y);
        for (int x = 0; x < w; ++x) dst[x] = src[x] ^ 0x00FFFFFFu;
    });
    return out;
}

}  // namespace platform
