// The base picture, the three buffers and the layer list of a chain run.
//
// The base picture is the chain's current result while no layer exists and
// the picture under the layers once one does. Route() applies the routing
// rule after every step: the step's result becomes the base picture, or goes
// into the last layer's bitmap when there are layers. While no layer exists
// the base picture is not copied: it follows the bitmap that holds the
// current result (Follow, FollowMoved) and is made from it only when asked
// for (Base, AddBitmapLayer, ClearBase). The holder must keep those pixels
// unchanged while it is followed. FlattenLayers composites every layer
// over the base picture into the destination, bottom first, over the area
// the two have in common (a layer of another size is never read outside its
// bounds); a blend mode outside 0..36 blends as Normal. The stop request
// FlagEnd is masked during a flatten asked to composite whatever happens.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace chain {

using platform::TBitmap;
using platform::TBitmapPtr;

// The memory a run's layers may take. Each layer keeps a whole picture (the
// base picture's W x H, 4 bytes a pixel) until the run ends. Before a layer
// is added, the N layers with it must fit under the ceiling: what the layers
// hold already plus the room the process has left (LayerMemoryRoom: the
// machine's available memory within the process's address-space and data
// limits, platform/memory_room.h), less a working reserve for the steps
// (kLayerWorkingPictures more pictures and kLayerWorkingBytes), and no more
// than the setting (LayerMemorySetting, bytes; 0 or less, the default: none).
// Otherwise AddBitmapLayer throws TLayerMemoryExceeded with the message the
// run stops with.
extern std::function<int64_t()> LayerMemoryRoom;     // -1: unknown (no ceiling from it)
extern std::function<int64_t()> LayerMemorySetting;  // bytes, 0: none
inline constexpr int64_t kLayerWorkingPictures = 4;
inline constexpr int64_t kLayerWorkingBytes = int64_t{64} << 20;
// The ceiling for the layers' bytes when they hold heldBytes and the next
// layer takes pictureBytes.
int64_t LayerMemoryCeiling(int64_t heldBytes, int64_t pictureBytes);
std::string TooManyLayersMessage(size_t layers, int width, int height);
struct TLayerMemoryExceeded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TBitmapLayer {
    TBitmapPtr Bitmap = platform::MakeBitmap();  // the layer owns it
    int32_t MasterAlpha = 0;                     // opacity 0..255
    int32_t BlendMode = 0;                       // a TBlendMode32 value, 0 Normal
};

class TLayers {
public:
    TBitmapPtr ImageBuffer1 = platform::MakeBitmap();
    TBitmapPtr ImageBuffer2 = platform::MakeBitmap();
    TBitmapPtr ImageBuffer3 = platform::MakeBitmap();
    std::vector<TBitmapLayer> Layers;
    int32_t LayerSelect = -1;  // index of the last layer, -1 for none

    // The base picture, made from the followed holder first.
    TBitmapPtr& Base();
    // The base picture becomes the given bitmap (no copy of the followed one).
    void SetBase(TBitmapPtr bitmap);
    // The base picture filled with colour, at the followed holder's size
    // while one is followed (nothing of its pixels is copied).
    void ClearBase(platform::TAlphaColor colour);
    // The base picture is, from now on, whatever holder designates; the
    // holder (a variable that outlives the layers' use of it) is read only
    // when the base picture is asked for. Any base picture held is released.
    void Follow(const TBitmapPtr& holder);
    // The followed pixels were copied from one holder into another: the base
    // picture follows the new one. Nothing changes when from is not followed.
    void FollowMoved(const TBitmapPtr& from, const TBitmapPtr& to);
    bool Following() const { return followed_ != nullptr; }

    // Buffer 1..3 (nullptr for another number).
    TBitmapPtr* Buffer(int number);
    // Every buffer emptied (0 x 0).
    void EmptyBuffers();

    // Appends a layer with an empty bitmap, opacity 0, mode Normal; throws
    // TLayerMemoryExceeded (nothing added) when it would not fit in memory.
    TBitmapLayer& AddBitmapLayer();
    void ClearLayers();
    // dest := the base picture with every layer blended over it; then the list is
    // emptied. The base picture's pixels move into dest (ImageBitmap is left
    // empty until the next routing). With maskStop, FlagEnd reads clear during the blends and is
    // restored afterwards, so every layer is composited; a stop requested during
    // the flatten (through its yields) is held back and stands when it returns.
    void FlattenLayers(TBitmap& dest, bool maskStop = true);
    // The routing rule: the base picture follows the step's result (held by
    // result), or the last layer shares the result's pixels (the holder's
    // bitmap is not written in place afterwards: every step makes a result
    // of its own, and FlattenLayers takes them out of dest first).
    void Route(const TBitmapPtr& result);

private:
    TBitmapPtr ImageBitmap = platform::MakeBitmap();
    const TBitmapPtr* followed_ = nullptr;  // the holder the base follows, if any
};

}  // namespace chain
