#include "platform/files/safe_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/file_text.h"

namespace {

namespace fs = std::filesystem;

using testing_support::FileText;

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

TEST(SafeFileWriter, ModesLinksAndWhatIsNotAPlainFile)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("a.txt").toStdString();
    // An existing file keeps its bits unless told otherwise.
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(platform::WriteFileSafely(file, "new"));
    EXPECT_EQ(FileText(file), "new");
    EXPECT_EQ(ModeOf(file) & 0777, 0640u);
    platform::TSafeWriteOptions ownerOnly;
    ownerOnly.NewFileMode = 0600;
    ownerOnly.KeepMode = false;
    ASSERT_TRUE(platform::WriteFileSafely(file, "newer", nullptr, ownerOnly));
    EXPECT_EQ(ModeOf(file) & 0777, 0600u);

    // A link is replaced, its target untouched; or refused when asked.
    const std::string target = dir.filePath("target.txt").toStdString();
    const std::string link = dir.filePath("link.txt").toStdString();
    std::ofstream(target) << "target";
    fs::create_symlink(target, link);
    platform::TSafeWriteOptions noLink;
    noLink.RefuseLink = true;
    std::string error;
    EXPECT_FALSE(platform::WriteFileSafely(link, "x", &error, noLink));
    EXPECT_NE(error.find("symbolic link"), std::string::npos);
    ASSERT_TRUE(platform::WriteFileSafely(link, "x"));
    EXPECT_TRUE(S_ISREG(ModeOf(link)));
    EXPECT_EQ(FileText(target), "target");

    // A pipe, a folder and a missing folder are refused with a reason.
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad : {fifo, dir.path().toStdString() + "/sub", dir.filePath("none/x").toStdString()}) {
        fs::create_directory(dir.path().toStdString() + "/sub");
        error.clear();
        EXPECT_FALSE(platform::WriteFileSafely(bad, "x", &error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    // Nothing was left behind: a.txt, target, link, pipe, sub.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 5);
}

TEST(SafeFileWriter, FilesCommittedTogetherReplaceNothingUntilAllAreWritten)
{
    QTemporaryDir dir;
    const std::string a = dir.filePath("a").toStdString(), b = dir.filePath("b").toStdString();
    std::ofstream(a) << "old a";
    std::ofstream(b) << "old b";
    {
        platform::TSafeFile fa(a), fb(b);
        ASSERT_TRUE(fa.Write(std::string_view("new a")));
        ASSERT_FALSE(fa.TempPath().empty());
        EXPECT_EQ(FileText(a), "old a");
        // b is dropped unwritten: a does not replace its old file either.
    }
    EXPECT_EQ(FileText(a), "old a");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 2);
    platform::TSafeFile fa(a), fb(b);
    ASSERT_TRUE(fa.Write(std::string_view("new a")) && fb.Write(std::string_view("new b")));
    platform::TSafeFile* const both[] = {&fa, &fb};
    ASSERT_TRUE(platform::CommitAll(both));
    EXPECT_EQ(FileText(a), "new a");
    EXPECT_EQ(FileText(b), "new b");
    // The old files kept beside during the renames are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 2);
}

// A rename that fails the way a busy or immutable name does (EBUSY), for the
// first rename into one chosen path.
struct TFailingRename {
    static inline std::string Target;
    static inline int Failures = 0;
    static int Rename(const char* from, const char* to)
    {
        if (Failures == 0 && Target == to && std::string(from).find(".old") == std::string::npos) {
            ++Failures;
            errno = EBUSY;
            return -1;
        }
        return ::rename(from, to);
    }
    explicit TFailingRename(std::string target)
    {
        Target = std::move(target);
        Failures = 0;
        platform::SafeFileRename = &Rename;
    }
    ~TFailingRename() { platform::SafeFileRename = &::rename; }
};

// When the second file cannot be renamed into place, the first one's rename
// is undone: the pair stays as it was, whichever of them existed before.
TEST(SafeFileWriter, ARenameThatFailsOnTheSecondFileUndoesTheFirst)
{
    for (const bool aExisted : {true, false})
        for (const bool bExisted : {true, false}) {
            SCOPED_TRACE(std::string(aExisted ? "a" : "no a") + (bExisted ? ", b" : ", no b"));
            QTemporaryDir dir;
            const std::string a = dir.filePath("a").toStdString(), b = dir.filePath("b").toStdString();
            if (aExisted) std::ofstream(a) << "old a";
            if (bExisted) std::ofstream(b) << "old b";
            TFailingRename failing(b);
            std::string error;
            {
                platform::TSafeFile fa(a), fb(b);
                ASSERT_TRUE(fa.Write(std::string_view("new a")) && fb.Write(std::string_view("new b")));
                platform::TSafeFile* const both[] = {&fa, &fb};
                EXPECT_FALSE(platform::CommitAll(both, &error));
            }
            EXPECT_EQ(TFailingRename::Failures, 1);
            EXPECT_NE(error.find("Device or resource busy"), std::string::npos) << error;
            EXPECT_EQ(fs::exists(a), aExisted);
            EXPECT_EQ(fs::exists(b), bExisted);
            if (aExisted) EXPECT_EQ(FileText(a), "old a");
            if (bExisted) EXPECT_EQ(FileText(b), "old b");
            // No temporary file and no kept old file is left behind.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()),
                      int{aExisted} + int{bExisted});
        }
}

}  // namespace
