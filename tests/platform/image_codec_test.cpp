#include "platform/files/image_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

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

    // 100 x 50 ARGB pixels: 4 bytes in the bitmap and 4 in the codec's picture.
    const std::vector<uint8_t> png = Encoded(Pattern(100, 50), "png");
    TDecodeLimits limits;
    limits.MaxBytes = 100 * 50 * 8;
    EXPECT_TRUE(DecodeImage(png, bitmap, &error, limits)) << error;
    limits.MaxBytes -= 1;
    TBitmap refused;
    EXPECT_FALSE(DecodeImage(png, refused, &error, limits));
    EXPECT_NE(error.find("needs"), std::string::npos) << error;
    EXPECT_TRUE(refused.IsEmpty());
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
