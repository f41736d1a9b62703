// Where the plug-in finds itself, the application and the exchange folder;
// and the headless back end of its windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/exchange.h"
#include "plugin/plugin_windows.h"

namespace {

namespace fs = std::filesystem;

// Calls the plug-in's path, exchange folder, launch and log functions directly and checks what
// they return or log. Tests that write to the disk build on TempDir, which gives each one a fresh
// folder and deletes it afterwards. The environment and the log sink belong to the whole process,
// so a test that changes one restores or clears it at its end. A sink's context pointer is a local
// vector, so the sink must be dropped before that vector goes out of scope.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and
        // holds the real name only after the call.
        std::string pattern = (fs::temp_directory_path() / "solvendra-paths-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST(PathsTest, OwnFolderComesFromTheLoadedCode)
{
    // Linked statically here, the code lives in the test program itself.
    const fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(plugin::GetPaths(), self.parent_path());
}

TEST(PathsTest, TemporaryFolderFromTheEnvironmentWhenAbsolute)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the pointer from getenv; the pointer
    // itself still tells an unset variable from an empty one.
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(plugin::GetTempPath(), fs::path("/var/tmp/x"));
    ::setenv("TMPDIR", "relative/dir", 1);
    EXPECT_EQ(plugin::GetTempPath(), fs::path("/tmp"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(plugin::GetTempPath(), fs::path("/tmp"));
    if (saved != nullptr) ::setenv("TMPDIR", keep.c_str(), 1);
}

TEST(PathsTest, ApplicationIsASettingWithTheBuiltDefault)
{
    ::unsetenv(plugin::kApplicationSetting);
    const fs::path builtDefault = plugin::ApplicationPath();
    EXPECT_TRUE(builtDefault.is_absolute());
    EXPECT_EQ(builtDefault.filename(), "Solvendra");
    ::setenv(plugin::kApplicationSetting, "/opt/other/Solvendra", 1);
    EXPECT_EQ(plugin::ApplicationPath(), fs::path("/opt/other/Solvendra"));
    ::unsetenv(plugin::kApplicationSetting);
}

TEST_F(TempDir, ExchangeFolderIsPrivate)
{
    std::string error;
    const auto folder = plugin::ExchangeFolder(dir_, &error);
    ASSERT_TRUE(folder.has_value()) << error;
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place would fail the directory check.
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(folder->parent_path(), dir_);
    // A second call finds the same folder acceptable.
    EXPECT_EQ(plugin::ExchangeFolder(dir_, &error), folder);
}

TEST_F(TempDir, ExchangeFolderRefusesLinksAndOpenFolders)
{
    const fs::path expected = dir_ / ("solvendra-filter-" + std::to_string(::geteuid()));
    fs::create_directory(dir_ / "target");
    // The link leads to a real directory, so the refusal must come from the link itself and not
    // from a missing target.
    fs::create_directory_symlink(dir_ / "target", expected);
    std::string error;
    EXPECT_FALSE(plugin::ExchangeFolder(dir_, &error).has_value());
    EXPECT_NE(error.find("is a link"), std::string::npos) << error;

    fs::remove(expected);
    // The umask limits the mode given here, so the chmod that follows sets exactly 0755.
    fs::create_directory(expected);
    ::chmod(expected.c_str(), 0755);
    EXPECT_FALSE(plugin::ExchangeFolder(dir_, &error).has_value());
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;

    EXPECT_FALSE(plugin::ExchangeFolder(dir_ / "missing" / "deeper", &error).has_value());
}

TEST_F(TempDir, LaunchPassesOneArgumentAndReportsTheStatus)
{
    // A shell script stands in for the application: it reports its argument count.
    const fs::path script = dir_ / "app.sh";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("#!/bin/sh\nexit $#\n", f);
        // Closing flushes the buffered text; before that the script could still be empty when
        // launched.
        std::fclose(f);
    }
    ::chmod(script.c_str(), 0700);
    // The script exits with its argument count, so 1 shows that the path arrived whole. Split at
    // its spaces, the last component alone would give 5.
    EXPECT_EQ(plugin::LaunchExeSynchronously(script, dir_ / "a b; rm -rf $HOME"), 1);
    std::vector<std::string> lines;
    plugin::SetLogSink([](void* c, const char* l) { static_cast<std::vector<std::string>*>(c)->push_back(l); }, &lines);
    EXPECT_NE(plugin::LaunchExeSynchronously(dir_ / "missing", dir_ / "f.png"), 0);
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(lines[0].rfind("Plugin Alert: The application cannot be started:", 0), 0u);
    plugin::SetLogSink(nullptr, nullptr);
}

TEST(HeadlessTest, AlertAndSplashGoToTheLog)
{
    std::vector<std::string> lines;
    plugin::SetLogSink([](void* c, const char* l) { static_cast<std::vector<std::string>*>(c)->push_back(l); }, &lines);
    // With a QApplication the alert would be a modal box waiting for an answer, so the test stops
    // here rather than hang.
    ASSERT_FALSE(plugin::HasQtApplication()) << "no QApplication in this test";
    plugin::DebugAlert("Something happened");
    plugin::ShowAboutDlg();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Plugin Alert: Something happened");
    EXPECT_EQ(lines[1].rfind("About: Solvendra Filter 1.0", 0), 0u);
    plugin::SetLogSink(nullptr, nullptr);
}

}  // namespace
