// Gaussian blur through the "GaussianBlur" filter, alpha transfer from a
// grey picture, and alpha merging by a grey alpha mask.
//
// A grey alpha mask is a bitmap whose red, green and blue all hold the alpha
// another bitmap had (AlphaToGrayscale). The alpha routines never yield; each
// runs to its end. Passes over two bitmaps work on the area the two have in
// common.
#pragma once

#include "pixel/pixel_core.h"
#include "platform/gpu/gpu_filters.h"

namespace pixel {

using platform::TBitmapPtr;

// The filter object obtained by the most recent call of a filter wrapper
// (GaussianBlur here, the wrappers of the filter library too).
extern platform::TFilterPtr Filter;

// The variable is made to designate a new, blurred bitmap ("BlurAmount" =
// radius x 0.133333). With blurAlpha false the result gets the input's alpha
// back exactly (TransferAlpha from the input, which is only read); with true
// the alpha is blurred with the colours. The bitmap
// the variable designated before is left as it was. A null variable is left
// null.
void GaussianBlur(TBitmapPtr& bitmap, float radius, bool blurAlpha);

// The destination's alpha becomes the source's alpha, pixel by (x, y) over
// the area the two share, rows in parallel; then the destination is cleaned
// (CleanBitmap). For an unpadded destination this is IntensityToAlpha with
// the grey alpha mask of the source (AlphaToGrayscale) in one pass, without
// the mask.
void TransferAlpha(TBitmap& destination, const TBitmap& source);

// The destination's alpha becomes the grey bitmap's intensity
// ((61 R + 174 G + 21 B) shr 8), by linear pixel index; then the destination
// is cleaned (CleanBitmap).
void IntensityToAlpha(TBitmap& destination, const TBitmap& grey);
// The same, pixel by (x, y).
void IntensityToAlpha2(TBitmap& destination, const TBitmap& grey);

// The target's alpha becomes min(its alpha, the mask's blue). Then FDest and
// the target are cleaned (CleanBitmap). An empty mask limits nothing: the
// same as the all-white grey mask (AlphaToGrayscale) of an opaque picture.
void MergeAlpha(const TBitmap& mask, TBitmap& target);

// Every pixel has alpha 255 (padding slots aside): its grey alpha mask would
// be all white, and an empty one can stand in for it.
bool Opaque(const TBitmap& bitmap);

}  // namespace pixel
