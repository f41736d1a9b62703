/*
 * Checks the picture codec from both ends. Bitmaps built by Pattern are encoded and decoded back,
 * while files written by Qt or libspng, or spelled out as bytes, go to the decoder alone. Results
 * are compared pixel by pixel with the source picture or with what Qt reads from the same bytes.
 * The refusals matter as much: bad, unoffered or oversized input has to return false and leave the
 * target bitmap as it was. The tests share helpers but no state, so they can run in any order.
 */
#include "platform/files/image_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <spng.h>

#include <cstdlib>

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
    // The pixel at (2, 3) gets alpha 255 - 14 = 241, red 40, green 90 and blue 6, which makes
    // 0xF1285A06. Red fits its byte up to x = 12 and green up to y = 8. In wider or taller
    // pictures the channels run into each other, but the unsigned casts keep the value well
    // defined and the same on each call, which is what a comparison needs.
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
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. A failed encode is therefore recorded and the caller goes on with
    // whatever bytes there are.
    EXPECT_TRUE(EncodeImage(b, format, bytes, &error)) << error;
    return bytes;
}

}  // namespace

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndAlpha)
{
    // At 9 x 6 no channel overflows: alpha runs from 255 down to 199, red to 160, green to 150 and
    // blue to 40. A swap of two channels therefore changes pixels, and so does a lost or
    // premultiplied alpha.
    const TBitmap original = Pattern(9, 6);
    TBitmap decoded;
    std::string error;
    ASSERT_TRUE(DecodeImage(Encoded(original, "png"), decoded, &error)) << error;
    EXPECT_TRUE(SamePixels(original, decoded));
}

TEST(ImageCodec, FormatsAreSniffedFromTheBytes)
{
    // The folder and the pictures written into it are deleted when dir goes out of scope, also
    // when an ASSERT leaves the test early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A PNG and a JPEG stored under misleading extensions still decode.
    struct Case {
        const char* format;
        // The BMP gets no extension at all, so its name gives no hint, right or wrong.
        const char* fileName;
    } cases[] = {{"png", "picture.jpg"}, {"jpg", "picture.png"}, {"bmp", "picture"}};
    for (const Case& c : cases) {
        const TBitmap original = Pattern(12, 8);
        const std::string path = dir.filePath(c.fileName).toStdString();
        ASSERT_TRUE(platform::WriteFileBytes(path, Encoded(original, c.format)));
        TBitmap decoded;
        std::string error;
        ASSERT_TRUE(DecodeImageFile(path, decoded, &error)) << c.format << ": " << error;
        // Only the size is compared, because JPEG is lossy and stores no alpha, so its pixels
        // can't match the pattern.
        EXPECT_EQ(decoded.Width(), 12);
        EXPECT_EQ(decoded.Height(), 8);
    }
}

TEST(ImageCodec, FailuresAreReportedAndLeaveTheBitmapAlone)
{
    const std::vector<uint8_t> png = Encoded(Pattern(20, 20), "png");
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    // A PNG starts with an 8-byte signature and a 25-byte header chunk. Cutting at 40 keeps those
    // 33 bytes and breaks off inside the next chunk, so the size can still be read but there are
    // no pixels. This catches a decoder that prepares its output as soon as it knows the size.
    std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);
    std::vector<uint8_t> damagedHeader = png;
    damagedHeader[1] ^= 0xFF;  // breaks the PNG signature

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}}, {"garbage", garbage}, {"truncated", truncated}, {"damaged", damagedHeader}};
    for (const Case& c : cases) {
        // The target starts with a picture of its own, so a decoder that clears or resizes it
        // before failing is caught by the comparison below.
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
    // The picture has a longest side of 100 and 100 * 50 = 5000 pixels. Each refused case breaks
    // one limit and stays well within the other, which shows that the two are checked separately.
    // Both limits are inclusive.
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
        // The bitmap starts empty, so it must be filled exactly when the picture is accepted.
        EXPECT_EQ(bitmap.IsEmpty(), !c.accepted);
    }
}

TEST(ImageCodec, MissingFileIsReported)
{
    QTemporaryDir dir;
    TBitmap bitmap;
    std::string error;
    // The new folder is empty, so the file can't exist. The message has to name it, since the
    // caller may have nothing else to show.
    EXPECT_FALSE(DecodeImageFile(dir.filePath("absent.png").toStdString(), bitmap, &error));
    EXPECT_NE(error.find("absent.png"), std::string::npos);
}

TEST(ImageCodec, EmptyBitmapIsNotEncoded)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // Two separate reasons to refuse: no pixels with a good format name, then good pixels with an
    // unknown name.
    EXPECT_FALSE(EncodeImage(TBitmap(), "png", bytes, &error));
    EXPECT_FALSE(EncodeImage(Pattern(2, 2), "no-such-format", bytes, &error));
}

namespace {

// Zero bytes survive only if the caller passes a view with an explicit length. A bare literal is
// measured up to its first zero, which is enough for the plain text PBM below.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes through Qt instead of EncodeImage, so the decoder also meets formats and pixel layouts
// that a TBitmap can't express. As in Encoded, a failed save is recorded without stopping the
// caller.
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
    // The icns entry has a PNG signature inside it but not at its start, so recognising a format
    // must not mean searching the data for a known signature. The last three are proper pictures
    // that Qt itself can write, and they are refused all the same.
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
        // The exact text matters: it separates a format that isn't offered from a damaged file of
        // an offered one.
        EXPECT_EQ(error, "not a picture in a format the program reads") << c.what;
        EXPECT_EQ(bitmap.Width(), 2) << c.what;
    }
    // The order and the spelling are part of the check. The list says "jpeg", although the encoder
    // also takes "jpg", as used further up.
    EXPECT_EQ(platform::OfferedImageFormats(),
              (std::vector<std::string>{"png", "jpeg", "gif", "bmp", "tiff", "webp"}));
}

TEST(ImageCodec, DeclaredSizeIsCheckedAgainstTheMemoryBudget)
{
    TBitmap bitmap;
    std::string error;
    // The input is 29 bytes long, yet 250 million pixels at 4 bytes each would need 1,000,000,000
    // bytes. The refusal has to come from the declared size, before memory is taken for the
    // pixels.
    EXPECT_FALSE(DecodeImage(Bytes(kHugeGif), bitmap, &error));
    EXPECT_NE(error.find("picture too large (16000 x 15625)"), std::string::npos) << error;
    EXPECT_TRUE(bitmap.IsEmpty());

    // 100 x 50 ARGB pixels: 4 bytes in the bitmap and, for a codec that
    // decodes into a picture of its own (BMP), 4 more there; PNG decodes
    // straight into the bitmap.
    for (const auto& [format, perPixel] : {std::pair{"bmp", 8}, std::pair{"png", 4}}) {
        const std::vector<uint8_t> bytes = Encoded(Pattern(100, 50), format);
        TDecodeLimits limits;
        // This is the exact need: 40000 bytes for the BMP and 20000 for the PNG. That amount is
        // accepted and one byte less is refused, so a codec that starts or stops using a second
        // picture shows up here.
        limits.MaxBytes = 100 * 50 * perPixel;
        EXPECT_TRUE(DecodeImage(bytes, bitmap, &error, limits)) << format << ": " << error;
        limits.MaxBytes -= 1;
        // A new bitmap is needed because the one above now holds the accepted picture and could
        // not show that a refusal stored nothing.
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
            // The value grows by one per row and wraps at 256, so x = 6, y = 100 gives 280 - 256 =
            // 24. Neighbouring rows differ, which exposes a row repeated or skipped where two
            // bands meet.
            grey.scanLine(y)[x] = static_cast<uint8_t>(x * 30 + y);
            indexed.setPixel(x, y, static_cast<uint32_t>((x + y) % 3));
            // Red holds the row number and green the column. Both fit a byte, as y stays below 150
            // and x below 7, so a wrong pixel tells where it came from.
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
        // A null expected picture marks the case that is checked by hand. Only the alpha is
        // tested, so the colour stored under a transparent pixel is left open.
        if (c.expected.isNull()) {  // the 1 x 1 GIF: its one pixel is transparent
            ASSERT_EQ(bitmap.Width(), 1);
            EXPECT_EQ(bitmap.Pixel(0, 0) >> 24, 0u) << c.what;
            continue;
        }
        // The source picture serves as the truth because the formats in this table store these
        // pixels without loss.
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
    // Neither side is a multiple of 8. A 1-bit row takes 5 bytes with 3 bits unused, and the 8 x 8
    // blocks of Adam7 are cut off at the right and bottom edges.
    const int w = 37, h = 21;
    QImage rgba(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.setPixel(x, y, static_cast<uint32_t>((x * 7 + y) % 256) << 24 | static_cast<uint32_t>(x * 6) << 16 |
                                    static_cast<uint32_t>(y * 12) << 8 | static_cast<uint32_t>((x * y) % 256));
    QImage palette(w, h, QImage::Format_Indexed8);
    // The entries cover opaque, half transparent and fully transparent colours. The third keeps a
    // green value under alpha 0, and that has to come out as Qt gives it.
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
    // The Grayscale16 and RGBA64 versions are written with 16-bit samples, so cutting them down to
    // 8 bits must give the same values as Qt's conversion.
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
        // Must be set before encoding starts, otherwise there is no finished buffer to fetch at
        // the end.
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
                // Turns an ARGB word into the byte order R, G, B, A that an 8-bit truecolour PNG
                // with alpha uses: 0x80112233 becomes 11 22 33 80. SPNG_FMT_PNG below means the
                // pixels are already in the layout set in the header.
                pixels.insert(pixels.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                             static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
            }
        ASSERT_EQ(spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
        size_t length = 0;
        int rc = 0;
        auto* png = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
        ASSERT_NE(png, nullptr);
        files.emplace_back(png, png + length);
        // The buffer belongs to the caller once it is fetched and comes from malloc, hence free.
        // The line above has copied it by then.
        std::free(png);
        spng_ctx_free(ctx);
    }

    for (size_t i = 0; i < files.size(); ++i) {
        // Puts the index into failure messages: 0 to 8 are the layouts in the order listed and 9
        // is the interlaced picture.
        SCOPED_TRACE(i);
        TBitmap bitmap;
        std::string error;
        ASSERT_TRUE(DecodeImage(files[i], bitmap, &error)) << error;
        // Qt reads the same bytes, so the two readers are compared on the file itself and nothing
        // the writer changed can disturb the result.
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
    // Only the decoded pixels are compared. The bytes and the file size may differ from level to
    // level.
    for (const int level : {0, 1, 2, 6, 9}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(platform::EncodePng(original, bytes, &error, level)) << error;
        TBitmap decoded;
        ASSERT_TRUE(DecodeImage(bytes, decoded, &error)) << error;
        EXPECT_TRUE(SamePixels(original, decoded)) << level;
    }
}
