#include "platform/files/image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <spng.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/files/safe_file_writer.h"
#include "platform/thread_pool.h"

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

// Swaps the red and blue bytes of a word: RGBA bytes read as a word
// (0xAABBGGRR) become the bitmap's 0xAARRGGBB, and back.
inline uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu); }

// RGBA bytes in place to the bitmap's 0xAARRGGBB words.
void RgbaToArgb(TBitmap& bitmap)
{
    const int w = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < w; ++x) row[x] = SwapRedBlue(row[x]);
    }
}

// 8-bit PNG pictures that are not interlaced are inflated, unfiltered and
// converted here, a band of rows at a time: the rows never exist as a whole
// picture of their own, and with two threads one inflates while the other
// unfilters and converts the band before. Other PNG pictures go through
// libspng.

// The samples of one pixel (up to four bytes) in the low 16-bit lanes of a
// vector, so that the row filters' sums and differences do not wrap.
using PixelLanes = int16_t __attribute__((vector_size(16)));

template <int Bpp>
inline PixelLanes LoadPixel(const uint8_t* p)
{
#if defined(__SSE2__)
    uint32_t v = 0;
    std::memcpy(&v, p, Bpp);
    return reinterpret_cast<PixelLanes>(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128()));
#else
    PixelLanes v = {};
    for (int k = 0; k < Bpp; ++k) v[k] = p[k];
    return v;
#endif
}

// Stores the low lanes, each 0..255, as bytes.
template <int Bpp>
inline void StorePixel(uint8_t* p, PixelLanes v)
{
#if defined(__SSE2__)
    const __m128i lanes = reinterpret_cast<__m128i>(v);
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    std::memcpy(p, &b, Bpp);
#else
    for (int k = 0; k < Bpp; ++k) p[k] = static_cast<uint8_t>(v[k]);
#endif
}

inline PixelLanes Abs(PixelLanes v)
{
    const PixelLanes negated = -v;
    return v > negated ? v : negated;
}

inline PixelLanes Min(PixelLanes x, PixelLanes y) { return x < y ? x : y; }

// Undoes a PNG row filter in place. `prior` is the row above, already
// unfiltered (zeros above the first row); `n` the row's bytes.
template <int Bpp>
void UnfilterRow(int filter, uint8_t* row, const uint8_t* prior, size_t n)
{
    PixelLanes a = {}, c = {};
    switch (filter) {
        case 1:  // Sub
            for (size_t i = 0; i < n; i += Bpp) {
                a = (LoadPixel<Bpp>(row + i) + a) & 0xFF;
                StorePixel<Bpp>(row + i, a);
            }
            break;
        case 2:  // Up
            for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
            break;
        case 3:  // Average
            for (size_t i = 0; i < n; i += Bpp) {
                a = (LoadPixel<Bpp>(row + i) + ((a + LoadPixel<Bpp>(prior + i)) >> 1)) & 0xFF;
                StorePixel<Bpp>(row + i, a);
            }
            break;
        case 4:  // Paeth
            for (size_t i = 0; i < n; i += Bpp) {
                const PixelLanes b = LoadPixel<Bpp>(prior + i);
                const PixelLanes towardsA = b - c, towardsB = a - c;
                const PixelLanes pa = Abs(towardsA), pb = Abs(towardsB), pc = Abs(towardsA + towardsB);
                // a when pa is the least, else b when pb is, else c.
                const PixelLanes least = Min(pa, Min(pb, pc));
                const PixelLanes predictor = least == pa ? a : least == pb ? b : c;
                a = (LoadPixel<Bpp>(row + i) + predictor) & 0xFF;
                StorePixel<Bpp>(row + i, a);
                c = b;
            }
            break;
        default:  // None
            break;
    }
}

// zlib's adler32, with SSE2 16 bytes at a time: per block of at most 5536
// bytes (no 32-bit lane can overflow) s1 gains the bytes' sum and s2 gains
// block x s1 + 16 x (the sums of the vectors before each vector) + each
// byte times its distance from the block's end in its vector (16..1).
uLong Adler32(uLong adler, const uint8_t* p, size_t n)
{
#if defined(__SSE2__)
    constexpr uint64_t kBase = 65521;
    constexpr size_t kBlock = 5552 / 16 * 16;
    uint64_t s1 = adler & 0xFFFF, s2 = (adler >> 16) & 0xFFFF;
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    auto sum = [](__m128i v) {
        uint32_t lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
        return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    while (n >= 16) {
        const size_t block = std::min(n, kBlock) & ~size_t{15};
        __m128i bytesSum = zero, before = zero, weighted = zero;
        for (const uint8_t* end = p + block; p < end; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, bytesSum);
            bytesSum = _mm_add_epi32(bytesSum, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights),
                                                             _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights)));
        }
        s2 = (s2 + block * s1 + 16 * sum(before) + sum(weighted)) % kBase;
        s1 = (s1 + sum(bytesSum)) % kBase;
        n -= block;
    }
    for (; n > 0; --n) {
        s1 += *p++;
        s2 += s1;
    }
    return static_cast<uLong>((s2 % kBase) << 16 | (s1 % kBase));
#else
    return adler32(adler, p, static_cast<uInt>(n));
#endif
}

uint32_t BigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// The data of the picture's IDAT chunks in file order, each chunk's CRC
// checked, and the chunks after them up to the end chunk, as libpng reads
// them when a picture is read to its end: each must be whole, an unknown or
// misplaced critical chunk is refused, the end chunk (IEND) must be there
// with its checksum right. A damaged ancillary chunk, a late IDAT and
// anything after the end chunk are ignored. False with a reason otherwise.
bool FindImageData(std::span<const uint8_t> png, std::vector<std::span<const uint8_t>>& parts, std::string& why)
{
    parts.clear();
    size_t at = 8;  // past the signature
    bool imageDataEnded = false;
    while (png.size() - at >= 8) {
        const uint32_t length = BigEndian32(png.data() + at);
        const uint8_t* type = png.data() + at + 4;
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (!idat && !parts.empty()) imageDataEnded = true;
        if (length > 0x7FFFFFFFu || png.size() - at - 8 < size_t{length} + 4) {
            why = imageDataEnded ? "the file is cut short after the image data" : idat ? "image data cut short"
                                                                                      : "chunk cut short";
            return false;
        }
        const uint8_t* data = png.data() + at + 8;
        if (imageDataEnded) {
            if (std::memcmp(type, "IEND", 4) == 0) {
                if (crc32(crc32(0, type, 4), data, length) != BigEndian32(data + length)) {
                    why = "end chunk damaged (chunk checksum)";
                    return false;
                }
                return true;
            }
            if (!idat && (type[0] & 0x20) == 0) {  // upper case: critical
                why = "critical chunk \"" + std::string(reinterpret_cast<const char*>(type), 4) +
                      "\" after the image data";
                return false;
            }
        } else if (idat) {
            const uLong crc = crc32(crc32(0, type, 4), data, length);
            if (crc != BigEndian32(data + length)) {
                why = "image data damaged (chunk checksum)";
                return false;
            }
            parts.emplace_back(data, length);
        }
        at += size_t{length} + 12;
    }
    why = parts.empty() ? "no image data" : "the file is cut short: it has no end chunk (IEND)";
    return false;
}

// A palette picture of 1, 2 or 4 bits whose palette has more entries than
// its indices can reach: libpng keeps the first 2^depth entries and reads
// the picture (a transparency chunk longer than that is then ignored, as
// libspng does too); libspng refuses it. The bytes with the palette cut so,
// or nothing when the picture is not such a one.
std::optional<std::vector<uint8_t>> PaletteCutToDepth(std::span<const uint8_t> png)
{
    if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    const int depth = png[24], colourType = png[25];
    if (colourType != SPNG_COLOR_TYPE_INDEXED || depth >= 8) return std::nullopt;
    const uint32_t reachable = 1u << depth;
    size_t at = 8;
    while (png.size() - at >= 12) {
        const uint32_t length = BigEndian32(png.data() + at);
        if (length > 0x7FFFFFFFu || png.size() - at - 12 < length) return std::nullopt;
        const uint8_t* type = png.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) return std::nullopt;
        if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length / 3 <= reachable || length / 3 > 256) return std::nullopt;
            const uint32_t kept = 3 * reachable;
            std::vector<uint8_t> out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
            const uint8_t header[8] = {0, 0, 0, static_cast<uint8_t>(kept), 'P', 'L', 'T', 'E'};
            out.insert(out.end(), header, header + 8);
            out.insert(out.end(), type + 4, type + 4 + kept);
            const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, type, 4), type + 4, kept));
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), png.end());
            return out;
        }
        at += size_t{length} + 12;
    }
    return std::nullopt;
}

// Inflates, unfilters and converts the rows of a non-interlaced 8-bit PNG
// into a bitmap of 0xAARRGGBB pixels (straight alpha, as libspng gives
// them: a tRNS colour key makes matching pixels transparent, palette
// indices past the palette are opaque black).
class PngRowDecoder {
public:
    PngRowDecoder(const spng_ihdr& ihdr, std::span<const std::span<const uint8_t>> parts, TBitmap& out)
        : width_(static_cast<int>(ihdr.width)),
          height_(static_cast<int>(ihdr.height)),
          colorType_(ihdr.color_type),
          parts_(parts),
          out_(out)
    {
        switch (colorType_) {
            case SPNG_COLOR_TYPE_GRAYSCALE:
            case SPNG_COLOR_TYPE_INDEXED:
                bpp_ = 1;
                break;
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                bpp_ = 2;
                break;
            case SPNG_COLOR_TYPE_TRUECOLOR:
                bpp_ = 3;
                break;
            default:
                bpp_ = 4;
                break;
        }
        stride_ = static_cast<size_t>(width_) * bpp_;
        rowBytes_ = stride_ + 1;
        palette_.fill(0xFF000000u);
    }

    // A colour (0x00RRGGBB, or grey in every channel) that tRNS makes transparent.
    void SetColourKey(uint32_t key) { key_ = key; }
    void SetPalette(const spng_plte& plte, const spng_trns* trns)
    {
        for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
            const uint32_t alpha = trns && i < trns->n_type3_entries ? trns->type3_alpha[i] : 0xFFu;
            palette_[i] = alpha << 24 | static_cast<uint32_t>(plte.entries[i].red) << 16 |
                          static_cast<uint32_t>(plte.entries[i].green) << 8 | plte.entries[i].blue;
        }
    }

    // Decodes every row into `out`; false with a reason on damaged data.
    bool Run(bool twoThreads, std::string& why)
    {
        ring_.resize(static_cast<size_t>(kRingBands) * kBandRows * rowBytes_);
        zeroRow_.assign(stride_, 0);
        if (inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
        // The Adler-32 sum is taken over the rows by whoever unfilters them
        // and compared with the stream's own at the end.
        inflateValidate(&zs_, 0);
        const bool ok = twoThreads ? RunTwoThreads() : RunOneThread();
        const bool ended = ok && FinishStream();
        inflateEnd(&zs_);
        if (!ended) {
            why = failure_;
            return false;
        }
        if (adler_ != expectedAdler_) {
            why = "image data damaged (stream checksum)";
            return false;
        }
        return true;
    }

private:
    static constexpr int kBandRows = 8;
    static constexpr int kRingBands = 8;  // the inflater runs at most kRingBands - 2 bands ahead

    int Bands() const { return (height_ + kBandRows - 1) / kBandRows; }
    uint8_t* RowSlot(int y)
    {
        const int band = y / kBandRows % kRingBands;
        return ring_.data() + (static_cast<size_t>(band) * kBandRows + y % kBandRows) * rowBytes_;
    }

    bool Fail(const std::string& reason)
    {
        failure_ = reason;
        return false;
    }

    // One call of inflate into the output zs_ names, first taking the next
    // IDAT chunk's data when the last is used up.
    bool InflateStep()
    {
        if (zs_.avail_in == 0) {
            if (nextPart_ == parts_.size()) return Fail("image data too short");
            zs_.next_in = const_cast<Bytef*>(parts_[nextPart_].data());
            zs_.avail_in = static_cast<uInt>(parts_[nextPart_].size());
            ++nextPart_;
        }
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            streamEnded_ = true;
        else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs_.avail_in == 0))  // an empty chunk
            return Fail(std::string("image data damaged (") + (zs_.msg ? zs_.msg : "inflate failed") + ")");
        return true;
    }

    // Inflates the next `n` bytes of the stream into `dest`.
    bool InflateInto(uint8_t* dest, size_t n)
    {
        zs_.next_out = dest;
        zs_.avail_out = static_cast<uInt>(n);
        while (zs_.avail_out > 0) {
            if (streamEnded_) return Fail("image data too short");
            if (!InflateStep()) return false;
        }
        return true;
    }

    bool InflateBand(int band)
    {
        const int y0 = band * kBandRows, y1 = std::min(height_, y0 + kBandRows);
        return InflateInto(RowSlot(y0), static_cast<size_t>(y1 - y0) * rowBytes_);
    }

    // Unfilters and converts an inflated band; the reason it cannot, or
    // null. (It runs beside InflateBand, so it leaves failure_ alone.)
    const char* ConvertBand(int band)
    {
        const int y0 = band * kBandRows, y1 = std::min(height_, y0 + kBandRows);
        for (int y = y0; y < y1; ++y) {
            uint8_t* raw = RowSlot(y);
            adler_ = Adler32(adler_, raw, rowBytes_);
            const int filter = raw[0];
            if (filter > 4) return "invalid row filter";
            const uint8_t* prior = y == 0 ? zeroRow_.data() : RowSlot(y - 1) + 1;
            uint8_t* row = raw + 1;
            switch (bpp_) {
                case 1:
                    UnfilterRow<1>(filter, row, prior, stride_);
                    break;
                case 2:
                    UnfilterRow<2>(filter, row, prior, stride_);
                    break;
                case 3:
                    UnfilterRow<3>(filter, row, prior, stride_);
                    break;
                default:
                    UnfilterRow<4>(filter, row, prior, stride_);
                    break;
            }
            ConvertRow(row, out_.ScanLine(y));
        }
        return nullptr;
    }

    void ConvertRow(const uint8_t* s, uint32_t* d) const
    {
        const int w = width_;
        switch (colorType_) {
            case SPNG_COLOR_TYPE_GRAYSCALE:
                for (int x = 0; x < w; ++x) {
                    const uint32_t grey = s[x] * 0x010101u;
                    d[x] = grey == key_ ? grey : 0xFF000000u | grey;
                }
                break;
            case SPNG_COLOR_TYPE_INDEXED:
                for (int x = 0; x < w; ++x) d[x] = palette_[s[x]];
                break;
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                for (int x = 0; x < w; ++x) d[x] = static_cast<uint32_t>(s[2 * x + 1]) << 24 | s[2 * x] * 0x010101u;
                break;
            case SPNG_COLOR_TYPE_TRUECOLOR:
                for (int x = 0; x < w; ++x) {
                    const uint32_t rgb =
                        static_cast<uint32_t>(s[3 * x]) << 16 | static_cast<uint32_t>(s[3 * x + 1]) << 8 | s[3 * x + 2];
                    d[x] = rgb == key_ ? rgb : 0xFF000000u | rgb;
                }
                break;
            default:
                for (int x = 0; x < w; ++x) {
                    uint32_t v;  // bytes R, G, B, A
                    std::memcpy(&v, s + 4 * x, 4);
                    d[x] = SwapRedBlue(v);
                }
                break;
        }
    }

    bool RunOneThread()
    {
        for (int band = 0; band < Bands(); ++band) {
            if (!InflateBand(band)) return false;
            if (const char* reason = ConvertBand(band)) return Fail(reason);
        }
        return true;
    }

    // This thread inflates; a second one unfilters and converts each band
    // once it is inflated. A failure on either side stops both.
    bool RunTwoThreads()
    {
        std::mutex mutex;
        std::condition_variable changed;
        int inflated = 0, converted = 0;
        bool failed = false;
        std::string converterFailure;
        std::thread converter;
        try {
            converter = std::thread([&] {
                for (int band = 0; band < Bands(); ++band) {
                    {
                        std::unique_lock lock(mutex);
                        changed.wait(lock, [&] { return inflated > band || failed; });
                        if (failed) return;
                    }
                    const char* reason = ConvertBand(band);
                    std::lock_guard lock(mutex);
                    if (reason) {
                        failed = true;
                        converterFailure = reason;
                    } else {
                        converted = band + 1;
                    }
                    changed.notify_all();
                    if (reason) return;
                }
            });
        } catch (const std::system_error&) {  // no thread to be had: one does both
            return RunOneThread();
        }
        bool ok = true;
        for (int band = 0; band < Bands() && ok; ++band) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return band <= converted + kRingBands - 2 || failed; });
                if (failed) break;
            }
            ok = InflateBand(band);
            std::lock_guard lock(mutex);
            if (ok)
                inflated = band + 1;
            else
                failed = true;
            changed.notify_all();
        }
        converter.join();
        if (!converterFailure.empty()) failure_ = converterFailure;
        return !failed;
    }

    // Reads the stream to its end after the last row (data past the rows
    // still counts in the checksum) and takes the checksum it ends with.
    bool FinishStream()
    {
        std::vector<uint8_t> scratch;
        size_t extra = 0;
        while (!streamEnded_) {
            if (scratch.empty()) scratch.resize(size_t{1} << 16);
            if (extra > (size_t{1} << 24)) return Fail("too much image data");
            uint8_t* const start = scratch.data();
            zs_.next_out = start;
            zs_.avail_out = static_cast<uInt>(scratch.size());
            if (!InflateStep()) return false;
            const size_t produced = static_cast<size_t>(zs_.next_out - start);
            adler_ = Adler32(adler_, start, produced);
            extra += produced;
        }
        // The stream's last four bytes, consumed by now, are its checksum.
        const size_t end = zs_.total_in;
        if (end < 4) return Fail("image data too short");
        size_t offset = 0;
        uint32_t sum = 0;
        for (const std::span<const uint8_t>& part : parts_) {
            for (size_t k = std::max(offset, end - 4); k < std::min(offset + part.size(), end); ++k)
                sum = sum << 8 | part[k - offset];
            offset += part.size();
        }
        expectedAdler_ = sum;
        return true;
    }

    const int width_, height_;
    const int colorType_;
    int bpp_ = 4;
    size_t stride_ = 0, rowBytes_ = 0;
    std::array<uint32_t, 256> palette_{};
    uint32_t key_ = 0xFFFFFFFFu;  // no pixel matches
    std::span<const std::span<const uint8_t>> parts_;
    size_t nextPart_ = 0;
    TBitmap& out_;
    std::vector<uint8_t> ring_, zeroRow_;
    z_stream zs_{};
    bool streamEnded_ = false;
    uLong adler_ = adler32(0, nullptr, 0);
    uLong expectedAdler_ = 0;
    std::string failure_;
};

enum class PngResult { Decoded, NotHandled, Failed };

// PNG pictures of 8 bits or fewer per sample, straight into the bitmap's
// memory: 8-bit ones that are not interlaced through PngRowDecoder, the
// others through libspng; 16-bit pictures are left to Qt (its rounding to 8
// bits is the one the program has always shown).
PngResult DecodePng(std::span<const uint8_t> given, TBitmap& bitmap, std::string* error, const TDecodeLimits& limits)
{
    const std::optional<std::vector<uint8_t>> cut = PaletteCutToDepth(given);
    const std::span<const uint8_t> bytes = cut ? std::span<const uint8_t>(*cut) : given;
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
    // libspng reads and checks every chunk before the image data (order,
    // CRCs, palette, transparency); FindImageData checks the image data's.
    spng_trns trns{};
    const int trnsRc = spng_get_trns(ctx.get(), &trns);
    if (trnsRc && trnsRc != SPNG_ECHUNKAVAIL) {
        Fail(error, std::string("cannot decode picture: ") + spng_strerror(trnsRc));
        return PngResult::Failed;
    }
    std::vector<std::span<const uint8_t>> parts;
    std::string why;
    if (!FindImageData(bytes, parts, why)) {
        Fail(error, "cannot decode picture: " + why);
        return PngResult::Failed;
    }
    // The colour a tRNS colour key makes transparent, as 8-bit samples: as
    // libpng does, only the key's low bits count (a sample above what the
    // bit depth allows keys the pixels of its low bits).
    uint32_t key = 0xFFFFFFFFu;  // no pixel matches
    if (!trnsRc && ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
        const uint32_t mask = (1u << ihdr.bit_depth) - 1;
        key = (trns.gray & mask) * (255 / mask) * 0x010101u;
    } else if (!trnsRc && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) {
        key = (trns.red & 0xFFu) << 16 | (trns.green & 0xFFu) << 8 | (trns.blue & 0xFFu);
    }
    if (ihdr.bit_depth == 8 && ihdr.interlace_method == SPNG_INTERLACE_NONE) {
        TBitmap decoded = TBitmap::ForOverwrite(w, h);
        PngRowDecoder rows(ihdr, parts, decoded);
        if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
            spng_plte plte{};
            if (const int rc = spng_get_plte(ctx.get(), &plte)) {
                Fail(error, std::string("cannot decode picture: ") + spng_strerror(rc));
                return PngResult::Failed;
            }
            rows.SetPalette(plte, trnsRc ? nullptr : &trns);
        } else {
            rows.SetColourKey(key);
        }
        const bool twoThreads = WorkerCount() > 1 && static_cast<int64_t>(w) * h >= (int64_t{1} << 16);
        if (!rows.Run(twoThreads, why)) {
            Fail(error, "cannot decode picture: " + why);
            return PngResult::Failed;
        }
        bitmap = std::move(decoded);
        return PngResult::Decoded;
    }
    TBitmap decoded(w, h);  // unpadded rows: the RGBA rows land in place
    // libspng applies a palette's transparency; a colour key is applied here,
    // with the low bits rule above.
    const int flags = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ? SPNG_DECODE_TRNS : 0;
    if (const int rc = spng_decode_image(ctx.get(), decoded.ScanLine(0), size, SPNG_FMT_RGBA8, flags)) {
        Fail(error, std::string("cannot decode picture: ") + spng_strerror(rc));
        return PngResult::Failed;
    }
    RgbaToArgb(decoded);
    if (key != 0xFFFFFFFFu)
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(decoded.ScanLine(y));
            for (int x = 0; x < w; ++x)
                if ((row[x] & 0x00FFFFFFu) == key) row[x] &= 0x00FFFFFFu;
        }
    bitmap = std::move(decoded);
    return PngResult::Decoded;
}

// PNG encoding: the rows are filtered and deflated in stripes of about
// kEncodeStripeBytes, each stripe on its own worker, its compressor primed
// with the 32 KB of filtered rows before it. Each stripe's deflate data ends
// on a byte boundary (a sync flush), the last one with the final block, so
// that the stripes in a row make one zlib stream: the file is the same
// whatever the number of workers.
constexpr size_t kEncodeStripeBytes = size_t{1} << 19;
constexpr size_t kDeflateWindow = size_t{1} << 15;

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

// Appends a chunk, its length, type, data and CRC.
void AppendChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data)
{
    AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBigEndian32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(data.size() + 4))));
}

// A bitmap row as RGBA bytes.
void ArgbToRgba(const uint32_t* line, int w, uint8_t* row)
{
    for (int x = 0; x < w; ++x) {
        const uint32_t v = SwapRedBlue(line[x]);
        std::memcpy(row + 4 * x, &v, 4);
    }
}

inline uint8_t Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters one RGBA row with `filter` (0..4) into out[1..n], out[0] naming it.
// The first pixel, which has no left neighbour, is done on its own so that
// the loops over the rest have no branches.
void FilterRgbaRow(int filter, const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out)
{
    constexpr size_t bpp = 4;
    out[0] = static_cast<uint8_t>(filter);
    uint8_t* d = out + 1;
    switch (filter) {
        case 1:
            for (size_t i = 0; i < bpp; ++i) d[i] = row[i];
            for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(row[i] - prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < bpp; ++i) d[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
            for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
            break;
        case 4:
            for (size_t i = 0; i < bpp; ++i) d[i] = static_cast<uint8_t>(row[i] - prior[i]);  // the predictor is b
            for (size_t i = bpp; i < n; ++i)
                d[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
            break;
        default:
            std::memcpy(d, row, n);
            break;
    }
}

// The sum of the filtered bytes taken as signed distances from zero: the
// usual measure of how well a filter will compress.
uint64_t FilteredCost(const uint8_t* d, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += d[i] < 128 ? d[i] : 256 - d[i];
    return sum;
}

// Filters rows [y0, y1) of the bitmap into `out` (one filter byte and 4 x
// width bytes a row): with `filter` 0..4 that filter for every row, with
// kAdaptiveFilter each row's cheapest filter by FilteredCost.
constexpr int kAdaptiveFilter = -1;
void FilterRows(const TBitmap& bitmap, int y0, int y1, int filter, std::vector<uint8_t>& out)
{
    const int w = bitmap.Width();
    const size_t n = static_cast<size_t>(w) * 4;
    const bool adaptive = filter == kAdaptiveFilter;
    std::vector<uint8_t> prior(n, 0), row(n), trial(adaptive ? n + 1 : 0);
    if (y0 > 0) ArgbToRgba(bitmap.ScanLine(y0 - 1), w, prior.data());
    out.resize(static_cast<size_t>(y1 - y0) * (n + 1));
    for (int y = y0; y < y1; ++y) {
        ArgbToRgba(bitmap.ScanLine(y), w, row.data());
        uint8_t* dest = out.data() + static_cast<size_t>(y - y0) * (n + 1);
        if (!adaptive) {
            FilterRgbaRow(filter, row.data(), prior.data(), n, dest);
        } else {
            // The best so far stays in `dest`; each other filter is tried in
            // a spare row and kept when cheaper.
            FilterRgbaRow(0, row.data(), prior.data(), n, dest);
            uint64_t best = FilteredCost(dest + 1, n);
            for (int f = 1; f <= 4; ++f) {
                FilterRgbaRow(f, row.data(), prior.data(), n, trial.data());
                const uint64_t cost = FilteredCost(trial.data() + 1, n);
                if (cost < best) {
                    best = cost;
                    std::memcpy(dest, trial.data(), n + 1);
                }
            }
        }
        row.swap(prior);
    }
}

// One stripe of the zlib stream: its deflate data, the Adler-32 sum of its
// filtered rows and their length.
struct EncodedStripe {
    std::vector<uint8_t> data;
    uLong adler = 1;
    size_t rawBytes = 0;
};

bool DeflateStripe(const TBitmap& bitmap, int y0, int y1, bool last, int level, int filter, EncodedStripe& stripe)
{
    const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 4 + 1;
    // The rows before the stripe that fill the compressor's window.
    const int before = std::min<int>(y0, static_cast<int>((kDeflateWindow + rowBytes - 1) / rowBytes));
    std::vector<uint8_t> filtered;
    FilterRows(bitmap, y0 - before, y1, filter, filtered);
    const size_t start = static_cast<size_t>(before) * rowBytes;
    stripe.rawBytes = filtered.size() - start;
    stripe.adler = Adler32(1, filtered.data() + start, stripe.rawBytes);

    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return false;
    const size_t dictionary = std::min(start, kDeflateWindow);
    if (dictionary > 0) deflateSetDictionary(&zs, filtered.data() + start - dictionary, static_cast<uInt>(dictionary));
    stripe.data.resize(deflateBound(&zs, static_cast<uLong>(stripe.rawBytes)) + 16);
    zs.next_in = filtered.data() + start;
    zs.avail_in = static_cast<uInt>(stripe.rawBytes);
    zs.next_out = stripe.data.data();
    zs.avail_out = static_cast<uInt>(stripe.data.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = (last ? rc == Z_STREAM_END : rc == Z_OK) && zs.avail_in == 0;
    stripe.data.resize(zs.total_out);
    deflateEnd(&zs);
    return ok;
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
    if (format == "png" || format == "PNG")
        return EncodePng(bitmap, bytes, error, quality < 0 ? -1 : (100 - std::min(quality, 100)) * 9 / 91);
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
        const int level = compression < 0 ? 6 : std::min(compression, 9);
        // At the fast levels the adaptive filter choice costs more than it
        // saves; stored rows (level 0) gain nothing from a filter.
        const int filter = level == 0 ? 0 : level <= 2 ? 1 : kAdaptiveFilter;
        const size_t rowBytes = static_cast<size_t>(w) * 4 + 1;
        const int stripeRows = static_cast<int>(std::max<size_t>(1, kEncodeStripeBytes / rowBytes));
        const int stripes = (h + stripeRows - 1) / stripeRows;
        std::vector<EncodedStripe> parts(static_cast<size_t>(stripes));
        std::atomic<bool> failed = false;
        ParallelFor(0, stripes, [&](int k) {
            const int y0 = k * stripeRows, y1 = std::min(h, y0 + stripeRows);
            if (!DeflateStripe(bitmap, y0, y1, k == stripes - 1, level, filter, parts[static_cast<size_t>(k)]))
                failed = true;
        });
        if (failed) return Fail(error, "cannot encode picture as png: the compressor failed");

        // The zlib header names the level as zlib does; the trailer is the
        // stripes' Adler-32 sums joined.
        const uint8_t cmf = 0x78;
        uint8_t flg = static_cast<uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6);
        flg = static_cast<uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
        uLong adler = adler32(0, nullptr, 0);
        size_t total = 0;
        for (const EncodedStripe& part : parts) {
            adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.rawBytes));
            total += part.data.size() + 12;
        }

        std::vector<uint8_t> png;
        png.reserve(total + 64);
        const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        png.insert(png.end(), std::begin(signature), std::end(signature));
        std::vector<uint8_t> ihdr;
        AppendBigEndian32(ihdr, static_cast<uint32_t>(w));
        AppendBigEndian32(ihdr, static_cast<uint32_t>(h));
        ihdr.insert(ihdr.end(), {8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0});  // 8 bits, RGBA, not interlaced
        AppendChunk(png, "IHDR", ihdr);
        const uint8_t zlibHeader[] = {cmf, flg};
        AppendChunk(png, "IDAT", zlibHeader);
        for (const EncodedStripe& part : parts) AppendChunk(png, "IDAT", part.data);
        std::vector<uint8_t> trailer;
        AppendBigEndian32(trailer, static_cast<uint32_t>(adler));
        AppendChunk(png, "IDAT", trailer);
        AppendChunk(png, "IEND", {});
        bytes = std::move(png);
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to encode picture");
    }
}

}  // namespace platform
