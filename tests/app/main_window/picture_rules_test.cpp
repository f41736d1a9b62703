/*
 * Checks the rules the main window applies to pictures: limiting their size and decoding memory,
 * opening and saving files, proposing names, enabling actions and computing the zoom rectangle.
 * Most tests feed fixed numbers to free functions and compare the answers with values worked out
 * by hand. The tests that read or write files do so in a temporary folder, and those that need
 * Qt's application object call EnsureQApplication before anything else. Pictures travel as TBitmap
 * with 0xAARRGGBB pixels, and saved files are read back through QImage so that the result is
 * judged independently of the code that wrote it.
 */
#include "app/main_window/picture_rules.h"

#include "app/main_window/image_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <fstream>

#include "support/qt_application.h"

namespace {

using app::TPictureSize;

TEST(PictureRules, ReducedSizeTable)
{
    struct Case {
        int w, h;
        bool reduced;
        TPictureSize size;
    };
    // The longer side is limited to 3500 and a side of exactly 3500 is left alone. The shorter
    // side is cut down, not rounded up: 2000 * 3500 / 3501 = 1999.4 gives 1999. It never reaches
    // zero either: for 40000 x 1 the scaled height is 0.09, and 1 is expected.
    const Case cases[] = {
        {3500, 2000, false, {}},          {3501, 2000, true, {3500, 1999}}, {7000, 3000, true, {3500, 1500}},
        {3000, 7000, true, {1500, 3500}}, {2000, 3500, false, {}},          {40000, 1, true, {3500, 1}},
        {5000, 4000, true, {3500, 2800}},
    };
    for (const Case& c : cases) {
        const auto r = app::ReducedSize(c.w, c.h);
        EXPECT_EQ(r.has_value(), c.reduced) << c.w << "x" << c.h;
        // Without a result there is no size to compare, so the {} in the unreduced rows only fills
        // the field.
        if (r) EXPECT_EQ(*r, c.size) << c.w << "x" << c.h;
    }
}

TEST(PictureRules, WorkingCopyIsOpaqueAndScaled)
{
    testing_support::EnsureQApplication("test_app");
    platform::TBitmap raw(8, 4);
    // Every source pixel has alpha 0x40, so no averaging of neighbours could give 0xFF. The full
    // alpha checked below can only come from the reduction making the copy opaque.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) raw.SetPixel(x, y, 0x40FF0000u);  // translucent red
    const platform::TBitmap copy = app::ReduceWorkingCopy(raw, {4, 2});
    ASSERT_EQ(copy.Width(), 4);
    ASSERT_EQ(copy.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(copy.Pixel(x, y) >> 24, 0xFFu);
}

TEST(PictureRules, DecodeBudgetFromMemory)
{
    // The budget is half the memory, held between bounds: an unknown size of 0 gives 1 GiB, 3 GiB
    // gives 1.5 GiB (3 << 29), and 64 GiB is capped at 2 GiB instead of 32. The shifts are done on
    // int64_t because these values do not fit in an int.
    EXPECT_EQ(app::DecodeBudget(0), int64_t{1} << 30);
    EXPECT_EQ(app::DecodeBudget(int64_t{3} << 30), int64_t{3} << 29);
    EXPECT_EQ(app::DecodeBudget(int64_t{64} << 30), int64_t{2} << 30);
}

TEST(PictureRules, OpenKeepsThePictureOnFailure)
{
    testing_support::EnsureQApplication("test_app");
    QTemporaryDir dir;
    const std::string bad = dir.filePath("not a picture.png").toStdString();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the file is opened as a picture.
    std::ofstream(bad) << "this is text";
    platform::TBitmap picture(3, 2);
    // A marked pixel in a picture of unusual size shows whether a failed open cleared, resized or
    // partly overwrote the caller's bitmap.
    picture.SetPixel(1, 1, 0xFF123456u);
    std::string message;
    EXPECT_FALSE(app::OpenPictureFile(bad, picture, message));
    EXPECT_NE(message.find("not a picture.png"), std::string::npos);
    ASSERT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Pixel(1, 1), 0xFF123456u);

    // A good picture replaces it; Qt's allocation limit now follows the budget.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(image.save(good));
    ASSERT_TRUE(app::OpenPictureFile(good.toStdString(), picture, message)) << message;
    EXPECT_EQ(picture.Width(), 20);
    // PNG is lossless, so the colour must come back exactly: 10, 200, 30 is 0A, C8, 1E in
    // hexadecimal, with full alpha.
    EXPECT_EQ(picture.Pixel(5, 5), 0xFF0AC81Eu);
    // Qt counts this limit in megabytes, so 1024 stands for 1 GiB. Qt's own default of 256 would
    // fail here, which proves that opening a picture raised it.
    EXPECT_GE(QImageReader::allocationLimit(), 1024);
}

TEST(PictureRules, BonusPackExtensionIsCaseSensitive)
{
    EXPECT_TRUE(app::IsBonusPackFile("/a/pack.vrxbp"));
    EXPECT_FALSE(app::IsBonusPackFile("/a/pack.VRXBP"));
    // The extension must end the name; a longer one that merely begins the same way does not
    // count.
    EXPECT_FALSE(app::IsBonusPackFile("/a/pack.vrxbpx"));
}

TEST(PictureRules, SaveNameProposal)
{
    // The first path wins when it is not empty, and only its file name is kept. Otherwise the name
    // comes from the second path, where the exchange extension, in either case, becomes .jpg and a
    // normal extension such as .tif stays.
    EXPECT_EQ(app::ProposeSaveName("/home/u/Pictures/cat.png", "/x/y.VRQX2"), "cat.png");
    EXPECT_EQ(app::ProposeSaveName("", "/tmp/exchange.VRQX2"), "exchange.jpg");
    EXPECT_EQ(app::ProposeSaveName("", "/tmp/exchange.vrqx2"), "exchange.jpg");
    EXPECT_EQ(app::ProposeSaveName("", "/tmp/photo.tif"), "photo.tif");
    EXPECT_EQ(app::ProposeSaveName("", ""), "");
    EXPECT_EQ(app::SaveTarget("/p/result"), "/p/result.jpg");
    // Only a dot in the last path component counts as an extension. Searching the whole path would
    // find the one in "p.d" and leave the file without .jpg.
    EXPECT_EQ(app::SaveTarget("/p.d/result"), "/p.d/result.jpg");
    EXPECT_EQ(app::SaveTarget("/p/result.png"), "/p/result.png");
}

TEST(PictureRules, SaveAtDeliveredSizeThroughTemporaryFile)
{
    testing_support::EnsureQApplication("test_app");
    QTemporaryDir dir;
    // The bitmap is smaller than the 50 x 40 asked for, in the same 5:4 ratio, so the size read
    // back shows that the file follows the arguments and not the bitmap. The green ramp reaches 34
    // * 7 = 238 and stays inside its byte.
    platform::TBitmap picture(35, 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 35; ++x) picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 7 << 8));
    std::string message;
    for (const char* name : {"out.png", "out.jpg", "out.JPEG", "out.bmp"}) {
        const std::string path = dir.filePath(name).toStdString();
        ASSERT_TRUE(app::SavePictureFile(picture, 50, 40, path, message)) << name << ": " << message;
        const QImage back(QString::fromStdString(path));
        EXPECT_EQ(back.size(), QSize(50, 40)) << name;
    }
    // No encoder for ".jp2": an error, and the old file stays as it was.
    const std::string jp2 = dir.filePath("keep.jp2").toStdString();
    std::ofstream(jp2) << "old";
    EXPECT_EQ(app::EncoderFormatOf(jp2), "");
    EXPECT_FALSE(app::SavePictureFile(picture, 50, 40, jp2, message));
    EXPECT_NE(message.find("keep.jp2"), std::string::npos);
    std::ifstream in(jp2);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "old");
    // A folder that cannot be written: reported, nothing left behind.
    EXPECT_FALSE(app::SavePictureFile(picture, 50, 40, dir.filePath("missing/out.png").toStdString(), message));
    // An empty picture is not saved.
    EXPECT_FALSE(app::SavePictureFile(platform::TBitmap(), 50, 40, dir.filePath("e.png").toStdString(), message));
}

// A result that is not opaque: the window draws it over the picture area's
// black, a saved JPEG or BMP is that same picture, a PNG keeps the alpha.
TEST(PictureRules, WhatIsNotOpaqueIsSavedAsTheWindowShowsIt)
{
    testing_support::EnsureQApplication("test_app");
    // Tiles of 16 x 16 (JPEG's blocks) of one colour each; the expected
    // colour over black is worked out by hand: c * a / 255.
    const struct {
        // Colours are stored unmultiplied. For 0x80FF8000 the alpha is 128: red 255 * 128 / 255 =
        // 128 (0x80) and green 128 * 128 / 255 = 64 (0x40), hence 0xFF804000.
        uint32_t Pixel;
        QRgb OverBlack;
    } tiles[] = {
        {0x00FFFFFFu, 0xFF000000u},  // a hole of white: black, never white
        {0x80FF8000u, 0xFF804000u},  // half red-orange
        {0x40204060u, 0xFF081018u},
        {0xFF30C0F0u, 0xFF30C0F0u},  // opaque: as it is
    };
    const int n = static_cast<int>(std::size(tiles));
    platform::TBitmap picture(16 * n, 16);
    for (int t = 0; t < n; ++t)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) picture.SetPixel(t * 16 + x, y, tiles[t].Pixel);
    // Compares the three colour channels separately and ignores alpha, since the pictures compared
    // with it are converted to RGB32 first.
    auto near = [](QRgb a, QRgb b, int tolerance) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };

    // The picture control.
    app::TImageView view;
    view.resize(16 * n, 16);
    view.SetBitmap(picture);
    // grab() renders the widget without showing it. The view has the size of the picture, so the
    // centre of tile t is at x = 16 * t + 8, away from edges where neighbouring colours could mix.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int t = 0; t < n; ++t)
        EXPECT_TRUE(near(shown.pixel(t * 16 + 8, 8), tiles[t].OverBlack, 1))
            << "tile " << t << " shows " << std::hex << shown.pixel(t * 16 + 8, 8);

    QTemporaryDir dir;
    std::string message;
    // BMP only needs room for rounding in the blend, whereas JPEG also loses precision in its
    // compression.
    const struct {
        const char* Name;
        int Tolerance;
    } files[] = {{"out.bmp", 1}, {"out.jpg", 6}};
    for (const auto& f : files) {
        const std::string path = dir.filePath(f.Name).toStdString();
        ASSERT_TRUE(app::SavePictureFile(picture, 16 * n, 16, path, message)) << message;
        const QImage back = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
        for (int t = 0; t < n; ++t)
            EXPECT_TRUE(near(back.pixel(t * 16 + 8, 8), tiles[t].OverBlack, f.Tolerance))
                << f.Name << " tile " << t << " is " << std::hex << back.pixel(t * 16 + 8, 8);
    }
    const std::string png = dir.filePath("out.png").toStdString();
    ASSERT_TRUE(app::SavePictureFile(picture, 16 * n, 16, png, message)) << message;
    const QImage back = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
    for (int t = 1; t < n; ++t) EXPECT_EQ(back.pixel(t * 16 + 8, 8), tiles[t].Pixel) << "png tile " << t;
    // The first tile is left out of the exact comparison above because its colour is invisible at
    // alpha 0; only its transparency matters.
    EXPECT_EQ(qAlpha(back.pixel(8, 8)), 0);
}

TEST(PictureRules, DstTakesTheFullSizeOnlyWhileReduced)
{
    using app::ResizeDstImage;
    platform::TBitmap shown(50, 40), full(100, 80);
    // Different colours tell the two sources apart: the reduced case must have the size of the
    // full picture but the grey of the displayed one, up to the last pixel at (99, 79).
    shown.Clear(0xFF808080u);
    full.Clear(0xFF000000u);
    platform::TBitmap dst = ResizeDstImage(shown, false, full);
    EXPECT_EQ(dst.Width(), 50);
    EXPECT_EQ(dst.Height(), 40);
    dst = ResizeDstImage(shown, true, full);
    EXPECT_EQ(dst.Width(), 100);
    EXPECT_EQ(dst.Height(), 80);
    EXPECT_EQ(dst.Pixel(99, 79), 0xFF808080u);
    // Reduced without a full-size picture: the displayed one as it is.
    EXPECT_EQ(ResizeDstImage(shown, true, platform::TBitmap()).Width(), 50);
    EXPECT_TRUE(ResizeDstImage(platform::TBitmap(), false, full).IsEmpty());
}

TEST(PictureRules, EnablingTable)
{
    using app::TMainEnabling;
    using app::TMainState;
    struct Case {
        TMainState state;
        TMainEnabling expected;
    };
    // The third state flag switches on just the fifth action and the fourth flag just the sixth.
    // With the first two flags set everything is off, while the second alone leaves the first
    // action available.
    const Case cases[] = {
        {{true, true, false, false}, {false, false, false, false, false, false}},
        {{false, false, false, false}, {true, true, true, true, false, false}},
        {{false, false, true, false}, {true, true, true, true, true, false}},
        {{false, false, false, true}, {true, true, true, true, false, true}},
        // Removed picture that was only displayed (working picture empty).
        {{false, true, false, false}, {true, false, false, false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(app::ActionListRules(c.state), c.expected);
}

TEST(PictureRules, WheelZoomKeepsCentreAndMinimum)
{
    // The centre is (100 + 400 / 2, 50 + 300 / 2) = (300, 200) and has to stay there. One wheel
    // notch of 120 enlarges by 1.3, so the width goes from 400 to 520.
    const app::TViewRect start{100, 50, 400, 300};
    const app::TViewRect in = app::ZoomBy(start, 120);
    EXPECT_DOUBLE_EQ(in.Width, 520);
    EXPECT_DOUBLE_EQ(in.X + in.Width / 2, 300);
    EXPECT_DOUBLE_EQ(in.Y + in.Height / 2, 200);
    app::TViewRect out = start;
    // Twenty notches are more than enough to hit the minimum. Both sides end at 50 although the
    // start was 4:3, so the ratio is not kept there, but the centre still is.
    for (int i = 0; i < 20; ++i) out = app::ZoomBy(out, -120);
    EXPECT_DOUBLE_EQ(out.Width, 50);
    EXPECT_DOUBLE_EQ(out.Height, 50);
    EXPECT_DOUBLE_EQ(out.X + 25, 300);
}

TEST(PictureRules, DoubleClickTogglesPixelSizeAndFit)
{
    // 4000 x 3000 picture in a 1000 x 600 area: pixel size first, then fit.
    const app::TViewRect fit{0, 0, 1000, 600};
    const app::TViewRect first = app::DoubleClickRect(fit, 1000, 600, 4000, 3000);
    // The rectangle is centred on the area even when larger than it, which makes the origin
    // negative: (1000 - 4000) / 2 = -1500 and (600 - 3000) / 2 = -1200. Passing this result back
    // in returns the fit.
    EXPECT_EQ(first, (app::TViewRect{-1500, -1200, 4000, 3000}));
    EXPECT_EQ(app::DoubleClickRect(first, 1000, 600, 4000, 3000), fit);
    // A small picture in a large area: its pixel size, centred.
    EXPECT_EQ(app::DoubleClickRect(fit, 1000, 600, 200, 100), (app::TViewRect{400, 250, 200, 100}));
    // A picture wider but lower than the area never exceeds the area.
    EXPECT_EQ(app::DoubleClickRect(fit, 1000, 600, 1500, 300), fit);
}

}  // namespace
