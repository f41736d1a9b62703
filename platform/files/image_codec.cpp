#include "platform/files/image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <spng.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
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

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

// RGBA bytes in place to the bitmap's 0xAARRGGBB words (red and blue swap).
void RgbaToArgb(TBitmap& bitmap)
{
    const int w = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t v = row[x];  // bytes R, G, B, A: 0xAABBGGRR
            row[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        }
    }
}

enum class PngResult { Decoded, NotHandled, Failed };

// PNG pictures of 8 bits or fewer per sample through libspng, straight into
// the bitmap's memory; 16-bit pictures are left to Qt (its rounding to 8
// bits is the one the program has always shown).
PngResult DecodePng(std::span<const uint8_t> bytes, TBitmap& bitmap, std::string* error, const TDecodeLimits& limits)
{
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (const int rc = spng_get_ihdr(ctx.get(), &ihdr)) {
        Fail(error, std::string("cannot decode picture: ") + spng_strerror(rc));
        return PngResult::Failed;
    }
    if (ihdr.bit_depth > 8) return PngResult::NotHandled;
    if (ihdr.width > static_cast<uint32_t>(limits.MaxSide) || ihdr.height > static_cast<uint32_t>(limits.MaxSide) ||
        !WithinLimits(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), limits)) {
        Fail(error, "picture too large (" + SizeText(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)) + ")");
        return PngResult::Failed;
    }
    const int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
    const int64_t need = static_cast<int64_t>(w) * h * 4;
    if (need > limits.MaxBytes) {
        Fail(error, "picture too large (" + SizeText(w, h) + "): it needs " + std::to_string(need >> 20) +
                        " MB to decode, more than " + std::to_string(limits.MaxBytes >> 20) + " MB");
        return PngResult::Failed;
    }
    size_t size = 0;
    if (const int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
        rc || size != static_cast<size_t>(need)) {
        Fail(error, std::string("cannot decode picture: ") + spng_strerror(rc));
        return PngResult::Failed;
    }
    TBitmap decoded(w, h);  // unpadded rows: the RGBA rows land in place
    if (const int rc = spng_decode_image(ctx.get(), decoded.ScanLine(0), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
        Fail(error, std::string("cannot decode picture: ") + spng_strerror(rc));
        return PngResult::Failed;
    }
    RgbaToArgb(decoded);
    bitmap = std::move(decoded);
    return PngResult::Decoded;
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
        if (format == "png") {
            const PngResult png = DecodePng(bytes, bitmap, error, limits);
            if (png != PngResult::NotHandled) return png == PngResult::Decoded;
        }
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
    if (format == "png" || format == "PNG") return EncodePng(bitmap, bytes, error);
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

bool EncodePng(const TBitmap& bitmap, std::vector<uint8_t>& bytes, std::string* error, int compression)
{
    if (bitmap.IsEmpty()) return Fail(error, "empty picture");
    try {
        const int w = bitmap.Width(), h = bitmap.Height();
        SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
        if (!ctx) throw std::bad_alloc();
        spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
        if (compression >= 0) {
            spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, std::min(compression, 9));
            // At the fast levels the adaptive filter choice costs more than it saves.
            if (compression <= 2) spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
        }
        spng_ihdr ihdr{};
        ihdr.width = static_cast<uint32_t>(w);
        ihdr.height = static_cast<uint32_t>(h);
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        if (const int rc = spng_set_ihdr(ctx.get(), &ihdr))
            return Fail(error, std::string("cannot encode picture as png: ") + spng_strerror(rc));
        if (const int rc = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE))
            return Fail(error, std::string("cannot encode picture as png: ") + spng_strerror(rc));
        std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
        for (int y = 0; y < h; ++y) {
            const uint32_t* line = reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t c = line[x];
                row[4 * x] = static_cast<uint8_t>(c >> 16);
                row[4 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[4 * x + 2] = static_cast<uint8_t>(c);
                row[4 * x + 3] = static_cast<uint8_t>(c >> 24);
            }
            const int rc = spng_encode_row(ctx.get(), row.data(), row.size());
            if (rc != 0 && rc != SPNG_EOI)
                return Fail(error, std::string("cannot encode picture as png: ") + spng_strerror(rc));
        }
        size_t length = 0;
        int rc = 0;
        void* png = spng_get_png_buffer(ctx.get(), &length, &rc);
        if (!png) return Fail(error, std::string("cannot encode picture as png: ") + spng_strerror(rc));
        bytes.assign(static_cast<const uint8_t*>(png), static_cast<const uint8_t*>(png) + length);
        std::free(png);
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to encode picture");
    }
}

}  // namespace platform
