/*
 * Builds small archives in a temporary folder, installs them into a destination folder and
 * compares that folder's contents, written out as one sorted text, with what is expected. Replace
 * mode has to swap a top folder as a whole, while merge mode adds files beside those already there
 * and places an optional marker file last. The refusal tests take the text of the destination
 * first and require the same text after the failed install, so a half-done install shows up as a
 * difference.
 */
#include "platform/files/zip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "support/file_text.h"

using namespace platform;
using testing_support::FileText;
namespace fs = std::filesystem;

namespace {

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("solvendra-zip-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was killed may have left a folder of this name, and its files would
        // show up in the tree comparisons.
        fs::remove_all(root_);
        fs::create_directories(root_ / "dest");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes the entries to an archive under root_, beside dest and not inside it, so the archive
    // itself never appears in the tree of the destination. Calls that keep the default name reuse
    // the same path.
    std::string Archive(const std::vector<TZipEntry>& entries, const std::string& name = "a.zip")
    {
        const std::string path = (root_ / name).string();
        std::string error;
        EXPECT_TRUE(WriteZipArchive(path, entries, &error)) << error;
        return path;
    }
    static void Write(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Everything under `folder`, as "relative path=content" lines.
    static std::string Tree(const fs::path& folder)
    {
        // Folders get a line of their own ending in a slash, so an empty folder left behind is
        // noticed too.
        std::vector<std::string> lines;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            lines.push_back(fs::relative(e.path(), folder).string() +
                            (e.is_regular_file() ? "=" + FileText(e.path()) : "/"));
        // Directory iteration has no fixed order; without the sort two equal trees could give
        // different texts.
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }

    fs::path root_;
};

// The empty third field means no marker file, and the last one leaves the limits at their
// defaults.
const TZipInstall kDataArchive{"Corvanta QX/", TZipMode::Replace, "", {}};

}  // namespace

TEST_F(ZipTest, ReplaceSwapsTheTopFolderInWhole)
{
    // This file is in the top folder but not in the archive, so it must be gone afterwards, while
    // keep.ini outside that folder must stay.
    Write(root_ / "dest/Corvanta QX/old.txt", "old");
    Write(root_ / "dest/keep.ini", "settings");
    const std::string zip = Archive({{"Corvanta QX/", ""},
                                     {"Corvanta QX/Help/index1.html", "<html/>"},
                                     {"Corvanta QX/Data/Shaders/a.sksl", "half4 main(float2 p){return half4(1);}"}});
    std::string error;
    ASSERT_TRUE(InstallZip(zip, (root_ / "dest").string(), kDataArchive, &error)) << error;
    EXPECT_EQ(Tree(root_ / "dest"),
              "Corvanta QX/\n"
              "Corvanta QX/Data/\n"
              "Corvanta QX/Data/Shaders/\n"
              "Corvanta QX/Data/Shaders/a.sksl=half4 main(float2 p){return half4(1);}\n"
              "Corvanta QX/Help/\n"
              "Corvanta QX/Help/index1.html=<html/>\n"
              "keep.ini=settings\n");
}

TEST_F(ZipTest, HostileOrBrokenArchivesLeaveTheDestinationAsItWas)
{
    struct Case {
        const char* what;
        std::vector<TZipEntry> entries;
        TZipLimits limits;
    };
    TZipLimits small;
    // The 64 bytes of big.txt exceed this total; below, three entries exceed the limit of two.
    small.MaxTotalBytes = 10;
    TZipLimits few;
    few.MaxEntries = 2;
    const std::vector<Case> cases = {
        {"parent component", {{"Corvanta QX/a.txt", "a"}, {"Corvanta QX/../evil.txt", "x"}}, {}},
        {"absolute", {{"/tmp/evil.txt", "x"}}, {}},
        {"drive letter", {{"C:/evil.txt", "x"}}, {}},
        {"backslash", {{"Corvanta QX\\..\\evil.txt", "x"}}, {}},
        {"dot component", {{"Corvanta QX/./a.txt", "x"}}, {}},
        {"outside the top folder", {{"Corvanta QX/a.txt", "a"}, {"Other/evil.txt", "x"}}, {}},
        {"link", {{"Corvanta QX/link", "/etc/passwd", true}}, {}},
        {"too many bytes", {{"Corvanta QX/big.txt", std::string(64, 'b')}}, small},
        {"too many entries", {{"Corvanta QX/1", "1"}, {"Corvanta QX/2", "2"}, {"Corvanta QX/3", "3"}}, few},
    };
    Write(root_ / "dest/Corvanta QX/old.txt", "old");
    const std::string before = Tree(root_ / "dest");
    for (const Case& c : cases) {
        TZipInstall options = kDataArchive;
        options.Limits = c.limits;
        std::string error;
        EXPECT_FALSE(InstallZip(Archive(c.entries), (root_ / "dest").string(), options, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(Tree(root_ / "dest"), before) << c.what;  // no staging folder left behind either
        // The tree text covers only dest, so this looks one level above it for a file that got
        // out.
        EXPECT_FALSE(fs::exists(root_ / "evil.txt")) << c.what;
    }

    // A truncated archive and a file that is no archive at all.
    const std::string good = Archive({{"Corvanta QX/a.txt", std::string(5000, 'a')}}, "good.zip");
    const std::string bytes = FileText(good);
    // A zip file keeps its directory at the end, so the first half lacks it. The half still starts
    // with the same bytes as the good archive, so IsZipArchive cannot go by the start alone.
    Write(root_ / "cut.zip", bytes.substr(0, bytes.size() / 2));
    Write(root_ / "text.zip", "not an archive");
    for (const char* name : {"cut.zip", "text.zip"}) {
        EXPECT_FALSE(IsZipArchive((root_ / name).string())) << name;
        std::string error;
        EXPECT_FALSE(InstallZip((root_ / name).string(), (root_ / "dest").string(), kDataArchive, &error)) << name;
        EXPECT_EQ(Tree(root_ / "dest"), before) << name;
    }
    EXPECT_TRUE(IsZipArchive(good));
}

TEST_F(ZipTest, MergeKeepsOtherFilesAndPlacesTheMarkerOnlyAfterEverythingElse)
{
    Write(root_ / "dest/mine.jpg", "mine");
    Write(root_ / "dest/shared.jpg", "old");
    TZipInstall pack{"", TZipMode::Merge, "TP25.cfg", {}};
    std::string error;
    ASSERT_TRUE(InstallZip(Archive({{"TP25.cfg", "marker"}, {"shared.jpg", "new"}, {"Brush/1.dvt", "b"}}),
                           (root_ / "dest").string(), pack, &error))
        << error;
    EXPECT_EQ(Tree(root_ / "dest"), "Brush/\nBrush/1.dvt=b\nTP25.cfg=marker\nmine.jpg=mine\nshared.jpg=new\n");

    // A file that cannot be moved into place (a folder of that name stands
    // there): the error is reported and the marker is not placed.
    fs::create_directories(root_ / "dest2/z.jpg");
    // The marker comes first in the archive and z.jpg fails, so a marker placed in archive order
    // would already be there.
    EXPECT_FALSE(InstallZip(Archive({{"TP26.cfg", "marker"}, {"z.jpg", "z"}}, "b.zip"), (root_ / "dest2").string(),
                            {"", TZipMode::Merge, "TP26.cfg", {}}, &error));
    EXPECT_FALSE(fs::exists(root_ / "dest2/TP26.cfg"));
}

TEST_F(ZipTest, WrittenArchivesAreReproducibleAndEntryNamesAreChecked)
{
    const std::vector<TZipEntry> entries = {{"Corvanta QX/", ""}, {"Corvanta QX/a.txt", "alpha"}};
    // Two archives written one after the other under different names must match byte for byte, so
    // neither the time nor the path may enter the output.
    EXPECT_EQ(FileText(Archive(entries, "1.zip")), FileText(Archive(entries, "2.zip")));

    // An empty result means the name is accepted. Dots are refused only when they make up a whole
    // component, so "..a/b.." passes while "a/../b" below does not.
    for (const char* ok : {"a.txt", "Corvanta QX/", "Corvanta QX/Data/Gif/x y.gif", "..a/b..", ".hidden"})
        EXPECT_EQ(CheckZipEntryName(ok), "") << ok;
    for (const char* bad : {"", "/a", "\\a", "a\\b", "C:x", "a//b", "a/../b", "..", "./a"})
        EXPECT_NE(CheckZipEntryName(bad), "") << bad;
}

// A merge that cannot place one of its files leaves the destination exactly
// as it was: files that sort before the obstacle are not moved in either.
TEST_F(ZipTest, ARefusedMergeLeavesTheDestinationAsItWas)
{
    // One archive serves all three cases: the first obstacle blocks m/z.jpg, the other two block
    // the folder needed for m/sub/s.jpg.
    struct {
        const char* name;
        std::function<void(const fs::path&)> obstacle;
    } cases[] = {
        {"a folder where a file goes", [](const fs::path& d) { fs::create_directories(d / "m/z.jpg/inside"); }},
        {"a file where a folder goes", [](const fs::path& d) { Write(d / "m/sub", "a file"); }},
        {"a link where a folder goes", [](const fs::path& d) { fs::create_directory_symlink(d.parent_path(), d / "m/sub"); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own destination, merge0 to merge2; n goes up only where the archive
        // is named, so both carry the same number.
        const fs::path dest = root_ / ("merge" + std::to_string(n));
        Write(dest / "a.jpg", "old a");
        Write(dest / "keep.jpg", "keep");
        fs::create_directories(dest / "m");
        c.obstacle(dest);
        // Taken after the obstacle is set up, since the obstacle must survive as well. Besides the
        // old a.jpg coming through unchanged, no new folder b may remain.
        const std::string before = Tree(dest);
        std::string error;
        EXPECT_FALSE(InstallZip(Archive({{"a.jpg", "new a"}, {"b/new.jpg", "b"}, {"m/sub/s.jpg", "s"}, {"m/z.jpg", "z"}},
                                        "m" + std::to_string(n++) + ".zip"),
                                dest.string(), {"", TZipMode::Merge, "", {}}, &error));
        EXPECT_NE(error, "");
        EXPECT_EQ(Tree(dest), before) << error;
    }
}
