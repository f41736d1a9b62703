#include "platform/files/image_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <spng.h>
#include <zlib.h>

#include <algorithm>

#include <cstdlib>

#include "platform/thread_pool.h"
#include "support/bitmaps.h"

using platform::DecodeImage;
using platform::DecodeImageFile;
using platform::EncodeImage;
using platform::TBitmap;
using platform::TDecodeLimits;

namespace {

using testing_support::SamePixels;

// A small picture with varied colours and alphas, so a lossless round trip
// shows any channel or alpha mix-up.
TBitmap Pattern(int width, int height)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y,
                       (static_cast<uint32_t>(255 - 7 * x) << 24) | (static_cast<uint32_t>(x * 20) << 16) |
                           (static_cast<uint32_t>(y * 30) << 8) | static_cast<uint32_t>((x * y) & 0xFF));
    return b;
}

std::vector<uint8_t> Encoded(const TBitmap& b, const char* format)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(EncodeImage(b, format, bytes, &error)) << error;
    return bytes;
}

}  // namespace

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndAlpha)
{
    const TBitmap original = Pattern(9, 6);
    TBitmap decoded;
    std::string error;
    ASSERT_TRUE(DecodeImage(Encoded(original, "png"), decoded, &error)) << error;
    EXPECT_TRUE(SamePixels(original, decoded));
}

TEST(ImageCodec, FormatsAreSniffedFromTheBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A PNG and a JPEG stored under misleading extensions still decode.
    struct Case {
        const char* format;
        const char* fileName;
    } cases[] = {{"png", "picture.jpg"}, {"jpg", "picture.png"}, {"bmp", "picture"}};
    for (const Case& c : cases) {
        const TBitmap original = Pattern(12, 8);
        const std::string path = dir.filePath(c.fileName).toStdString();
        ASSERT_TRUE(platform::WriteFileBytes(path, Encoded(original, c.format)));
        TBitmap decoded;
        std::string error;
        ASSERT_TRUE(DecodeImageFile(path, decoded, &error)) << c.format << ": " << error;
        EXPECT_EQ(decoded.Width(), 12);
        EXPECT_EQ(decoded.Height(), 8);
    }
}

TEST(ImageCodec, FailuresAreReportedAndLeaveTheBitmapAlone)
{
    const std::vector<uint8_t> png = Encoded(Pattern(20, 20), "png");
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);
    std::vector<uint8_t> damagedHeader = png;
    damagedHeader[1] ^= 0xFF;  // breaks the PNG signature

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}}, {"garbage", garbage}, {"truncated", truncated}, {"damaged", damagedHeader}};
    for (const Case& c : cases) {
        TBitmap bitmap = Pattern(3, 2);
        const TBitmap before = bitmap;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, bitmap, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(SamePixels(before, bitmap)) << c.what;
    }
}

TEST(ImageCodec, DecodedSizeIsLimited)
{
    const std::vector<uint8_t> png = Encoded(Pattern(100, 50), "png");
    struct Case {
        TDecodeLimits limits;
        bool accepted;
    } cases[] = {
        {{100, 5000}, true},       // exactly at both limits
        {{99, 1'000'000}, false},  // one side too long
        {{1000, 4999}, false},     // too many pixels
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        std::string error;
        EXPECT_EQ(DecodeImage(png, bitmap, &error, c.limits), c.accepted) << c.limits.MaxSide << " " << error;
        EXPECT_EQ(bitmap.IsEmpty(), !c.accepted);
    }
}

TEST(ImageCodec, MissingFileIsReported)
{
    QTemporaryDir dir;
    TBitmap bitmap;
    std::string error;
    EXPECT_FALSE(DecodeImageFile(dir.filePath("absent.png").toStdString(), bitmap, &error));
    EXPECT_NE(error.find("absent.png"), std::string::npos);
}

TEST(ImageCodec, EmptyBitmapIsNotEncoded)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(EncodeImage(TBitmap(), "png", bytes, &error));
    EXPECT_FALSE(EncodeImage(Pattern(2, 2), "no-such-format", bytes, &error));
}

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> QtEncoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return std::vector<uint8_t>(data.begin(), data.end());
}

// A GIF of 29 bytes that declares 16000 x 15625 pixels (250 million).
const std::string_view kHugeGif(
    "GIF89a\x80\x3E\x09\x3D\x00\x00\x00"
    ",\x00\x00\x00\x00\x80\x3E\x09\x3D\x00"
    "\x02\x02\x44\x01\x00;",
    29);

}  // namespace

TEST(ImageCodec, OnlyTheOfferedFormatsAreRead)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    QImage tiny(4, 3, QImage::Format_ARGB32);
    tiny.fill(0xFF336699u);
    const Case refused[] = {
        {"icns", Bytes(std::string_view("icns\0\0\0\x1C" "ic07\0\0\0\x14" "\x89PNG\r\n\x1A\n\0\0\0\0", 28))},
        {"pbm", Bytes("P1\n2 2\n0 1\n1 0\n")},
        {"xpm", QtEncoded(tiny, "xpm")},
        {"ppm", QtEncoded(tiny, "ppm")},
        {"ico", QtEncoded(tiny, "ico")},
    };
    for (const Case& c : refused) {
        TBitmap bitmap = Pattern(2, 2);
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, bitmap, &error)) << c.what;
        EXPECT_EQ(error, "not a picture in a format the program reads") << c.what;
        EXPECT_EQ(bitmap.Width(), 2) << c.what;
    }
    EXPECT_EQ(platform::OfferedImageFormats(),
              (std::vector<std::string>{"png", "jpeg", "gif", "bmp", "tiff", "webp"}));
}

TEST(ImageCodec, DeclaredSizeIsCheckedAgainstTheMemoryBudget)
{
    TBitmap bitmap;
    std::string error;
    EXPECT_FALSE(DecodeImage(Bytes(kHugeGif), bitmap, &error));
    EXPECT_NE(error.find("picture too large (16000 x 15625)"), std::string::npos) << error;
    EXPECT_TRUE(bitmap.IsEmpty());

    // 100 x 50 ARGB pixels: 4 bytes in the bitmap and, for a codec that
    // decodes into a picture of its own (BMP), 4 more there; PNG decodes
    // straight into the bitmap.
    for (const auto& [format, perPixel] : {std::pair{"bmp", 8}, std::pair{"png", 4}}) {
        const std::vector<uint8_t> bytes = Encoded(Pattern(100, 50), format);
        TDecodeLimits limits;
        limits.MaxBytes = 100 * 50 * perPixel;
        EXPECT_TRUE(DecodeImage(bytes, bitmap, &error, limits)) << format << ": " << error;
        limits.MaxBytes -= 1;
        TBitmap refused;
        EXPECT_FALSE(DecodeImage(bytes, refused, &error, limits)) << format;
        EXPECT_NE(error.find("needs"), std::string::npos) << error;
        EXPECT_TRUE(refused.IsEmpty());
    }
}

// Pictures whose codec format is not ARGB are converted band by band: every
// row of a picture taller than a band comes out exact.
TEST(ImageCodec, OtherPixelFormatsConvertExactlyAcrossBands)
{
    const int w = 7, h = 150;
    QImage grey(w, h, QImage::Format_Grayscale8);
    QImage indexed(w, h, QImage::Format_Indexed8);
    indexed.setColorTable({0xFF102030u, 0xFFF0E0D0u, 0xFF00FF00u});
    QImage rgb(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            grey.scanLine(y)[x] = static_cast<uint8_t>(x * 30 + y);
            indexed.setPixel(x, y, static_cast<uint32_t>((x + y) % 3));
            rgb.setPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y << 16 | x << 8 | (x * y) % 256));
        }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        QImage expected;
    } cases[] = {
        {"grey png", QtEncoded(grey, "png"), grey},
        {"palette png", QtEncoded(indexed, "png"), indexed},
        {"rgb bmp", QtEncoded(rgb, "bmp"), rgb},
        {"rgb tiff", QtEncoded(rgb, "tiff"), rgb},
        {"palette gif", Bytes(std::string_view("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                                                "!\xF9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                                                "\x00\x02\x02\x44\x01\x00;",
                                                42)),
         QImage()},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.bytes, bitmap, &error)) << c.what << ": " << error;
        if (c.expected.isNull()) {  // the 1 x 1 GIF: its one pixel is transparent
            ASSERT_EQ(bitmap.Width(), 1);
            EXPECT_EQ(bitmap.Pixel(0, 0) >> 24, 0u) << c.what;
            continue;
        }
        const QImage want = c.expected.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(bitmap.Width(), w);
        ASSERT_EQ(bitmap.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(bitmap.Pixel(x, y), want.pixel(x, y)) << c.what << " at " << x << "," << y;
    }
}

// PNG pictures of every sample layout decode to exactly what Qt's own PNG
// reader gives, converted to ARGB: grey, grey with alpha, palettes with and
// without transparency, 1-bit, RGB, RGBA, 16-bit, and an interlaced picture.
TEST(ImageCodec, PngLayoutsDecodeAsQtDecodesThem)
{
    const int w = 37, h = 21;
    QImage rgba(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.setPixel(x, y, static_cast<uint32_t>((x * 7 + y) % 256) << 24 | static_cast<uint32_t>(x * 6) << 16 |
                                    static_cast<uint32_t>(y * 12) << 8 | static_cast<uint32_t>((x * y) % 256));
    QImage palette(w, h, QImage::Format_Indexed8);
    palette.setColorTable({0xFF102030u, 0x80F0E0D0u, 0x0000FF00u, 0xFFFFFFFFu});
    QImage opaquePalette(w, h, QImage::Format_Indexed8);
    opaquePalette.setColorTable({0xFF102030u, 0xFFF0E0D0u, 0xFF00FF00u});
    QImage mono(w, h, QImage::Format_Mono);
    mono.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            palette.setPixel(x, y, static_cast<uint32_t>((x + 2 * y) % 4));
            opaquePalette.setPixel(x, y, static_cast<uint32_t>((x + y) % 3));
            mono.setPixel(x, y, static_cast<uint32_t>((x ^ y) & 1));
        }
    const QImage layouts[] = {rgba,
                              rgba.convertToFormat(QImage::Format_RGB32),
                              rgba.convertToFormat(QImage::Format_Grayscale8),
                              rgba.convertToFormat(QImage::Format_Grayscale16),
                              rgba.convertToFormat(QImage::Format_RGBA64),
                              rgba.convertToFormat(QImage::Format_RGB888),
                              palette,
                              opaquePalette,
                              mono};
    std::vector<std::vector<uint8_t>> files;
    for (const QImage& image : layouts) files.push_back(QtEncoded(image, "png"));

    // Adam7 interlacing, written by libspng itself (Qt writes none).
    {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        ASSERT_NE(ctx, nullptr);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr{};
        ihdr.width = w;
        ihdr.height = h;
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        ihdr.interlace_method = SPNG_INTERLACE_ADAM7;
        ASSERT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = rgba.pixel(x, y);
                pixels.insert(pixels.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                             static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
            }
        ASSERT_EQ(spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
        size_t length = 0;
        int rc = 0;
        auto* png = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
        ASSERT_NE(png, nullptr);
        files.emplace_back(png, png + length);
        std::free(png);
        spng_ctx_free(ctx);
    }

    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        TBitmap bitmap;
        std::string error;
        ASSERT_TRUE(DecodeImage(files[i], bitmap, &error)) << error;
        const QImage qt = QImage::fromData(files[i].data(), static_cast<int>(files[i].size()), "png")
                              .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(bitmap.Width(), qt.width());
        ASSERT_EQ(bitmap.Height(), qt.height());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(bitmap.Pixel(x, y), qt.pixel(x, y)) << x << "," << y;
    }
}

// The fast levels of the encoder give the same pixels as the default.
TEST(ImageCodec, PngCompressionLevelsKeepThePixels)
{
    const TBitmap original = Pattern(40, 30);
    for (const int level : {0, 1, 2, 6, 9}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(platform::EncodePng(original, bytes, &error, level)) << error;
        TBitmap decoded;
        ASSERT_TRUE(DecodeImage(bytes, decoded, &error)) << error;
        EXPECT_TRUE(SamePixels(original, decoded)) << level;
    }
}

namespace {

// An 8-bit PNG written by libspng's encoder from raw samples in PNG order,
// every row with the one filter `filter` (an SPNG_FILTER_CHOICE value).
struct PngSpec {
    uint8_t colorType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int filter = SPNG_FILTER_CHOICE_ALL;
    bool interlaced = false;
    int paletteSize = 0;  // palette entries (indexed pictures)
    bool transparency = false;
};

int SamplesPerPixel(uint8_t colorType)
{
    switch (colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
        case SPNG_COLOR_TYPE_INDEXED:
            return 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        default:
            return 4;
    }
}

std::vector<uint8_t> SpngEncoded(const PngSpec& spec, int w, int h, uint32_t seed)
{
    const int n = SamplesPerPixel(spec.colorType);
    // Smooth ramps with noise in the low bits, so every branch of each
    // filter's predictor is taken; a few samples repeat the colour key.
    std::vector<uint8_t> samples(static_cast<size_t>(w) * h * n);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < n; ++k) {
                s = s * 1664525u + 1013904223u;
                uint8_t v = static_cast<uint8_t>(x * (3 + k) + y * (5 - k) + ((s >> 24) & 0x1F));
                if (spec.colorType == SPNG_COLOR_TYPE_INDEXED) v = static_cast<uint8_t>(v % (spec.paletteSize + 2));
                if ((s >> 8) % 7 == 0) v = 40;  // the colour key's sample
                samples[(static_cast<size_t>(y) * w + x) * n + k] = v;
            }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, spec.filter);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(w);
    ihdr.height = static_cast<uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = spec.colorType;
    ihdr.interlace_method = spec.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    if (spec.colorType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(spec.paletteSize);
        for (int i = 0; i < spec.paletteSize; ++i)
            plte.entries[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * i)};
        EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
    }
    if (spec.transparency) {
        spng_trns trns{};
        trns.gray = trns.red = trns.green = trns.blue = 40;
        trns.n_type3_entries = static_cast<uint32_t>(spec.paletteSize / 2);
        for (uint32_t i = 0; i < trns.n_type3_entries; ++i) trns.type3_alpha[i] = static_cast<uint8_t>(i * 50);
        EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
    }
    EXPECT_EQ(spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t length = 0;
    int rc = 0;
    auto* png = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
    std::vector<uint8_t> bytes(png, png + length);
    std::free(png);
    spng_ctx_free(ctx);
    return bytes;
}

// The picture as libspng's own decoder gives it (RGBA bytes, the colour key
// and palette transparency applied), as 0xAARRGGBB pixels.
std::vector<uint32_t> SpngDecoded(const std::vector<uint8_t>& png)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    size_t size = 0;
    EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size), 0);
    std::vector<uint8_t> rgba(size);
    EXPECT_EQ(spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS), 0);
    spng_ctx_free(ctx);
    std::vector<uint32_t> argb(size / 4);
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | static_cast<uint32_t>(rgba[4 * i]) << 16 |
                  static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    return argb;
}

void ExpectPixels(const TBitmap& bitmap, const std::vector<uint32_t>& expected, int w, int h)
{
    ASSERT_EQ(bitmap.Width(), w);
    ASSERT_EQ(bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(bitmap.Pixel(x, y), expected[static_cast<size_t>(y) * w + x]) << x << "," << y;
}

// Restores the worker count a test changed.
struct WorkerCountGuard {
    int saved = platform::WorkerCount();
    ~WorkerCountGuard() { platform::SetWorkerCount(saved); }
};

}  // namespace

// Every 8-bit sample layout, each row filter on its own and mixed, with and
// without transparency, decodes to the pixels libspng's decoder gives.
TEST(ImageCodec, PngRowFiltersAndLayoutsDecodeAsLibspngDecodesThem)
{
    const uint8_t types[] = {SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_INDEXED,
                             SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    const int filters[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB,   SPNG_FILTER_CHOICE_UP,
                           SPNG_FILTER_CHOICE_AVG,  SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL};
    for (const uint8_t type : types)
        for (const int filter : filters)
            for (const bool transparency : {false, true}) {
                if (transparency &&
                    (type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA))
                    continue;
                for (const int w : {1, 2, 45}) {
                    SCOPED_TRACE(testing::Message() << "type " << int{type} << " filter " << filter << " transparency "
                                                    << transparency << " width " << w);
                    PngSpec spec;
                    spec.colorType = type;
                    spec.filter = filter;
                    spec.transparency = transparency;
                    spec.paletteSize = 20;  // indices up to 21: two past the palette
                    const std::vector<uint8_t> png = SpngEncoded(spec, w, 19, 7u + w + filter);
                    TBitmap bitmap;
                    std::string error;
                    ASSERT_TRUE(DecodeImage(png, bitmap, &error)) << error;
                    ExpectPixels(bitmap, SpngDecoded(png), w, 19);
                }
            }
}

// Pictures large enough for the two-thread decode give the same pixels with
// one worker and with many; so do interlaced ones, which libspng decodes.
TEST(ImageCodec, PngDecodeIsTheSameWithOneThreadAndMany)
{
    WorkerCountGuard guard;
    const int w = 1501, h = 123;  // many bands, the last one short; rows longer than a checksum block
    for (const bool interlaced : {false, true})
        for (const uint8_t type : {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_INDEXED,
                                   SPNG_COLOR_TYPE_GRAYSCALE_ALPHA}) {
            SCOPED_TRACE(testing::Message() << "interlaced " << interlaced << " type " << int{type});
            PngSpec spec;
            spec.colorType = type;
            spec.interlaced = interlaced;
            spec.paletteSize = 200;
            spec.transparency = type == SPNG_COLOR_TYPE_INDEXED;
            const std::vector<uint8_t> png = SpngEncoded(spec, w, h, 99);
            const std::vector<uint32_t> expected = SpngDecoded(png);
            for (const int workers : {1, 8}) {
                platform::SetWorkerCount(workers);
                TBitmap bitmap;
                std::string error;
                ASSERT_TRUE(DecodeImage(png, bitmap, &error)) << error;
                ExpectPixels(bitmap, expected, w, h);
            }
        }
}

namespace {

// Offsets of a PNG's chunks: {start, data length, type}.
struct Chunk {
    size_t at;
    uint32_t length;
    std::string type;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& png)
{
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
                                static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
        chunks.push_back({at, length, std::string(png.begin() + at + 4, png.begin() + at + 8)});
        at += 12 + length;
    }
    return chunks;
}

// `png` with its image data replaced by `data` (one IDAT chunk, correct CRC).
std::vector<uint8_t> WithImageData(const std::vector<uint8_t>& png, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(png.begin(), png.begin() + 8);
    for (const Chunk& c : Chunks(png)) {
        if (c.type != "IDAT") {
            out.insert(out.end(), png.begin() + c.at, png.begin() + c.at + 12 + c.length);
            continue;
        }
        const uint32_t n = static_cast<uint32_t>(data.size());
        out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 'I', 'D', 'A', 'T'});
        out.insert(out.end(), data.begin(), data.end());
        uint32_t crc = crc32(0, out.data() + out.size() - n - 4, n + 4);
        out.insert(out.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                               static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    }
    return out;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

}  // namespace

// Damaged or cut-short PNG files are refused with a reason and leave the
// bitmap alone, with one worker and with many; so is a file that ends right
// after its image data (no end chunk), as libpng refuses it.
TEST(ImageCodec, DamagedPngDataIsRefused)
{
    WorkerCountGuard guard;
    const int w = 300, h = 240;  // large enough for two threads
    PngSpec spec;
    spec.colorType = SPNG_COLOR_TYPE_TRUECOLOR;
    const std::vector<uint8_t> png = SpngEncoded(spec, w, h, 5);
    const std::vector<Chunk> chunks = Chunks(png);
    const auto idat = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "IDAT"; });
    ASSERT_NE(idat, chunks.end());
    const size_t data = idat->at + 8;

    // The rows as stored (filter byte None), to build streams by hand.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 3 * w; ++x) raw.push_back(static_cast<uint8_t>(x + y));
    }
    std::vector<uint8_t> badFilter = raw;
    badFilter[static_cast<size_t>(h / 2) * (3 * w + 1)] = 5;  // no such filter
    std::vector<uint8_t> badAdler = Deflated(raw);
    badAdler.back() ^= 1;
    std::vector<uint8_t> brokenStream = Deflated(raw);
    for (size_t i = brokenStream.size() / 2; i < brokenStream.size() / 2 + 16; ++i) brokenStream[i] ^= 0x5A;
    std::vector<uint8_t> streamCutShort = Deflated(std::vector<uint8_t>(raw.begin(), raw.end() - 3 * w - 1));
    std::vector<uint8_t> extra = raw;
    extra.insert(extra.end(), 100, 7);  // data past the last row

    std::vector<uint8_t> badCrc = png;
    badCrc[data + idat->length - 1] ^= 0x01;  // the data, not the stored CRC: the CRC no longer matches
    // The last image data chunk's CRC, which is never needed to reach the rows.
    const Chunk& lastIdat = chunks[chunks.size() - 2];
    ASSERT_EQ(lastIdat.type, "IDAT");
    std::vector<uint8_t> badLastCrc = png;
    badLastCrc[lastIdat.at + 8 + lastIdat.length] ^= 0x80;
    std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(data + idat->length / 2));
    ASSERT_EQ(chunks.back().type, "IEND");
    std::vector<uint8_t> noEnd(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(chunks.back().at));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {
        {"damaged CRC", badCrc, false},
        {"damaged CRC of the last chunk", badLastCrc, false},
        {"cut inside the image data", truncated, false},
        {"unknown row filter", WithImageData(png, Deflated(badFilter)), false},
        {"damaged stream checksum", WithImageData(png, badAdler), false},
        {"damaged stream", WithImageData(png, brokenStream), false},
        {"a row missing", WithImageData(png, streamCutShort), false},
        {"no image data", WithImageData(png, {}), false},
        {"data past the last row", WithImageData(png, Deflated(extra)), true},
        {"no end chunk", noEnd, false},
    };
    for (const int workers : {1, 8}) {
        platform::SetWorkerCount(workers);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", workers " << workers);
            TBitmap bitmap = Pattern(3, 2);
            const TBitmap before = bitmap;
            std::string error;
            ASSERT_EQ(DecodeImage(c.bytes, bitmap, &error), c.decodes) << error;
            if (c.decodes) {
                EXPECT_EQ(bitmap.Width(), w);
                continue;
            }
            EXPECT_EQ(error.rfind("cannot decode picture: ", 0), 0u) << error;
            EXPECT_TRUE(SamePixels(before, bitmap));
        }
    }
}

// Pictures of several encoder stripes, at every kind of level: the file is
// the same with one worker and with many, and both this program's decoder
// and Qt's (libpng, which checks every CRC and the stream's checksum) give
// back every pixel.
TEST(ImageCodec, StripedPngEncodeIsValidAndTheSameWithOneThreadAndMany)
{
    WorkerCountGuard guard;
    const TBitmap original = testing_support::NoiseBitmap(301, 1100, 17);  // about 2.5 stripes
    const TBitmap smooth = Pattern(301, 1100);
    for (const TBitmap* picture : {&original, &smooth})
        for (const int level : {0, 1, 6, 9}) {
            SCOPED_TRACE(level);
            std::vector<uint8_t> one, many;
            platform::SetWorkerCount(1);
            ASSERT_TRUE(platform::EncodePng(*picture, one, nullptr, level));
            platform::SetWorkerCount(8);
            ASSERT_TRUE(platform::EncodePng(*picture, many, nullptr, level));
            EXPECT_EQ(one, many);
            TBitmap decoded;
            std::string error;
            ASSERT_TRUE(DecodeImage(many, decoded, &error)) << error;
            EXPECT_TRUE(SamePixels(*picture, decoded));
            const QImage qt = QImage::fromData(many.data(), static_cast<int>(many.size()), "png");
            ASSERT_FALSE(qt.isNull());
            EXPECT_TRUE(SamePixels(*picture, TBitmap::FromQImage(qt)));
        }
}

// A quality given for PNG chooses the compression level as Qt's own PNG
// writer does: the level zlib records in the stream's header is the same,
// and quality 100 stores the rows uncompressed (the fast hand-back file).
TEST(ImageCodec, PngQualityChoosesTheLevelAsQtDoes)
{
    const TBitmap picture = testing_support::NoiseBitmap(64, 48, 3);
    auto recordedLevel = [](const std::vector<uint8_t>& png) {
        for (const Chunk& c : Chunks(png))
            if (c.type == "IDAT") return png[c.at + 9] >> 6;  // FLEVEL of the zlib header
        return -1;
    };
    for (const int quality : {-1, 0, 30, 60, 90, 100}) {
        SCOPED_TRACE(quality);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(EncodeImage(picture, "png", ours, nullptr, quality));
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(quality);
        ASSERT_TRUE(writer.write(picture.AsQImage()));
        EXPECT_EQ(recordedLevel(ours), recordedLevel(std::vector<uint8_t>(data.begin(), data.end())));
        TBitmap decoded;
        ASSERT_TRUE(DecodeImage(ours, decoded));
        EXPECT_TRUE(SamePixels(picture, decoded));
        if (quality == 100) EXPECT_GT(ours.size(), size_t{64 * 48 * 4});
    }
}

namespace {

uint32_t Crc(const std::string& typeAndData)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
}

std::string BigEndian(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc(type + data));
}

// A one-row PNG written by hand: `row` holds the packed samples (filter
// None), `before` the chunks between the header and the image data, `after`
// what follows the image data (the end chunk unless told otherwise).
std::vector<uint8_t> HandPng(int width, int depth, int colourType, const std::string& row, const std::string& before,
                             const std::string& after = PngChunk("IEND", ""))
{
    const std::string header = BigEndian(static_cast<uint32_t>(width)) + BigEndian(1) +
                                std::string{static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    const std::string raw = std::string(1, '\0') + row;
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    const std::string file = std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + before +
                             PngChunk("IDAT", std::string(packed.begin(), packed.begin() + static_cast<long>(size))) +
                             after;
    return std::vector<uint8_t>(file.begin(), file.end());
}

std::string Bytes8(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
}

std::string Key16(std::initializer_list<int> samples)
{
    std::string s;
    for (const int v : samples) s += Bytes8({v >> 8, v & 0xFF});
    return s;
}

}  // namespace

// The corner cases where libspng and libpng part ways, decided as Debian's
// libpng 1.6 reads them (png_set_expand, png_set_tRNS_to_alpha, gray to RGB,
// read to png_read_end; the expected pixels were taken from it):
//  - a colour key sample above what the bit depth allows keys the pixels of
//    its low bits (libpng masks the key; libspng keys nothing);
//  - a low-depth grey picture keeps its scaled grey under zero alpha;
//  - a palette longer than 2^depth entries (1, 2 or 4 bits) is cut to that,
//    and a transparency chunk longer than the cut palette is ignored; more
//    than 256 entries are refused;
//  - the end chunk must be there, whole and undamaged, after the image data,
//    and no critical chunk may stand between; a damaged ancillary chunk, a
//    late IDAT chunk and bytes after the end chunk are ignored.
TEST(ImageCodec, PngCornerCasesAreReadAsLibpngReadsThem)
{
    const std::string red3 = Bytes8({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
    const std::string grey = Bytes8({0x10, 0x20});
    const std::string tail = PngChunk("IEND", "");
    std::string damagedText = PngChunk("tEXt", "ab");
    damagedText.back() ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        std::vector<uint32_t> pixels;  // empty: refused
    } cases[] = {
        {"8-bit grey, key 0x1FF", HandPng(2, 8, 0, Bytes8({0xFF, 0x7F}), PngChunk("tRNS", Key16({0x1FF}))),
         {0x00FFFFFFu, 0xFF7F7F7Fu}},
        {"8-bit RGB, key above 255", HandPng(2, 8, 2, Bytes8({0x10, 0x20, 0x30, 0x11, 0x20, 0x30}),
                                             PngChunk("tRNS", Key16({0x110, 0x120, 0x130}))),
         {0x00102030u, 0xFF112030u}},
        {"4-bit grey, key 0x13", HandPng(2, 4, 0, Bytes8({0x35}), PngChunk("tRNS", Key16({0x13}))),
         {0x00333333u, 0xFF555555u}},
        {"4-bit grey, key 5", HandPng(2, 4, 0, Bytes8({0x5A}), PngChunk("tRNS", Key16({5}))),
         {0x00555555u, 0xFFAAAAAAu}},
        {"2-bit grey, key 2", HandPng(4, 2, 0, Bytes8({0x1B}), PngChunk("tRNS", Key16({2}))),
         {0xFF000000u, 0xFF555555u, 0x00AAAAAAu, 0xFFFFFFFFu}},
        {"1-bit grey, key 1", HandPng(2, 1, 0, Bytes8({0x80}), PngChunk("tRNS", Key16({1}))),
         {0x00FFFFFFu, 0xFF000000u}},
        {"1-bit palette of 4", HandPng(2, 1, 3, Bytes8({0x40}), PngChunk("PLTE", red3)), {0xFFFF0000u, 0xFF00FF00u}},
        {"1-bit palette of 4, transparency of 4",
         HandPng(2, 1, 3, Bytes8({0x40}), PngChunk("PLTE", red3) + PngChunk("tRNS", Bytes8({10, 20, 30, 40}))),
         {0xFFFF0000u, 0xFF00FF00u}},
        {"1-bit palette of 4, transparency of 1",
         HandPng(2, 1, 3, Bytes8({0x40}), PngChunk("PLTE", red3) + PngChunk("tRNS", Bytes8({10}))),
         {0x0AFF0000u, 0xFF00FF00u}},
        {"2-bit palette of 5", HandPng(2, 2, 3, Bytes8({0x30}), PngChunk("PLTE", red3 + Bytes8({1, 2, 3}))),
         {0xFFFF0000u, 0xFF090909u}},
        {"8-bit palette of 257", HandPng(2, 8, 3, Bytes8({0, 1}), PngChunk("PLTE", std::string(257 * 3, '\x05'))),
         {}},
        {"8-bit palette, transparency longer than it",
         HandPng(2, 8, 3, Bytes8({0, 1}), PngChunk("PLTE", Bytes8({10, 20, 30, 40, 50, 60})) +
                                              PngChunk("tRNS", Bytes8({0, 9, 9}))),
         {0xFF0A141Eu, 0xFF28323Cu}},
        {"no end chunk", HandPng(2, 8, 0, grey, "", ""), {}},
        {"end chunk cut short", HandPng(2, 8, 0, grey, "", tail.substr(0, 6)), {}},
        {"end chunk damaged", HandPng(2, 8, 0, grey, "", tail.substr(0, 8) + BigEndian(0)), {}},
        {"ancillary chunk cut short", HandPng(2, 8, 0, grey, "", PngChunk("tEXt", "a").substr(0, 9)), {}},
        {"critical chunk after the data", HandPng(2, 8, 0, grey, "", PngChunk("ABCD", "x") + tail), {}},
        {"damaged ancillary chunk after the data", HandPng(2, 8, 0, grey, "", damagedText + tail),
         {0xFF101010u, 0xFF202020u}},
        {"late image data chunk", HandPng(2, 8, 0, grey, "", PngChunk("tEXt", "a") + PngChunk("IDAT", "") + tail),
         {0xFF101010u, 0xFF202020u}},
        {"bytes after the end chunk", HandPng(2, 8, 0, grey, "", tail + "garbage"), {0xFF101010u, 0xFF202020u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap bitmap;
        std::string error;
        const bool decoded = DecodeImage(c.png, bitmap, &error);
        ASSERT_EQ(decoded, !c.pixels.empty()) << error;
        if (!decoded) {
            EXPECT_EQ(error.rfind("cannot decode picture: ", 0), 0u) << error;
            continue;
        }
        ExpectPixels(bitmap, c.pixels, static_cast<int>(c.pixels.size()), 1);
    }
}

// The hand-written row decoder of 8-bit pictures against libspng's, on the
// corner cases of each kind: palettes of 1 and 256 entries, transparency
// shorter and longer than the palette, indices past it, colour keys in and
// above range (libspng keys nothing above range, so its answer is taken
// with the key's low bits written in), image data in many chunks, empty
// ones among them, and pictures large enough for two threads.
TEST(ImageCodec, PngRowDecoderCornerCasesDecodeAsLibspngDecodesThem)
{
    WorkerCountGuard guard;
    const auto rewrite = [](std::vector<uint8_t> png, const std::string& type, const std::string& data) {
        std::vector<uint8_t> out(png.begin(), png.begin() + 8);
        bool written = false;
        for (const Chunk& c : Chunks(png)) {
            if (!written && (c.type == type || c.type == "IDAT")) {
                const std::string chunk = PngChunk(type, data);
                out.insert(out.end(), chunk.begin(), chunk.end());
                written = true;
            }
            if (c.type != type)
                out.insert(out.end(), png.begin() + static_cast<long>(c.at),
                           png.begin() + static_cast<long>(c.at + 12 + c.length));
        }
        return out;
    };
    // The image data split into chunks of `size` bytes with an empty chunk
    // after the first.
    const auto split = [](const std::vector<uint8_t>& png, size_t size) {
        std::vector<uint8_t> out(png.begin(), png.begin() + 8);
        std::string data;
        for (const Chunk& c : Chunks(png))
            if (c.type == "IDAT") data.append(png.begin() + static_cast<long>(c.at + 8),
                                              png.begin() + static_cast<long>(c.at + 8 + c.length));
        for (const Chunk& c : Chunks(png)) {
            if (c.type == "IDAT") {
                if (data.empty()) continue;
                std::string chunks;
                for (size_t at = 0; at < data.size(); at += size) {
                    chunks += PngChunk("IDAT", data.substr(at, size));
                    if (at == 0) chunks += PngChunk("IDAT", "");
                }
                out.insert(out.end(), chunks.begin(), chunks.end());
                data.clear();
                continue;
            }
            out.insert(out.end(), png.begin() + static_cast<long>(c.at),
                       png.begin() + static_cast<long>(c.at + 12 + c.length));
        }
        return out;
    };
    struct Case {
        const char* what;
        uint8_t type;
        int paletteSize;
        std::string trns;        // written over the encoder's (empty: none)
        std::string oracleTrns;  // what libspng is given instead, when it differs
    };
    std::string opaque256;
    for (int i = 0; i < 256; ++i) opaque256 += static_cast<char>(i);
    const Case cases[] = {
        {"grey, key in range", SPNG_COLOR_TYPE_GRAYSCALE, 0, Key16({40}), ""},
        {"grey, key above range", SPNG_COLOR_TYPE_GRAYSCALE, 0, Key16({0x128}), Key16({40})},
        {"grey, key 0xFFFF", SPNG_COLOR_TYPE_GRAYSCALE, 0, Key16({0xFFFF}), Key16({0xFF})},
        {"RGB, key in range", SPNG_COLOR_TYPE_TRUECOLOR, 0, Key16({40, 40, 40}), ""},
        {"RGB, one sample above range", SPNG_COLOR_TYPE_TRUECOLOR, 0, Key16({40, 0x328, 40}), Key16({40, 40, 40})},
        {"grey and alpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 0, "", ""},
        {"RGBA", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, "", ""},
        {"palette of 1, indices past it", SPNG_COLOR_TYPE_INDEXED, 1, "", ""},
        {"palette of 256, transparency of 256", SPNG_COLOR_TYPE_INDEXED, 256, opaque256, ""},
        {"palette of 20, transparency of 3", SPNG_COLOR_TYPE_INDEXED, 20, Bytes8({0, 128, 255}), ""},
        {"palette of 20, transparency longer than it", SPNG_COLOR_TYPE_INDEXED, 20, std::string(21, '\x07'), ""},
    };
    for (const Case& c : cases)
        for (const auto& [w, h] : {std::pair{45, 19}, std::pair{300, 240}})
            for (const size_t chunkSize : {size_t{1} << 20, size_t{997}})
                for (const int workers : {1, 8}) {
                    SCOPED_TRACE(testing::Message() << c.what << ", " << w << "x" << h << ", chunks of " << chunkSize
                                                    << ", workers " << workers);
                    platform::SetWorkerCount(workers);
                    PngSpec spec;
                    spec.colorType = c.type;
                    spec.paletteSize = c.paletteSize;
                    std::vector<uint8_t> png = SpngEncoded(spec, w, h, 17u + static_cast<uint32_t>(w));
                    std::vector<uint8_t> oracle = png;
                    if (!c.trns.empty()) {
                        png = rewrite(png, "tRNS", c.trns);
                        oracle = rewrite(oracle, "tRNS", c.oracleTrns.empty() ? c.trns : c.oracleTrns);
                    }
                    png = split(png, chunkSize);
                    TBitmap bitmap;
                    std::string error;
                    ASSERT_TRUE(DecodeImage(png, bitmap, &error)) << error;
                    ExpectPixels(bitmap, SpngDecoded(oracle), w, h);
                }
}
