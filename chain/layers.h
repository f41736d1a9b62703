// The base picture, the three buffers and the layer list of a chain run.
//
// ImageBitmap is the chain's current result while no layer exists and the
// picture under the layers once one does. Route() applies the routing rule
// after every step: the step's result goes into ImageBitmap, or into the last
// layer's bitmap when there are layers. FlattenLayers composites every layer
// over the base picture into the destination, bottom first, over the area
// the two have in common (a layer of another size is never read outside its
// bounds); a blend mode outside 0..36 blends as Normal. The stop request
// FlagEnd is masked during a flatten asked to composite whatever happens.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace chain {

using platform::TBitmap;
using platform::TBitmapPtr;

struct TBitmapLayer {
    TBitmapPtr Bitmap = platform::MakeBitmap();  // the layer owns it
    int32_t MasterAlpha = 0;                     // opacity 0..255
    int32_t BlendMode = 0;                       // a TBlendMode32 value, 0 Normal
};

class TLayers {
public:
    TBitmapPtr ImageBitmap = platform::MakeBitmap();
    TBitmapPtr ImageBuffer1 = platform::MakeBitmap();
    TBitmapPtr ImageBuffer2 = platform::MakeBitmap();
    TBitmapPtr ImageBuffer3 = platform::MakeBitmap();
    std::vector<TBitmapLayer> Layers;
    int32_t LayerSelect = -1;  // index of the last layer, -1 for none

    // Buffer 1..3 (nullptr for another number).
    TBitmapPtr* Buffer(int number);
    // Every buffer emptied (0 x 0).
    void EmptyBuffers();

    // Appends a layer with an empty bitmap, opacity 0, mode Normal.
    TBitmapLayer& AddBitmapLayer();
    void ClearLayers();
    // dest := ImageBitmap with every layer blended over it; then the list is
    // emptied. The base picture's pixels move into dest (ImageBitmap is left
    // empty until the next routing). With maskStop, FlagEnd reads clear during the blends and is
    // restored afterwards, so every layer is composited; a stop requested during
    // the flatten (through its yields) is held back and stands when it returns.
    void FlattenLayers(TBitmap& dest, bool maskStop = true);
    // The routing rule: a copy of the step's result into the base picture or
    // the last layer.
    void Route(const TBitmap& result);
};

}  // namespace chain
