/*
 * Manages a bitmap's pixel memory: sizing, clearing, copying and lending it out as mapped views or
 * QImages. Callers store width_, height_ and pitch_ first, then call Resize, which derives the
 * byte count from pitch_ and height_. Resize gives the bytes no value, so its callers clear or
 * copy over them next, except ForOverwrite, which leaves that to its own caller. Clear and Assign
 * spread large blocks over the workers through ForHugePageRegions.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <sys/mman.h>

#include "platform/thread_pool.h"

namespace platform {

void AdviseHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // From two page sizes up, a block holds at least one whole aligned page wherever it starts.
    if (data == nullptr || bytes < 2 * kHuge) return;
    // The start is rounded up and the end down, so no page shared with neighbouring memory is
    // advised: a block from 3 MB to 8.5 MB gives 4 MB to 8 MB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
}

namespace {

// Room for `size` bytes; a new block is offered huge pages before it is first
// touched. The content is not kept when the block is replaced.
template <class Bytes>
void MakeRoom(Bytes& bytes, size_t size)
{
    if (bytes.capacity() >= size) return;
    Bytes fresh;
    // Only reserved, not resized: the pages must still be untouched when the advice is given.
    fresh.reserve(size);
    AdviseHugePages(fresh.data(), size);
    bytes.swap(fresh);
}

}  // namespace

void ForHugePageRegions(const void* data, size_t bytes, const std::function<void(size_t first, size_t count)>& work)
{
    constexpr size_t kBand = size_t{2} << 20;
    if (bytes < 2 * kBand) {
        if (bytes > 0) work(size_t{0}, bytes);
        return;
    }
    // The first piece ends on the first boundary after the start.
    const size_t head = (kBand - reinterpret_cast<uintptr_t>(data) % kBand) % kBand;
    // For 5 MB starting 0.5 MB past a boundary, head is 1.5 MB, pieces is 1 + 2 = 3 and shift is
    // 0.5 MB, giving 0 to 1.5, 1.5 to 3.5 and 3.5 to 5 MB.
    const size_t pieces = (head > 0 ? 1 : 0) + (bytes - head + kBand - 1) / kBand;
    const size_t shift = head > 0 ? kBand - head : 0;  // piece i starts at i x kBand - shift
    ParallelForIfFree(0, static_cast<int>(pieces), [&](int i) {
        const size_t begin = i == 0 ? 0 : static_cast<size_t>(i) * kBand - shift;
        const size_t end = std::min(bytes, static_cast<size_t>(i + 1) * kBand - shift);
        work(begin, end - begin);
    });
}

void TBitmap::Resize()
{
    const size_t size = static_cast<size_t>(pitch_) * static_cast<size_t>(height_);
    MakeRoom(bytes_, size);
    // Stays within the capacity just ensured, so it cannot reallocate and bypass the huge page
    // advice.
    bytes_.resize(size);
}

TBitmap TBitmap::WithPitch(int width, int height, int pitchBytes)
{
    if (width < 0 || height < 0 || pitchBytes % 4 != 0 || pitchBytes < 4 * width)
        throw std::invalid_argument("TBitmap::WithPitch: bad size or pitch");
    TBitmap b;
    b.width_ = width;
    b.height_ = height;
    b.pitch_ = pitchBytes;
    b.Resize();
    b.Clear(TAlphaColors::Null);
    return b;
}

TBitmap TBitmap::ForOverwrite(int width, int height)
{
    TBitmap b;
    b.width_ = std::max(width, 0);
    b.height_ = std::max(height, 0);
    b.pitch_ = 4 * b.width_;
    b.Resize();
    return b;
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    width_ = width;
    height_ = height;
    pitch_ = 4 * width;
    Resize();
    Clear(TAlphaColors::Null);
}

void TBitmap::Clear(TAlphaColor color)
{
    uint8_t* data = bytes_.data();
    ForHugePageRegions(data, bytes_.size(), [data, color](size_t first, size_t count) {
        if (color == 0) {
            std::memset(data + first, 0, count);
        } else {
            auto* slots = reinterpret_cast<TAlphaColor*>(data + first);
            std::fill(slots, slots + count / 4, color);
        }
    });
}

void TBitmap::Assign(const TBitmap& other)
{
    // The size comes first because Resize reads it; the old pixels may be lost there, which is why
    // operator= skips self-assignment.
    width_ = other.width_;
    height_ = other.height_;
    pitch_ = other.pitch_;
    Resize();
    uint8_t* to = bytes_.data();
    const uint8_t* from = other.bytes_.data();
    ForHugePageRegions(to, bytes_.size(), [to, from](size_t first, size_t count) { std::memcpy(to + first, from + first, count); });
}

bool TBitmap::Map(TBitmapData& data)
{
    // Reset before the check, so a failed call leaves no stale pointer from an earlier mapping.
    data = TBitmapData{};
    if (IsEmpty()) return false;
    data.Data = bytes_.data();
    data.Pitch = pitch_;
    data.Width = width_;
    data.Height = height_;
    data.Source = this;
    return true;
}

void TBitmap::Unmap(TBitmapData& data) { data = TBitmapData{}; }

QImage TBitmap::AsQImage()
{
    if (IsEmpty()) return QImage();
    return QImage(bytes_.data(), width_, height_, pitch_, QImage::Format_ARGB32);
}

QImage TBitmap::AsQImage() const
{
    if (IsEmpty()) return QImage();
    // Here bytes_.data() is const, which selects QImage's read-only constructor: writing to the
    // image detaches a copy and leaves the bitmap unchanged.
    return QImage(bytes_.data(), width_, height_, pitch_, QImage::Format_ARGB32);
}

TBitmap TBitmap::FromQImage(const QImage& image)
{
    TBitmap b;
    if (image.isNull()) return b;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    b.SetSize(argb.width(), argb.height());
    // Copied row by row, so each side follows its own pitch.
    for (int y = 0; y < b.height_; ++y)
        std::memcpy(b.ScanLine(y), argb.constScanLine(y), static_cast<size_t>(b.width_) * 4);
    return b;
}

}  // namespace platform
