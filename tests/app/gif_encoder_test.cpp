/*
 * Checks the GIF encoder mostly by round trips: frames are built as QImages, encoded to bytes in
 * memory, decoded again and compared by their largest channel difference. Colours taken from the
 * palette must come back unchanged, while a gradient may be off by a bounded amount. The last test
 * covers empty input and a file that cannot be written.
 */
#include "tools/gif_encoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <random>

#include "support/qt_application.h"

namespace {

// Frames decoded by Qt's own GIF reader: a different implementation.
std::vector<QImage> Decode(const std::vector<uint8_t>& bytes)
{
    // The buffer reads from this array without owning it, so the array must outlive the reader.
    // Reading stops at the first failure as well as at the end, which is why callers check the
    // frame count.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    QImage frame;
    while (reader.read(&frame)) frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    return frames;
}

// Walks the size of the first image only, so the second must be at least as large.
int MaxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

TEST(GifEncoder, FlatColoursOfThePaletteComeBackExactly)
{
    testing_support::EnsureQApplication("test_app");
    std::vector<gif::TFrame> frames;
    // The last colour is a palette level in each channel: 51 is 1 * 51, 85 is 2 * 255 / 6 and 102
    // is 2 * 51.
    for (QColor c : {QColor(0, 0, 0), QColor(255, 255, 255), QColor(255, 0, 0), QColor(51, 85, 102)}) {
        QImage image(33, 17, QImage::Format_RGB32);
        image.fill(c);
        frames.push_back({image, 5});
    }
    const std::vector<QImage> back = Decode(gif::EncodeGif(frames));
    ASSERT_EQ(back.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(back[i].size(), QSize(33, 17));
        EXPECT_EQ(MaxDifference(back[i], frames[i].Image), 0) << i;
    }
}

TEST(GifEncoder, NoisyFramesFillTheCodeTable)
{
    testing_support::EnsureQApplication("test_app");
    // Random pixels of the palette: LZW passes 4096 codes and clears.
    std::mt19937 rng(7);
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            // Six, seven and six levels make 252 colours. The green division truncates, so level 3
            // is 127.
            const int r = static_cast<int>(rng() % 6) * 51, g = static_cast<int>(rng() % 7) * 255 / 6,
                      b = static_cast<int>(rng() % 6) * 51;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    const std::vector<QImage> back = Decode(gif::EncodeGif({{image, 10}, {image.mirrored(), 10}}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(MaxDifference(back[0], image), 0);
    EXPECT_EQ(MaxDifference(back[1], image.mirrored()), 0);
}

TEST(GifEncoder, GradientsStayClose)
{
    testing_support::EnsureQApplication("test_app");
    // Channel values here run in steps of 4 up to 252, and the constant blue of 128 lies between
    // the levels 102 and 153, so exact results cannot be expected.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    const std::vector<QImage> back = Decode(gif::EncodeGif({{image, 10}}));
    ASSERT_EQ(back.size(), 1u);
    // Error diffusion over levels 51 apart: each pixel within one level.
    EXPECT_LE(MaxDifference(back[0], image), 51);
}

TEST(GifEncoder, NothingToWrite)
{
    EXPECT_TRUE(gif::EncodeGif({}).empty());
    // A list whose only frame is a null image gives no bytes, just like an empty list.
    EXPECT_TRUE(gif::EncodeGif({{QImage(), 5}}).empty());
    EXPECT_FALSE(gif::WriteGif("/nonexistent-folder/x.gif", {{QImage(4, 4, QImage::Format_RGB32), 5}}));
}

}  // namespace
