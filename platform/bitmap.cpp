#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <sys/mman.h>

namespace platform {

void AdviseHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (data == nullptr || bytes < 2 * kHuge) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
}

namespace {

// Room for `size` bytes; a new block is offered huge pages before it is first
// touched. The content is not kept when the block is replaced.
void MakeRoom(std::vector<uint8_t>& bytes, size_t size)
{
    if (bytes.capacity() >= size) return;
    std::vector<uint8_t> fresh;
    fresh.reserve(size);
    AdviseHugePages(fresh.data(), size);
    bytes.swap(fresh);
}

}  // namespace

TBitmap TBitmap::WithPitch(int width, int height, int pitchBytes)
{
    if (width < 0 || height < 0 || pitchBytes % 4 != 0 || pitchBytes < 4 * width)
        throw std::invalid_argument("TBitmap::WithPitch: bad size or pitch");
    TBitmap b;
    b.width_ = width;
    b.height_ = height;
    b.pitch_ = pitchBytes;
    const size_t size = static_cast<size_t>(pitchBytes) * static_cast<size_t>(height);
    MakeRoom(b.bytes_, size);
    b.bytes_.assign(size, 0);
    return b;
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    width_ = width;
    height_ = height;
    pitch_ = 4 * width;
    const size_t size = static_cast<size_t>(pitch_) * static_cast<size_t>(height);
    MakeRoom(bytes_, size);
    bytes_.assign(size, 0);
}

void TBitmap::Clear(TAlphaColor color)
{
    auto* slots = reinterpret_cast<TAlphaColor*>(bytes_.data());
    std::fill(slots, slots + bytes_.size() / 4, color);
}

void TBitmap::Assign(const TBitmap& other)
{
    width_ = other.width_;
    height_ = other.height_;
    pitch_ = other.pitch_;
    MakeRoom(bytes_, other.bytes_.size());
    bytes_ = other.bytes_;
}

bool TBitmap::Map(TBitmapData& data)
{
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
    return QImage(bytes_.data(), width_, height_, pitch_, QImage::Format_ARGB32);
}

TBitmap TBitmap::FromQImage(const QImage& image)
{
    TBitmap b;
    if (image.isNull()) return b;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    b.SetSize(argb.width(), argb.height());
    for (int y = 0; y < b.height_; ++y)
        std::memcpy(b.ScanLine(y), argb.constScanLine(y), static_cast<size_t>(b.width_) * 4);
    return b;
}

}  // namespace platform
