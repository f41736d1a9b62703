// The framework bitmap: rows of 32-bit TAlphaColor slots (0xAARRGGBB, straight
// alpha). The default pitch is exactly 4 x width; a bitmap can be made with
// padded rows, which is what Fix/FixMap/CleanBitmap exist for.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

using TAlphaColor = uint32_t;

namespace TAlphaColors {
inline constexpr TAlphaColor Null = 0x00000000;
inline constexpr TAlphaColor Black = 0xFF000000;
inline constexpr TAlphaColor White = 0xFFFFFFFF;
}  // namespace TAlphaColors

// The only pixel format: 32-bit ARGB in native byte order, as QImage::Format_ARGB32.
inline TAlphaColor PixelToAlphaColor(const void* pixel) { return *static_cast<const TAlphaColor*>(pixel); }
inline void AlphaColorToPixel(TAlphaColor color, void* pixel) { *static_cast<TAlphaColor*>(pixel) = color; }

class TBitmap;

// A mapped view of a bitmap's pixels (read-write). Empty until Map succeeds.
struct TBitmapData {
    uint8_t* Data = nullptr;  // first byte of row 0
    int Pitch = 0;            // bytes from one row to the next (>= 4 x Width)
    int Width = 0;
    int Height = 0;
    TBitmap* Source = nullptr;

    bool IsMapped() const { return Data != nullptr; }
    TAlphaColor* GetScanline(int y) const
    {
        return reinterpret_cast<TAlphaColor*>(Data + static_cast<std::ptrdiff_t>(y) * Pitch);
    }
    TAlphaColor GetPixel(int x, int y) const { return GetScanline(y)[x]; }
    void SetPixel(int x, int y, TAlphaColor c) const { GetScanline(y)[x] = c; }
    // Slot index (linear, in 32-bit units from Data), as the linear-index passes address pixels.
    TAlphaColor* Slots() const { return reinterpret_cast<TAlphaColor*>(Data); }
};

// Offers huge pages to the whole 2 MB pages inside a large block not yet
// touched (a hint to the system; nothing changes in the data): passes that
// jump between rows of a large picture then miss the address cache less.
void AdviseHugePages(const void* data, size_t bytes);

// Byte work on a large block over the workers: work(first, count) for pieces
// of the `bytes` bytes from `data`, cut on 2 MB address boundaries (one huge
// page each), so the fresh pages of a new block are first touched, and
// cleared by the system, on every worker at once rather than on one. Runs on
// this thread below two pieces, and while another thread holds the workers
// (any thread may copy a bitmap).
void ForHugePageRegions(const void* data, size_t bytes, const std::function<void(size_t first, size_t count)>& work);

// An allocator that leaves bytes uninitialised when a vector grows without a
// value (resize): a bitmap about to be written whole need not be cleared
// first. Bytes given a value are set as usual.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height) { SetSize(width, height); }
    // A bitmap of the default pitch whose pixels are left as they come, not
    // cleared: for a result every pixel of which is written next.
    static TBitmap ForOverwrite(int width, int height);
    // A bitmap whose rows are `pitchBytes` long (a multiple of 4, at least 4 x width).
    static TBitmap WithPitch(int width, int height, int pitchBytes);

    TBitmap(const TBitmap& other) { Assign(other); }
    TBitmap& operator=(const TBitmap& other)
    {
        if (this != &other) Assign(other);
        return *this;
    }
    // A bitmap moved from is empty (0 x 0), never a size without pixels.
    TBitmap(TBitmap&& other) noexcept { *this = std::move(other); }
    TBitmap& operator=(TBitmap&& other) noexcept
    {
        if (this != &other) {
            bytes_ = std::move(other.bytes_);
            width_ = std::exchange(other.width_, 0);
            height_ = std::exchange(other.height_, 0);
            pitch_ = std::exchange(other.pitch_, 0);
            other.bytes_.clear();
        }
        return *this;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }
    bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }

    // New size with the default pitch; the content becomes transparent black.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Fills every pixel (padding slots too) with one colour.
    void Clear(TAlphaColor color);
    // Becomes a copy of `other`: size, pitch and pixels; the room it has is
    // reused when large enough.
    void Assign(const TBitmap& other);
    // Clearing, copying and the clearing of SetSize go over the workers
    // (ParallelForIfFree) for bitmaps of a few megabytes and more: the same
    // bytes, with the fresh memory of a new bitmap first touched on every
    // worker.

    // Maps the pixels for reading and writing. Fails (returns false, leaves
    // `data` empty) on an empty bitmap, as the framework does.
    bool Map(TBitmapData& data);
    void Unmap(TBitmapData& data);

    TAlphaColor Pixel(int x, int y) const { return ScanLine(y)[x]; }
    void SetPixel(int x, int y, TAlphaColor c) { ScanLine(y)[x] = c; }
    TAlphaColor* ScanLine(int y)
    {
        return reinterpret_cast<TAlphaColor*>(bytes_.data() + static_cast<std::ptrdiff_t>(y) * pitch_);
    }
    const TAlphaColor* ScanLine(int y) const
    {
        return reinterpret_cast<const TAlphaColor*>(bytes_.data() + static_cast<std::ptrdiff_t>(y) * pitch_);
    }
    uint8_t* Bits() { return bytes_.data(); }
    const uint8_t* Bits() const { return bytes_.data(); }

    // A QImage (Format_ARGB32) over this bitmap's own pixels, without a copy;
    // valid while the bitmap keeps its size.
    QImage AsQImage();
    QImage AsQImage() const;
    // A bitmap holding a copy of `image`, converted to ARGB32.
    static TBitmap FromQImage(const QImage& image);

private:
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    using TBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;
    // Room for the rows of the current size (reused when large enough);
    // their content is left as it was.
    void Resize();
    TBytes bytes_;
};

// Shared ownership for bitmaps that change hands (results of the GPU-filter
// stand-ins, the engine's working bitmaps): never leaked, freed when no one holds them.
using TBitmapPtr = std::shared_ptr<TBitmap>;
inline TBitmapPtr MakeBitmap(int width = 0, int height = 0) { return std::make_shared<TBitmap>(width, height); }

}  // namespace platform
