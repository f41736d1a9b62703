#include "chain/layers.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "pixel/grey_keying.h"
#include "pixel/services.h"
#include "platform/memory_room.h"

namespace chain {

std::function<int64_t()> LayerMemoryRoom = [] { return platform::MemoryRoom(); };
std::function<int64_t()> LayerMemorySetting = [] { return int64_t{0}; };

int64_t LayerMemoryCeiling(int64_t heldBytes, int64_t pictureBytes)
{
    int64_t ceiling = std::numeric_limits<int64_t>::max();
    const int64_t room = LayerMemoryRoom ? LayerMemoryRoom() : -1;
    if (room >= 0) ceiling = heldBytes + room - kLayerWorkingPictures * pictureBytes - kLayerWorkingBytes;
    const int64_t setting = LayerMemorySetting ? LayerMemorySetting() : 0;
    if (setting > 0) ceiling = std::min(ceiling, setting);
    return ceiling;
}

std::string TooManyLayersMessage(size_t layers, int width, int height)
{
    return "This preset keeps more picture layers (" + std::to_string(layers) + ") than fit in memory for a " +
           std::to_string(width) + " x " + std::to_string(height) + " picture";
}

namespace {

int64_t PictureBytes(const TBitmapPtr& bitmap)
{
    return bitmap ? int64_t{bitmap->Width()} * bitmap->Height() * 4 : 0;
}

}  // namespace

TBitmapPtr& TLayers::Base()
{
    if (followed_) {
        // The holder's pixels are shared, not copied: the holder is given
        // other pixels rather than written (a step makes a result of its
        // own), and the layers copy a shared base before writing it.
        const TBitmapPtr& holder = *followed_;
        followed_ = nullptr;
        ImageBitmap = holder ? holder : platform::MakeBitmap();
    }
    return ImageBitmap;
}

void TLayers::SetBase(TBitmapPtr bitmap)
{
    followed_ = nullptr;
    ImageBitmap = bitmap ? std::move(bitmap) : platform::MakeBitmap();
}

void TLayers::ClearBase(platform::TAlphaColor colour)
{
    if (followed_) {
        const TBitmapPtr& holder = *followed_;
        followed_ = nullptr;
        ImageBitmap = holder ? platform::MakeBitmap(holder->Width(), holder->Height()) : platform::MakeBitmap();
    } else if (ImageBitmap && ImageBitmap.use_count() > 1) {
        ImageBitmap = platform::MakeBitmap(ImageBitmap->Width(), ImageBitmap->Height());  // shared: not written
    }
    if (ImageBitmap) ImageBitmap->Clear(colour);
}

void TLayers::Follow(const TBitmapPtr& holder)
{
    followed_ = &holder;
    ImageBitmap = platform::MakeBitmap();
}

void TLayers::FollowMoved(const TBitmapPtr& from, const TBitmapPtr& to)
{
    if (followed_ == &from) followed_ = &to;
}

TBitmapPtr* TLayers::Buffer(int number)
{
    switch (number) {
        case 1:
            return &ImageBuffer1;
        case 2:
            return &ImageBuffer2;
        case 3:
            return &ImageBuffer3;
        default:
            return nullptr;
    }
}

void TLayers::EmptyBuffers()
{
    for (int n = 1; n <= 3; ++n) *Buffer(n) = platform::MakeBitmap();
}

TBitmapLayer& TLayers::AddBitmapLayer()
{
    const TBitmapPtr& base = Base();  // the picture under the first layer is kept from here on
    if (const int64_t picture = PictureBytes(base); picture > 0) {
        int64_t held = 0;
        for (const TBitmapLayer& layer : Layers) held += PictureBytes(layer.Bitmap);
        if (held + picture > LayerMemoryCeiling(held, picture))
            throw TLayerMemoryExceeded(TooManyLayersMessage(Layers.size() + 1, base->Width(), base->Height()));
    }
    Layers.emplace_back();
    LayerSelect = static_cast<int32_t>(Layers.size()) - 1;
    return Layers.back();
}

void TLayers::ClearLayers()
{
    Layers.clear();
    LayerSelect = -1;
}

void TLayers::FlattenLayers(TBitmap& dest, bool maskStop)
{
    // A layer sharing dest's pixels (the last routed result) keeps them in a
    // bitmap of its own before dest receives the base picture.
    TBitmapPtr routed;
    for (TBitmapLayer& layer : Layers)
        if (layer.Bitmap.get() == &dest) {
            if (!routed)  // moved out, or copied when dest is also the base picture
                routed = ImageBitmap.get() == &dest && !followed_ ? std::make_shared<TBitmap>(dest)
                                                                  : std::make_shared<TBitmap>(std::move(dest));
            layer.Bitmap = routed;
        }
    // The base picture itself becomes the result (no copy); it is left empty.
    if (followed_) {
        const TBitmapPtr& holder = *followed_;
        followed_ = nullptr;
        if (holder && holder.get() != &dest) dest = *holder;
    } else if (&dest != ImageBitmap.get()) {
        if (ImageBitmap.use_count() > 1) {
            dest = *ImageBitmap;  // a shared base keeps its pixels
        } else {
            dest = std::move(*ImageBitmap);
            *ImageBitmap = TBitmap();
        }
        ImageBitmap = platform::MakeBitmap();
    } else {
        ImageBitmap = platform::MakeBitmap();  // dest holds the base's pixels
    }
    // With maskStop, a stop requested before or during the flatten (through
    // the yields of the blends) is held back until every layer is composited.
    const uint8_t savedStop = pixel::FlagEnd;
    uint8_t requested = 0;
    std::function<void()> hook = pixel::ApplicationProcessMessages;
    if (maskStop) {
        pixel::FlagEnd = 0;
        pixel::ApplicationProcessMessages = [&hook, &requested] {
            if (hook) hook();
            if (pixel::FlagEnd) requested = 1;
            pixel::FlagEnd = 0;
        };
    }
    const auto restore = [&] {
        if (!maskStop) return;
        pixel::ApplicationProcessMessages = hook;
        pixel::FlagEnd = savedStop | requested;
    };
    try {
        for (const TBitmapLayer& layer : Layers) {
            if (!layer.Bitmap || layer.Bitmap->IsEmpty() || dest.IsEmpty()) continue;
            const int32_t mode = layer.BlendMode >= 0 && layer.BlendMode <= 36 ? layer.BlendMode : 0;
            // ImageBlend works over the area both bitmaps have.
            const int32_t opacity = layer.MasterAlpha < 0 ? 0 : layer.MasterAlpha > 255 ? 255 : layer.MasterAlpha;
            pixel::ImageBlend(dest, *layer.Bitmap, false, mode, opacity);
        }
    } catch (...) {
        restore();
        ClearLayers();
        throw;
    }
    restore();
    ClearLayers();
}

void TLayers::Route(const TBitmapPtr& result)
{
    if (Layers.empty()) {
        Follow(result);
    } else if (result) {
        // The last layer shares the result's pixels: a step makes its own
        // result (CopySourceToDest copies a shared FDest), so they stay as
        // routed until the next routing.
        Layers.back().Bitmap = result;
    }
}

}  // namespace chain
