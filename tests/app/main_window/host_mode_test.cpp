/*
 * Checks how a picture travels between a host and the application through an exchange file, and
 * how bonus packs are installed. The host-mode tests go from classifying the argument and naming
 * the mask file, through applying a mask as alpha, to writing the result back, with failures
 * injected at the rename step. Results are judged from what is on disk: files are decoded or read
 * again, and folder entries are counted to catch leftovers. The pack test builds small archives in
 * a temporary home and checks that an install takes a pack whole or leaves nothing of it.
 */
#include "app/main_window/host_mode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "app/services/bonus_pack.h"
#include "platform/files/image_codec.h"
#include "platform/files/safe_file_writer.h"
#include "platform/files/zip_archive.h"
#include "temp_home.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// A picture whose pixels tell their place: red = x, green = y, alpha varies.
platform::TBitmap Gradient(int w, int h)
{
    platform::TBitmap b(w, h);
    // Red and green run from 0 to 255 over the width and height, so Gradient(6, 4) has red and
    // green both 255 at (5, 3). The max keeps a one-pixel side from dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 255 / std::max(1, w - 1)) << 16 |
                                 static_cast<uint32_t>(y * 255 / std::max(1, h - 1)) << 8 | 0x40);
    return b;
}

platform::TBitmap Decode(const std::string& path)
{
    platform::TBitmap b;
    std::string error;
    // EXPECT does not leave the function, so after a failed decode the caller still gets b and its
    // own checks run on it.
    EXPECT_TRUE(platform::DecodeImageFile(path, b, &error)) << path << ": " << error;
    return b;
}

}  // namespace

TEST(HostMode, ArgumentKindsAndMaskNames)
{
    EXPECT_EQ(ArgumentKind("/a/pack.vrxbp"), TArgumentKind::BonusPack);
    EXPECT_EQ(ArgumentKind("/a/Pack.VrXbP"), TArgumentKind::BonusPack);
    EXPECT_EQ(ArgumentKind("/a/CorvantaTmpFile000.png"), TArgumentKind::Picture);
    // Only the end of the whole path counts: a folder whose name ends in .vrxbp does not make the
    // file inside it a pack.
    EXPECT_EQ(ArgumentKind("/a.vrxbp/picture"), TArgumentKind::Picture);
    EXPECT_TRUE(IsSecondHostMode("/t/x.VRQX2"));
    EXPECT_TRUE(IsSecondHostMode("/t/x.vrqx2"));
    EXPECT_FALSE(IsSecondHostMode("/t/x.png"));
    EXPECT_EQ(MaskFileName("/t/x.VRQX2"), "/t/x.bmp");
    // The dot belongs to the folder, so there is no extension to replace and .bmp is appended.
    EXPECT_EQ(MaskFileName("/t.d/x"), "/t.d/x.bmp");
}

TEST(HostMode, MaskOfAnotherSizeIsNotApplied)
{
    platform::TBitmap picture = Gradient(6, 4);
    const platform::TBitmap before = picture;
    // One row more than the picture, so equal widths alone must not be enough.
    platform::TBitmap mask(6, 5);
    std::string error;
    EXPECT_FALSE(ApplyHostMask(picture, mask, &error));
    EXPECT_NE(error.find("size"), std::string::npos);
    EXPECT_EQ(picture.Pixel(5, 3), before.Pixel(5, 3));

    // The same size: alpha := (61 R + 174 G + 21 B) shr 8 of the mask.
    platform::TBitmap grey(6, 4);
    // The factors keep each channel within a byte: red reaches 5 * 40 = 200 and green 3 * 60 =
    // 180.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) grey.SetPixel(x, y, 0xFF000000u | (x * 40u) << 16 | (y * 60u) << 8 | 200u);
    ASSERT_TRUE(ApplyHostMask(picture, grey, &error));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // The weights add up to 256, so the shift by 8 keeps the result within 0 to 255. At
            // (5, 3) the sum is 12200 + 31320 + 4200 = 47720, which gives 186.
            const uint32_t expected = (61u * (x * 40u) + 174u * (y * 60u) + 21u * 200u) >> 8;
            EXPECT_EQ(picture.Pixel(x, y) >> 24, expected) << x << "," << y;
        }
}

TEST(HostMode, HandBackHasTheSizeTheFileHad)
{
    QTemporaryDir dir;
    const std::string exchange = dir.filePath("CorvantaTmpFile000.png").toStdString();
    // The old content is no image, so the target size can only come from the arguments 101 and 61.
    app_test::WriteFile(exchange, "the plug-in's picture");
    // Worked on at another size: the result goes back at the file's size.
    const platform::TBitmap worked = Gradient(50, 30);
    std::string error;
    ASSERT_TRUE(WriteHandBack(worked, 101, 61, exchange, false, &error)) << error;
    const platform::TBitmap back = Decode(exchange);
    EXPECT_EQ(back.Width(), 101);
    EXPECT_EQ(back.Height(), 61);
    // Left column dark red, right column full red; alpha kept.
    EXPECT_LT((back.Pixel(0, 30) >> 16) & 0xFF, 20u);
    EXPECT_GT((back.Pixel(100, 30) >> 16) & 0xFF, 235u);
    EXPECT_EQ(back.Pixel(50, 30) >> 24, 0xFFu);
    // Nothing else is left in the exchange folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 1);

    // The same size: the pixels unchanged (PNG is lossless).
    ASSERT_TRUE(WriteHandBack(worked, 50, 30, exchange, false, &error));
    const platform::TBitmap same = Decode(exchange);
    // Steps of 7 sample 5 rows and 8 columns, with the last column, 49, among them.
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 50; x += 7) EXPECT_EQ(same.Pixel(x, y), worked.Pixel(x, y));
}

TEST(HostMode, FailedHandBackIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    std::string error;
    // The exchange folder is gone.
    EXPECT_FALSE(WriteHandBack(Gradient(4, 4), 4, 4, dir.filePath("gone/x.png").toStdString(), false, &error));
    EXPECT_FALSE(error.empty());
    // Nothing to hand back.
    EXPECT_FALSE(WriteHandBack(platform::TBitmap(), 4, 4, dir.filePath("x.png").toStdString(), false, &error));
    // A rename that cannot replace (a folder holds the name): the folder stays
    // and no temporary file is left.
    const std::string blocked = dir.filePath("blocked.png").toStdString();
    fs::create_directories(blocked + "/inside");
    EXPECT_FALSE(WriteHandBack(Gradient(4, 4), 4, 4, blocked, false, &error));
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // The one entry is blocked.png itself, so this also shows that the two earlier failures
    // created neither "gone" nor x.png.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 1);
}

// The mask's name is busy when its turn comes (EBUSY, as an immutable or
// mounted-on name gives): the picture's rename is undone, so the host never
// reads a new picture with an old mask.
TEST(HostMode, SecondModeHandBackIsAllOrNothing)
{
    QTemporaryDir dir;
    const std::string exchange = dir.filePath("Layer.VRQX2").toStdString();
    const std::string maskFile = dir.filePath("Layer.bmp").toStdString();
    app_test::WriteFile(exchange, "old picture");
    app_test::WriteFile(maskFile, "old mask");
    // Static, because the lambda below captures nothing and could not reach an ordinary local. The
    // value is assigned separately since a static is initialised only once, while the folder
    // differs on every run of the test.
    static std::string busy;
    busy = maskFile;
    platform::SafeFileRename = [](const char* from, const char* to) {
        if (busy == to) {
            // Fails once only: later renames onto the mask's name go through, and an empty string
            // afterwards proves that the mask's turn came.
            busy.clear();
            errno = EBUSY;
            return -1;
        }
        return ::rename(from, to);
    };
    std::string error;
    const bool written = WriteHandBack(Gradient(20, 10), 20, 10, exchange, true, &error);
    // The hook is global, so it is put back before the checks; the result waits in a variable
    // until then.
    platform::SafeFileRename = &::rename;
    EXPECT_FALSE(written);
    EXPECT_TRUE(busy.empty()) << "the mask's rename was not tried";
    EXPECT_NE(error.find("Layer.bmp"), std::string::npos) << error;
    EXPECT_EQ(app_test::ReadFile(exchange), "old picture");
    EXPECT_EQ(app_test::ReadFile(maskFile), "old mask");
    // Just the two old files: neither a temporary file nor a set-aside copy of the picture
    // remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 2);
}

TEST(HostMode, SecondModeWritesBmpPictureAndGreyMask)
{
    QTemporaryDir dir;
    const std::string exchange = dir.filePath("Layer.VRQX2").toStdString();
    app_test::WriteFile(exchange, "old");
    platform::TBitmap worked = Gradient(20, 10);
    // Only the top row gets alpha 0x80; the other rows stay at 0xFF. The mask must therefore show
    // grey 0x80 at (3, 0) and white at (3, 5), opaque in both places.
    for (int x = 0; x < 20; ++x) worked.SetPixel(x, 0, (worked.Pixel(x, 0) & 0x00FFFFFFu) | 0x80000000u);
    std::string error;
    ASSERT_TRUE(WriteHandBack(worked, 20, 10, exchange, true, &error)) << error;
    const std::string bytes = app_test::ReadFile(exchange);
    EXPECT_EQ(bytes.substr(0, 2), "BM") << "the exchange file holds BMP data under its own name";
    const platform::TBitmap mask = Decode(dir.filePath("Layer.bmp").toStdString());
    ASSERT_EQ(mask.Width(), 20);
    EXPECT_EQ(mask.Pixel(3, 0), 0xFF808080u);
    EXPECT_EQ(mask.Pixel(3, 5), 0xFFFFFFFFu);
}

TEST(BonusPack, InstallsAndRefusesHostilePacksWhole)
{
    app_test::TempHome home;
    const std::string folder = home.Root() + "/Documents/Corvanta/My Bonus Filters Packs/";
    // A pack that is already there, to show that installing another one leaves its neighbours
    // alone.
    app_test::WriteFile(folder + "Old/keep.vrx", "kept");
    const std::string good = home.Root() + "/good.vrxbp";
    ASSERT_TRUE(platform::WriteZipArchive(good, {{"Pack/", ""}, {"Pack/Glow@Light@Ann.vrx", "preset"},
                                                 {"Pack/Glow@Light@Ann.jpg", "hint"}}));
    std::string error;
    ASSERT_TRUE(InstallBonusPackFile(good, folder, &error)) << error;
    EXPECT_EQ(app_test::ReadFile(folder + "Pack/Glow@Light@Ann.vrx"), "preset");
    EXPECT_EQ(app_test::ReadFile(folder + "Old/keep.vrx"), "kept");

    struct Case {
        const char* name;
        std::vector<platform::TZipEntry> entries;
    };
    // The harmless entry comes first in each pack, so an installer that wrote entries as it met
    // them would leave it behind before reaching the bad one. The file names differ per case, so a
    // leftover can be traced to its pack.
    const Case hostile[] = {
        {"traversal", {{"Pack/a.vrx", "a"}, {"../../escaped.vrx", "x"}}},
        {"absolute", {{"Pack/b.vrx", "b"}, {"/tmp/abs.vrx", "x"}}},
        {"link", {{"Pack/c.vrx", "c"}, {"Pack/link", "/etc/passwd", true}}},
    };
    for (const Case& c : hostile) {
        const std::string pack = home.Root() + "/" + c.name + ".vrxbp";
        ASSERT_TRUE(platform::WriteZipArchive(pack, c.entries)) << c.name;
        EXPECT_FALSE(InstallBonusPackFile(pack, folder, &error)) << c.name;
        EXPECT_NE(error.find("cannot be installed"), std::string::npos) << error;
        // Refused whole: not even the good entries came.
        for (const char* f : {"Pack/a.vrx", "Pack/b.vrx", "Pack/c.vrx", "Pack/link"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder + f))) << c.name << " " << f;
    }
    EXPECT_FALSE(fs::exists(home.Root() + "/escaped.vrx"));
    const std::string broken = home.Root() + "/broken.vrxbp";
    // Starts with the signature of a zip entry but has no archive behind it, so it fails as
    // unreadable, with another message than a readable pack whose entries are refused.
    app_test::WriteFile(broken, "PK\x03\x04 not really");
    EXPECT_FALSE(InstallBonusPackFile(broken, folder, &error));
    EXPECT_NE(error.find("not a valid pack"), std::string::npos);
    // Nothing was left beside the folder (no staging folder).
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // Old was there from the start and Pack came from the good install; any other name would
        // be left over from a refused or broken pack.
        EXPECT_TRUE(n == "Pack" || n == "Old") << n;
    }
}
