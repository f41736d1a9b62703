/*
 * Runs InstallDataIfNeeded in a temporary home and checks when it installs, what it leaves alone
 * and how it fails. The archives are built here, and each install compares the program's data
 * version with the one recorded in the settings file. Data folder, archive copy and recorded
 * version are checked together, since a refused archive must change none of them. The last tests
 * cover two starts at once and a lock held by someone else.
 */
#include "app/data/data_install.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/data/settings_file.h"
#include "platform/files/zip_archive.h"
#include "temp_home.h"

namespace fs = std::filesystem;
using app_test::ReadFile;
using app_test::TempHome;
using app_test::WriteFile;

namespace {

// The version most tests install with; kCode - 1 and kCode + 1 stand for an older and a newer
// program.
constexpr int32_t kCode = 10060950;

// Builds a zip through a file in the home's root and returns its bytes. The path is the same each
// time, so calls must not overlap. It uses EXPECT because the ASSERT macros cannot be used in a
// function that returns a value.
std::string Archive(const TempHome& home, const std::vector<platform::TZipEntry>& entries)
{
    const std::string path = home.Root() + "/archive.zip";
    std::string error;
    EXPECT_TRUE(platform::WriteZipArchive(path, entries, &error)) << error;
    std::string bytes = ReadFile(path);
    fs::remove(path);
    return bytes;
}

// The text goes into the help page, so a test can tell from the installed page which archive it
// came from.
std::string GoodArchive(const TempHome& home, const std::string& text = "help")
{
    return Archive(home, {{"Corvanta QX/", "", false},
                          {"Corvanta QX/Help/", "", false},
                          {"Corvanta QX/Help/index1.html", text, false},
                          {"Corvanta QX/Data/Tools/Effects/one@g@a.vrx", "preset", false}});
}

app::TInstallOptions Options(const TempHome& home, int32_t code = kCode)
{
    app::TInstallOptions o;
    o.ParamsPath = home.Params();
    o.CodeVersion = code;
    return o;
}

// The default "none" keeps a missing entry apart from a recorded "0".
std::string RecordedVersion(const TempHome& home)
{
    return app::ReadSettings(home.Settings()).ReadString("ToolPalette", "Version", "none");
}

// Tells whether a file was touched: writing in place changes the time, and replacing it by a new
// file changes the inode, even if the contents are the same.
struct Stamp {
    ino_t inode;
    int64_t mtime;
    bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const std::string& path)
{
    struct stat st{};
    ::stat(path.c_str(), &st);
    // The nanoseconds are kept because two starts in a test can fall within the same second. The
    // cast comes first so that the product is computed in 64 bits.
    return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST(DataInstall, FirstStartInstallsSecondStartNothingLowerVersionReinstalls)
{
    TempHome home;
    const std::string archive = GoodArchive(home);
    std::vector<std::string> steps;
    app::TInstallOptions options = Options(home);
    // The two callbacks log their order. FolderReady runs on every start, BeforeExtract just when
    // something is installed, so the second start logs "103" alone.
    options.FolderReady = [&] { steps.push_back("103"); };
    options.BeforeExtract = [&] { steps.push_back("104"); };

    const app::TInstallResult first = app::InstallDataIfNeeded(archive, options);
    EXPECT_TRUE(first.Installed);
    EXPECT_FALSE(first.Failed) << first.Error;
    EXPECT_EQ(first.Version, "10060950");
    EXPECT_EQ(steps, (std::vector<std::string>{"103", "104"}));
    EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "help");
    EXPECT_EQ(ReadFile(home.Params() + "/Corvanta QX.data"), archive);
    EXPECT_EQ(RecordedVersion(home), "10060950");

    // Second start: nothing is written.
    const Stamp data = StampOf(home.Params() + "/Corvanta QX.data");
    const Stamp help = StampOf(home.Data() + "/Help/index1.html");
    const Stamp settings = StampOf(home.Settings());
    steps.clear();
    // This archive has another text, so an install by mistake would show in the help page as well
    // as in the stamps.
    const app::TInstallResult second = app::InstallDataIfNeeded(GoodArchive(home, "other"), options);
    EXPECT_FALSE(second.Installed);
    EXPECT_FALSE(second.Failed);
    EXPECT_EQ(second.Version, "10060950");
    EXPECT_EQ(steps, (std::vector<std::string>{"103"}));
    EXPECT_EQ(StampOf(home.Params() + "/Corvanta QX.data"), data);
    EXPECT_EQ(StampOf(home.Data() + "/Help/index1.html"), help);
    EXPECT_EQ(StampOf(home.Settings()), settings);
    EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "help");

    // A program with a higher data version reinstalls: the old data folder
    // goes with anything a user put there; other keys of the file stay.
    WriteFile(home.Data() + "/mine.txt", "user file");
    // Puts a foreign key into the file that also holds the version, to show that recording the new
    // version does not rewrite the rest.
    app::UpdateSettings(home.Settings(), [](platform::TMemIniFile& ini) { ini.WriteString("MRU", "0", "kept"); });
    const app::TInstallResult third = app::InstallDataIfNeeded(GoodArchive(home, "newer"), Options(home, kCode + 1));
    EXPECT_TRUE(third.Installed);
    EXPECT_EQ(RecordedVersion(home), "10060951");
    EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "newer");
    EXPECT_FALSE(fs::exists(home.Data() + "/mine.txt"));
    EXPECT_EQ(app::ReadSettings(home.Settings()).ReadString("MRU", "0", ""), "kept");
    // No temporary file stays beside the data.
    for (const auto& e : fs::directory_iterator(home.Params()))
        EXPECT_NE(e.path().filename().string().rfind(".Corvanta", 0), 0u) << e.path();
}

TEST(DataInstall, GarbageVersionReadsAsZeroAndInstalls)
{
    TempHome home;
    // "ten" is no number and counts as 0, which is below 10060950, so the install goes ahead. The
    // State key must survive it.
    WriteFile(home.Settings(), "[ToolPalette]\nVersion=ten\n[Settings]\nState=100\n");
    const app::TInstallResult result = app::InstallDataIfNeeded(GoodArchive(home), Options(home));
    EXPECT_TRUE(result.Installed);
    EXPECT_EQ(RecordedVersion(home), "10060950");
    EXPECT_EQ(app::ReadSettings(home.Settings()).ReadString("Settings", "State", ""), "100");
}

TEST(DataInstall, BadArchivesLeaveOldDataAndVersion)
{
    TempHome home;
    // Installs with the version one lower, so every case in the loop has a reason to install. As a
    // failure leaves 10060949 recorded, the next case tries again from the same state.
    ASSERT_TRUE(app::InstallDataIfNeeded(GoodArchive(home, "old"), Options(home, kCode - 1)).Installed);
    const std::string oldData = ReadFile(home.Params() + "/Corvanta QX.data");

    const std::string good = GoodArchive(home, "new");
    struct Case {
        const char* name;
        std::string bytes;
        platform::TZipLimits limits;
    };
    platform::TZipLimits small;
    // The oversize case has an entry of 1000 bytes against this limit of 16; the other cases run
    // with the default limits.
    small.MaxEntryBytes = 16;
    // Each archive has one thing wrong with it: an entry path, a link, an entry's size or the zip
    // itself. In "outside top" the first entry is fine and the second is not, and the whole
    // archive must still be refused. "truncated" loses its second half, and with it the directory
    // that a zip keeps at its end.
    const std::vector<Case> cases = {
        {"dot-dot", Archive(home, {{"Corvanta QX/../evil.txt", "x", false}}), {}},
        {"absolute", Archive(home, {{"/tmp/evil.txt", "x", false}}), {}},
        {"link", Archive(home, {{"Corvanta QX/Help/index1.html", "/etc/passwd", true}}), {}},
        {"outside top", Archive(home, {{"Corvanta QX/Help/a.html", "x", false}, {"Other/b.html", "x", false}}), {}},
        {"oversize", Archive(home, {{"Corvanta QX/Help/big.html", std::string(1000, 'b'), false}}), small},
        {"truncated", good.substr(0, good.size() / 2), {}},
        {"not a zip", std::string("plain text, not an archive"), {}},
        {"empty", std::string(), {}},
    };
    for (const Case& c : cases) {
        app::TInstallOptions options = Options(home);
        options.Limits = c.limits;
        const app::TInstallResult result = app::InstallDataIfNeeded(c.bytes, options);
        EXPECT_FALSE(result.Installed) << c.name;
        EXPECT_TRUE(result.Failed) << c.name;
        EXPECT_FALSE(result.Error.empty()) << c.name;
        EXPECT_EQ(RecordedVersion(home), "10060949") << c.name;
        EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "old") << c.name;
        // The copy of the archive is also still the old one, so it matches the data and version
        // left in place.
        EXPECT_EQ(ReadFile(home.Params() + "/Corvanta QX.data"), oldData) << c.name;
        EXPECT_FALSE(fs::exists(home.Documents() + "/evil.txt")) << c.name;
        EXPECT_FALSE(fs::exists(home.Params() + "/Other")) << c.name;
    }
    // The next start tries again and succeeds with a good archive.
    EXPECT_TRUE(app::InstallDataIfNeeded(good, Options(home)).Installed);
    EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "new");
}

TEST(DataInstall, TwoStartsTogetherInstallOnce)
{
    TempHome home;
    // Built before the threads start, because Archive uses one fixed path and both threads can
    // then share the bytes.
    const std::string archive = GoodArchive(home);
    app::TInstallResult a, b;
    std::thread first([&] { a = app::InstallDataIfNeeded(archive, Options(home)); });
    std::thread second([&] { b = app::InstallDataIfNeeded(archive, Options(home)); });
    first.join();
    second.join();
    // Either thread may win, so the sum is checked. The other one finds the version already
    // recorded and reports it without a failure.
    EXPECT_EQ(int(a.Installed) + int(b.Installed), 1);
    EXPECT_FALSE(a.Failed);
    EXPECT_FALSE(b.Failed);
    EXPECT_EQ(a.Version, "10060950");
    EXPECT_EQ(b.Version, "10060950");
    EXPECT_EQ(ReadFile(home.Data() + "/Help/index1.html"), "help");
}

// A start that hangs while it holds the lock does not hang the next one: it
// waits a bounded time, says another start is installing, and goes on with
// the data installed so far.
TEST(DataInstall, AHungHolderOfTheLockIsWaitedForABoundedTime)
{
    TempHome home;
    // The lock file lies in this folder, which no install has made yet.
    fs::create_directories(home.Params());
    const int fd = ::open((home.Params() + "/Corvanta QX.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the opened file, not to the process, so this descriptor blocks the
    // installer's own open of the same file even within one process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    app::TInstallOptions options = Options(home);
    // Keeps the test short; the wait must run out in full before the installer gives up.
    options.LockWaitMs = 100;
    const app::TInstallResult r = app::InstallDataIfNeeded(GoodArchive(home), options);
    EXPECT_FALSE(r.Installed);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Error, app::kInstallingElsewhere);
    // Nothing was ever installed in this home, so the version reported is "0" and there is no data
    // folder.
    EXPECT_EQ(r.Version, "0");
    EXPECT_FALSE(fs::exists(home.Data()));

    // Once the holder is gone the next start installs.
    ::close(fd);
    // Closing the one descriptor released the lock, so the same options now succeed within their
    // 100 ms.
    EXPECT_TRUE(app::InstallDataIfNeeded(GoodArchive(home), options).Installed);
}

}  // namespace
