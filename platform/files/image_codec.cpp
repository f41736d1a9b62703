#include "platform/files/image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "platform/files/safe_file_writer.h"

namespace platform {

namespace {

bool Fail(std::string* error, const std::string& reason)
{
    if (error) *error = reason;
    return false;
}

bool WithinLimits(int width, int height, const TDecodeLimits& limits)
{
    if (width <= 0 || height <= 0) return false;
    if (width > limits.MaxSide || height > limits.MaxSide) return false;
    return static_cast<int64_t>(width) * height <= limits.MaxPixels;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

bool StartsWith(std::span<const uint8_t> bytes, std::string_view magic, size_t at = 0)
{
    if (bytes.size() < at + magic.size()) return false;
    return std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The offered format the first bytes announce; empty when none does.
std::string SniffFormat(std::span<const uint8_t> bytes)
{
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return "png";
    if (StartsWith(bytes, "\xFF\xD8\xFF")) return "jpeg";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "gif";
    if (StartsWith(bytes, "BM")) return "bmp";
    if (StartsWith(bytes, std::string_view("II*\0", 4)) || StartsWith(bytes, std::string_view("MM\0*", 4)))
        return "tiff";
    if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WEBP", 8)) return "webp";
    return {};
}

// Bytes a pixel of the codec's own picture takes; 8 when it declares no format.
int64_t CodecBytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid) return 8;
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    return bits > 0 ? (bits + 7) / 8 : 8;
}

// Copies a decoded picture into a bitmap, converting bands of rows, so that
// no third full copy of the pixels is made.
void CopyIntoBitmap(const QImage& image, TBitmap& bitmap)
{
    const int w = image.width();
    const int h = image.height();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    if (image.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), rowBytes);
        return;
    }
    constexpr int kBand = 64;
    for (int y0 = 0; y0 < h; y0 += kBand) {
        const int n = std::min(kBand, h - y0);
        // A view of the band's rows, without a copy.
        QImage band(image.constScanLine(y0), w, n, image.bytesPerLine(), image.format());
        if (!image.colorTable().isEmpty()) band.setColorTable(image.colorTable());
        const QImage argb = band.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull()) throw std::bad_alloc();
        for (int y = 0; y < n; ++y) std::memcpy(bitmap.ScanLine(y0 + y), argb.constScanLine(y), rowBytes);
    }
}

}  // namespace

const std::vector<std::string>& OfferedImageFormats()
{
    static const std::vector<std::string> formats = {"png", "jpeg", "gif", "bmp", "tiff", "webp"};
    return formats;
}

bool DecodeImage(std::span<const uint8_t> bytes, TBitmap& bitmap, std::string* error, const TDecodeLimits& limits)
{
    if (bytes.empty()) return Fail(error, "no picture data");
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(error, "picture data too large");
    const std::string format = SniffFormat(bytes);
    if (format.empty()) return Fail(error, "not a picture in a format the program reads");
    try {
        QByteArray data =
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly)) return Fail(error, "cannot read picture data");
        // Only the codec of the recognised format: no other installed codec
        // is asked, whatever the bytes look like.
        QImageReader reader(&buffer, QByteArray::fromStdString(format));
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        // Qt's own guard against huge allocations inside the codecs, set to our budget.
        const int64_t limitMb = std::clamp<int64_t>(limits.MaxBytes / (1024 * 1024) + 1, 1, INT_MAX);
        reader.setAllocationLimit(static_cast<int>(limitMb));
        if (!reader.canRead()) return Fail(error, "cannot decode picture: not a readable " + format + " picture");
        const QSize announced = reader.size();
        if (!announced.isValid() || announced.isEmpty())
            return Fail(error, "cannot decode picture: its size is not declared");
        const int w = announced.width(), h = announced.height();
        if (!WithinLimits(w, h, limits)) return Fail(error, "picture too large (" + SizeText(w, h) + ")");
        const int64_t need = static_cast<int64_t>(w) * h * (4 + CodecBytesPerPixel(reader.imageFormat()));
        if (need > limits.MaxBytes)
            return Fail(error, "picture too large (" + SizeText(w, h) + "): it needs " + std::to_string(need >> 20) +
                                   " MB to decode, more than " + std::to_string(limits.MaxBytes >> 20) + " MB");
        QImage image;
        if (!reader.read(&image) || image.isNull())
            return Fail(error, "cannot decode picture: " + reader.errorString().toStdString());
        if (image.width() != w || image.height() != h)
            return Fail(error, "cannot decode picture: it is " + SizeText(image.width(), image.height()) +
                                   ", not the " + SizeText(w, h) + " it declares");
        TBitmap decoded(w, h);
        CopyIntoBitmap(image, decoded);
        image = QImage();
        bitmap = std::move(decoded);
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to decode picture");
    } catch (const std::exception& e) {
        return Fail(error, std::string("cannot decode picture: ") + e.what());
    }
}

bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, std::string* error, int64_t maxBytes)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return Fail(error, "cannot open \"" + fileName + "\"");
    const int64_t size = file.size();
    if (size > maxBytes) return Fail(error, "file too large: \"" + fileName + "\"");
    try {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        int64_t done = 0;
        while (done < size) {
            const qint64 n = file.read(reinterpret_cast<char*>(data.data()) + done, size - done);
            if (n <= 0) return Fail(error, "cannot read \"" + fileName + "\"");
            done += n;
        }
        bytes = std::move(data);
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to read \"" + fileName + "\"");
    }
    return true;
}

bool WriteFileBytes(const std::string& fileName, std::span<const uint8_t> bytes, std::string* error)
{
    return WriteFileSafely(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           error);
}

bool DecodeImageFile(const std::string& fileName, TBitmap& bitmap, std::string* error, const TDecodeLimits& limits)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(fileName, bytes, error)) return false;
    return DecodeImage(bytes, bitmap, error, limits);
}

bool EncodeImage(const TBitmap& bitmap, const std::string& format, std::vector<uint8_t>& bytes, std::string* error,
                 int quality)
{
    if (bitmap.IsEmpty()) return Fail(error, "empty picture");
    try {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArray::fromStdString(format));
        if (quality >= 0) writer.setQuality(quality);
        if (!writer.write(bitmap.AsQImage()))
            return Fail(error, "cannot encode picture as " + format + ": " + writer.errorString().toStdString());
        bytes.assign(reinterpret_cast<const uint8_t*>(data.constData()),
                     reinterpret_cast<const uint8_t*>(data.constData()) + data.size());
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to encode picture");
    }
}

}  // namespace platform
