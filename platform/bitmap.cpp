#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

TBitmap TBitmap::WithPitch(int width, int height, int pitchBytes)
{
    if (width < 0 || height < 0 || pitchBytes % 4 != 0 || pitchBytes < 4 * width)
        throw std::invalid_argument("TBitmap::WithPitch: bad size or pitch");
    TBitmap b;
    b.width_ = width;
    b.height_ = height;
    b.pitch_ = pitchBytes;
    b.bytes_.assign(static_cast<size_t>(pitchBytes) * static_cast<size_t>(height), 0);
    return b;
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    width_ = width;
    height_ = height;
    pitch_ = 4 * width;
    bytes_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0);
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
