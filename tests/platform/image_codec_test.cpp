#include "platform/image_codec.h"

#include <gtest/gtest.h>

#include <QDir>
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
