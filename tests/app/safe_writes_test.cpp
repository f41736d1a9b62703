// Every file the program writes over keeps its old content when the new one
// cannot be written (a full disk, here a file-size limit of a few bytes), and
// the failure is reported; no temporary file is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "app/data/gradient_clipboard.h"
#include "app/data/settings_file.h"
#include "app/main_window/host_mode.h"
#include "app/main_window/picture_rules.h"
#include "app/services/service_settings.h"
#include "app/services/submission.h"
#include "chain/chain_model.h"
#include "chain/preset_writer.h"
#include "support/file_size_limit.h"
#include "temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace app;

// Fills the picture from a linear congruential generator with a fixed seed, so each call with the
// same size gives the same pixels. The unsigned product wraps at 2^32. The low byte is shifted out
// because the low bits of such a generator repeat quickly; the lowest one merely alternates. For
// pixel (0, 0), s becomes 0x05391C44 and the colour 0xFF05391C.
platform::TBitmap Noise(int w, int h)
{
    platform::TBitmap b(w, h);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            b.SetPixel(x, y, 0xFF000000u | (s >> 8));
        }
    return b;
}

size_t EntriesIn(const std::string& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One kind of file and the call that writes it. The test runs write twice on the same folder,
// first under the size limit and then without it, so a failed first call must not spoil the
// second. On failure it has to return false and fill error.
struct TKind {
    const char* name;
    std::vector<std::string> files;  // the files the write replaces (in the test folder)
    std::function<bool(const std::string& folder, std::string& error)> write;
};

TEST(SafeWrites, AFailedWriteKeepsTheOldFileOfEveryKindAndIsReported)
{
    const platform::TBitmap picture = Noise(40, 30);
    const std::vector<TKind> kinds = {
        {"settings file", {"Corvanta QX.ini"},
         [](const std::string& f, std::string& e) {
             return UpdateSettings(f + "/Corvanta QX.ini",
                                   [](platform::TMemIniFile& ini) { ini.WriteString("Settings", "Top", "12345"); }, &e);
         }},
        {"service settings", {"services.ini"},
         [](const std::string& f, std::string& e) {
             TServiceSettings s;
             s.MailHost = "mail.example.org";
             s.MailPassword = "secret";
             return SaveServiceSettings(s, f + "/services.ini", &e);
         }},
        {"saved PNG", {"picture.png"},
         [&](const std::string& f, std::string& e) { return SavePictureFile(picture, 40, 30, f + "/picture.png", e); }},
        {"saved JPEG", {"picture.jpg"},
         [&](const std::string& f, std::string& e) { return SavePictureFile(picture, 40, 30, f + "/picture.jpg", e); }},
        {"saved BMP", {"picture.bmp"},
         [&](const std::string& f, std::string& e) { return SavePictureFile(picture, 40, 30, f + "/picture.bmp", e); }},
        {"preset", {"Name@Misc@Me.vrx"},
         [&](const std::string& f, std::string& e) {
             return WriteSubmissionPreset(f + "/Name@Misc@Me", {"Invert=", "QX=null"}, "", "", "Me",
                                          PresetThumbnail(Noise(120, 120)), &e);
         }},
        {"hand-back", {"CorvantaTmpFile000.png"},
         [&](const std::string& f, std::string& e) {
             return WriteHandBack(picture, 40, 30, f + "/CorvantaTmpFile000.png", false, &e);
         }},
        {"hand-back of the second mode with its mask", {"Layer.VRQX2", "Layer.bmp"},
         [&](const std::string& f, std::string& e) { return WriteHandBack(picture, 40, 30, f + "/Layer.VRQX2", true, &e); }},
        {"gradient clipboard", {"Grad.data"},
         [](const std::string& f, std::string& e) {
             return StringToFile("$FF000000,$FFFFFFFF,0,1", f + "/Grad.data", &e);
         }},
        {"step clipboard and undo states", {"Clip.data"},
         [](const std::string& f, std::string& e) {
             const bool ok = chain::WriteLinesFile(f + "/Clip.data", {"Invert=", "Gaussian Blur=5", "QX=null"});
             // WriteLinesFile reports only a bool here, so the case supplies a text itself; the
             // loop below expects one for every failed write.
             if (!ok) e = "not written";
             return ok;
         }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Each kind gets a new folder, removed at the end of its round, so the entry counts below
        // see only this kind's files.
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        for (const std::string& file : kind.files) {
            app_test::WriteFile(folder + "/" + file, "the old content of " + file);
            ::chmod((folder + "/" + file).c_str(), 0600);
        }
        // The old files are written before the limit applies, since they are longer than 16 bytes
        // themselves. The new contents are longer too: the gradient text has 23 characters, and
        // the three step lines have 29 even without line ends.
        const test_support::TLimitedWrite r =
            test_support::RunWithFileSizeLimit(16, [&](std::string& error) { return kind.write(folder, error); });
        ASSERT_TRUE(r.Ran);
        EXPECT_FALSE(r.ReportedOk) << "a write that failed reported success";
        EXPECT_NE(r.Error, "");
        for (const std::string& file : kind.files)
            EXPECT_EQ(app_test::ReadFile(folder + "/" + file), "the old content of " + file) << file;
        // The count is 1 for most kinds and 2 for the picture with its mask; a leftover temporary
        // file would make it one more.
        EXPECT_EQ(EntriesIn(folder), kind.files.size()) << "a temporary file was left behind";

        // Without the limit the same write succeeds and replaces the files.
        std::string error;
        // Shows that the failure above came from the limit and that write reaches the listed
        // paths; a call that fails every time would otherwise pass the first half. A failed ASSERT
        // ends the whole test, so later kinds are then not tried.
        ASSERT_TRUE(kind.write(folder, error)) << error;
        for (const std::string& file : kind.files)
            EXPECT_NE(app_test::ReadFile(folder + "/" + file), "the old content of " + file) << file;
        EXPECT_EQ(EntriesIn(folder), kind.files.size());
    }
}

// A link stands where the hand-back wants to write: at the exchange file in the first round, at
// the mask in the second. Its target lies beside the exchange folder, not in it, and must keep its
// content both times.
TEST(SafeWrites, TheHandBackNeverFollowsALinkOutOfTheExchangeFolder)
{
    QTemporaryDir dir;
    const std::string exchangeFolder = dir.filePath("exchange").toStdString();
    const std::string outside = dir.filePath("precious.png").toStdString();
    fs::create_directories(exchangeFolder);
    app_test::WriteFile(outside, "somebody's file");
    const platform::TBitmap picture = Noise(8, 6);
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second mode, the mask is a link" : "first mode, the exchange file is a link");
        const std::string exchange = exchangeFolder + (second ? "/Layer.VRQX2" : "/CorvantaTmpFile000.png");
        // Removing a link deletes the link itself, not its target, and a missing file is no error.
        fs::remove(exchange);
        fs::remove(MaskFileName(exchange));
        if (second) {
            app_test::WriteFile(exchange, "old");
            fs::create_symlink(outside, MaskFileName(exchange));
        } else {
            fs::create_symlink(outside, exchange);
        }
        std::string error;
        EXPECT_FALSE(WriteHandBack(picture, 8, 6, exchange, second, &error));
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        EXPECT_EQ(app_test::ReadFile(outside), "somebody's file");
        if (second) EXPECT_EQ(app_test::ReadFile(exchange), "old") << "the picture waits for its mask";
    }
    // Reading does not follow a link either.
    platform::TBitmap read;
    std::string error;
    // Needs the link that the second round left at Layer.bmp. Its target holds plain text, so
    // reading would fail even if the link were followed; only the message shows that the link was
    // the reason.
    EXPECT_FALSE(ReadExchangePicture(exchangeFolder + "/Layer.bmp", read, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

}  // namespace
