/*
 * Turns encoded picture bytes into a TBitmap and back through Qt's image readers and writers, and
 * moves whole files to and from memory. DecodeImageFile chains ReadFileBytes into DecodeImage,
 * while EncodeImage leaves storing its bytes to the caller. A failure returns false with an
 * optional reason, which Fail writes, and an output argument is assigned only once the steps
 * before it have succeeded. No state is kept between calls.
 */
#include "platform/image_codec.h"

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

namespace platform {

namespace {

// Returns false so that a caller can set the reason and leave in one statement; a null error
// discards the reason.
bool Fail(std::string* error, const std::string& reason)
{
    if (error) *error = reason;
    return false;
}

bool WithinLimits(int width, int height, const TDecodeLimits& limits)
{
    if (width <= 0 || height <= 0) return false;
    if (width > limits.MaxSide || height > limits.MaxSide) return false;
    // Multiplied in 64 bits because two sides that each pass can exceed int together: 50000 x
    // 50000 is 2,500,000,000.
    return static_cast<int64_t>(width) * height <= limits.MaxPixels;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

bool DecodeImage(std::span<const uint8_t> bytes, TBitmap& bitmap, std::string* error, const TDecodeLimits& limits)
{
    if (bytes.empty()) return Fail(error, "no picture data");
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(error, "picture data too large");
    try {
        // fromRawData wraps the caller's bytes without copying them, so they must stay alive and
        // unchanged until this function returns. buffer points at data and is declared after it,
        // so it is destroyed first.
        QByteArray data =
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly)) return Fail(error, "cannot read picture data");
        QImageReader reader(&buffer);  // no format given: sniffed from the bytes
        reader.setDecideFormatFromContent(true);
        // Qt's own guard against huge allocations inside the codecs, set to our limit.
        const int64_t limitMb = std::min<int64_t>(limits.MaxPixels * 4 / (1024 * 1024) + 1, INT_MAX);
        // Counted in MB at 4 bytes a pixel. The added 1 covers the fraction lost in the division
        // and avoids 0, which Qt takes as no limit: 100,000,000 pixels give 381 + 1 = 382.
        reader.setAllocationLimit(static_cast<int>(limitMb));
        if (!reader.canRead()) return Fail(error, "not a picture in a known format");
        const QSize announced = reader.size();
        // Tested before any pixels are decoded. A format that announces no size is caught by the
        // second check, after reading.
        if (announced.isValid() && !WithinLimits(announced.width(), announced.height(), limits))
            return Fail(error, "picture too large (" + SizeText(announced.width(), announced.height()) + ")");
        QImage image;
        if (!reader.read(&image) || image.isNull())
            return Fail(error, "cannot decode picture: " + reader.errorString().toStdString());
        if (!WithinLimits(image.width(), image.height(), limits))
            return Fail(error, "picture too large (" + SizeText(image.width(), image.height()) + ")");
        TBitmap decoded = TBitmap::FromQImage(image);
        if (decoded.IsEmpty()) return Fail(error, "cannot convert picture");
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
        // read may deliver fewer bytes than asked, so it is repeated from the offset reached. A 0
        // here means the file ended early and fails just like an error's -1.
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
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, "cannot create \"" + fileName + "\"");
    const qint64 n = file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // QFile buffers writes, so a full disk may show only at flush.
    if (n != static_cast<qint64>(bytes.size()) || !file.flush())
        return Fail(error, "cannot write \"" + fileName + "\"");
    return true;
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
        // A negative quality leaves the writer's own default in force.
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
