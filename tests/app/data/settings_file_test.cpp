/*
 * These tests check how settings are read from and written to an ini file. UpdateSettings takes a
 * callback that changes the loaded keys and then saves them, and ReadSettings loads the file again
 * for the checks. On top of that sit helpers that turn keys into window geometry, a memory limit
 * or a data version, and fall back to fixed values when the text is unusable. The tests write raw
 * text, or go through a save, and compare the result, including what is left on disk when a save
 * fails.
 */
#include "app/data/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_home.h"

namespace fs = std::filesystem;
using app::TGeometry;
using app_test::ReadFile;
using app_test::TempHome;
using app_test::WriteFile;

namespace {

TEST(SettingsFile, GeometryRoundTripInKeyOrder)
{
    TempHome home;
    const std::string path = home.Root() + "/s.ini";
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) {
        app::SaveGeometry(ini, TGeometry{10, 20, 600, 900}, TGeometry{150, 160, 630, 1030});
    }));
    // The exact text matters here: State comes first, then the four main window keys, then the
    // same four with the prefix "fg.". TGeometry is filled in that order too: top, left, height,
    // width.
    EXPECT_EQ(ReadFile(path),
              "[Settings]\nState=100\nTop=10\nLeft=20\nHeight=600\nWidth=900\nfg.Top=150\nfg.Left=160\n"
              "fg.Height=630\nfg.Width=1030\n");
    const platform::TMemIniFile ini = app::ReadSettings(path);
    EXPECT_EQ(app::RestoreGeometry(ini, "", 1920, 1080), (TGeometry{10, 20, 600, 900}));
    EXPECT_EQ(app::RestoreGeometry(ini, "fg.", 1920, 1080), (TGeometry{150, 160, 630, 1030}));
}

TEST(SettingsFile, RestoreClampsToTheScreen)
{
    // A position may go 20 pixels past the top or left edge, and must leave 100 pixels in view at
    // the other end: 800 - 100 = 700 for the top and 1000 - 100 = 900 for the left. Sizes are cut
    // to the screen and raised to the minimum. Text that is no whole number, or too large for one,
    // counts as missing.
    struct Case {
        const char* text;
        TGeometry expected;  // on a 1000 x 800 screen
    } cases[] = {
        {"Top=-500\nLeft=-500\nHeight=300\nWidth=400", {-20, -20, 300, 400}},
        {"Top=100000\nLeft=100000\nHeight=300\nWidth=400", {700, 900, 300, 400}},
        {"Top=0\nLeft=0\nHeight=5000\nWidth=5000", {0, 0, 800, 1000}},
        {"Top=0\nLeft=0\nHeight=0\nWidth=-7", {0, 0, app::kMinWindowHeight, app::kMinWindowWidth}},
        {"Top=x\nLeft=1.5\nHeight=\nWidth=9999999999", {0, 0, 500, 800}},  // garbage reads as the defaults
        {"", {0, 0, 500, 800}},
    };
    for (const Case& c : cases) {
        const platform::TMemIniFile ini(std::string("[Settings]\nState=100\n") + c.text + "\n");
        EXPECT_EQ(app::RestoreGeometry(ini, "", 1000, 800), c.expected) << c.text;
    }
    // Without "State" = 100 nothing is restored, for either window.
    for (const char* state : {"", "State=99\n", "State=abc\n"}) {
        // Both windows depend on the one State key, so a stored fg.Top alone brings nothing back.
        const platform::TMemIniFile ini(std::string("[Settings]\n") + state + "Top=5\nfg.Top=5\n");
        EXPECT_FALSE(app::RestoreGeometry(ini, "", 1000, 800)) << state;
        EXPECT_FALSE(app::RestoreGeometry(ini, "fg.", 1000, 800)) << state;
    }
    const platform::TMemIniFile defaults("[Settings]\nState=100\n");
    // The second window has defaults of its own. The larger screen is needed because a width of
    // 1030 would be cut on the 1000 pixel screen used above.
    EXPECT_EQ(app::RestoreGeometry(defaults, "fg.", 1920, 1080), (TGeometry{150, 150, 630, 1030}));
}

TEST(SettingsFile, TwoWritersInSequenceKeepBothKeys)
{
    TempHome home;
    const std::string path = home.Root() + "/s.ini";
    // Each update starts from what the file already holds, so a writer that sets one key keeps the
    // keys of the writers before it.
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) { ini.WriteString("Settings", "AuthorEdit", "Ann"); }));
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) {
        app::SaveGeometry(ini, TGeometry{1, 2, 300, 400}, TGeometry{3, 4, 500, 600});
    }));
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) { ini.WriteBool("ToolPalette", "Review", true); }));
    const platform::TMemIniFile ini = app::ReadSettings(path);
    EXPECT_EQ(ini.ReadString("Settings", "AuthorEdit", ""), "Ann");
    EXPECT_EQ(ini.ReadInteger("Settings", "Height", 0), 300);
    // True is stored as the text -1, and ReadBool reads that back as true.
    EXPECT_EQ(ini.ReadString("ToolPalette", "Review", ""), "-1");
    EXPECT_TRUE(ini.ReadBool("ToolPalette", "Review", false));
}

TEST(SettingsFile, GarbageFilesReadAsEmpty)
{
    TempHome home;
    const std::string path = home.Root() + "/s.ini";
    // The first two strings need an explicit length, since a plain literal would end at its first
    // NUL. In the last one the header has no closing bracket, so Top=5 does not count as a
    // setting, and 1e9 is not accepted as a version number.
    const std::string garbage[] = {
        std::string("\0\0\0\xff\xfe garbage", 14),
        std::string("\xff\xfe\x00", 3),                        // a broken UTF-16 text
        std::string(platform::kMaxIniFileBytes + 10, '['),     // over the size cap
        "[Settings\nTop=5\n[ToolPalette]\nVersion=1e9\n",
    };
    for (const std::string& bytes : garbage) {
        WriteFile(path, bytes);
        const platform::TMemIniFile ini = app::ReadSettings(path);
        EXPECT_FALSE(app::RestoreGeometry(ini, "", 1000, 800).has_value());
        EXPECT_EQ(app::RecordedDataVersion(ini), 0);
        // A writer replaces the garbage with a good file.
        ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& i) { i.WriteString("User", "Start", "0"); }));
        EXPECT_EQ(app::ReadSettings(path).ReadString("User", "Start", ""), "0");
    }
}

// The user's limit on the memory of a run's picture layers, in megabytes;
// anything but a positive whole number is no limit.
TEST(SettingsFile, LayerMemoryLimitInMegabytes)
{
    const std::pair<const char*, int64_t> cases[] = {
        {"512", int64_t{512} << 20}, {"0", 0}, {"-5", 0}, {"lots", 0}, {"", 0}};
    // A megabyte is 1 << 20 bytes, so 512 gives 536870912. Zero, negative numbers, words and empty
    // text all give 0, and so does a missing key, checked after the loop.
    for (const auto& [value, bytes] : cases) {
        platform::TMemIniFile ini;
        ini.WriteString("Settings", "LayerMemoryMB", value);
        EXPECT_EQ(app::LayerMemoryLimit(ini), bytes) << value;
    }
    EXPECT_EQ(app::LayerMemoryLimit(platform::TMemIniFile()), 0);
}

TEST(SettingsFile, ValuesLoseLineBreaksAndNul)
{
    TempHome home;
    const std::string path = home.Root() + "/s.ini";
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) {
        // The length of 38 takes in the NUL before the x and the one that ends the literal. Two
        // line feeds, one carriage return and two NULs are dropped, which leaves 33 characters on
        // one line.
        ini.WriteString("Settings", "AuthorEdit", std::string("Ann\r\n[ToolPalette]\nVersion=99999999\0x", 38));
    }));
    const platform::TMemIniFile ini = app::ReadSettings(path);
    EXPECT_EQ(ini.ReadString("Settings", "AuthorEdit", ""), "Ann[ToolPalette]Version=99999999x");
    // Had the line breaks been kept, the rest of the value would read back as a section with its
    // own Version key.
    EXPECT_FALSE(ini.SectionExists("ToolPalette"));
}

TEST(SettingsFile, FailedSaveLeavesTheOldFileAndNoTemporary)
{
    TempHome home;
    const std::string path = home.Root() + "/s.ini";
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) { ini.WriteString("A", "x", "1"); }));
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(app::UpdateSettings(path, [](platform::TMemIniFile& ini) { ini.WriteString("A", "y", "2"); }));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the file keeps its permissions

    // A folder standing where the file should be cannot be replaced.
    const std::string blocked = home.Root() + "/blocked.ini";
    // The inner folder keeps the blocking folder from being empty, so it cannot be removed or
    // renamed over as an empty one could.
    fs::create_directories(blocked + "/inside");
    std::string error;
    EXPECT_FALSE(app::UpdateSettings(blocked, [](platform::TMemIniFile& ini) { ini.WriteString("A", "x", "1"); }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // A missing folder fails too.
    EXPECT_FALSE(app::UpdateSettings(home.Root() + "/no/such/s.ini",
                                     [](platform::TMemIniFile& ini) { ini.WriteString("A", "x", "1"); }));
    // The good file s.ini does not match this pattern, because its name has no dot in front.
    for (const auto& e : fs::directory_iterator(home.Root()))
        EXPECT_EQ(e.path().filename().string().find(".s.ini."), std::string::npos) << e.path();
    // The failed saves went to other paths, so this file must still hold the keys of both good
    // ones.
    EXPECT_EQ(ReadFile(path), "[A]\nx=1\ny=2\n");
}

}  // namespace
