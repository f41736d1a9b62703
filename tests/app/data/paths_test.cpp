/*
 * These tests check how the program picks its folders and lists its preset files. Most of them
 * start from a TempHome, a throwaway home folder, and compare the paths from the app functions
 * with paths built by hand under it. They then change the environment or the disk and ask again,
 * so a later check in a test often rests on the files and variables left by the earlier ones. The
 * text comparison test needs no home at all.
 */
#include "app/data/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_home.h"

namespace fs = std::filesystem;
using app_test::TempHome;
using app_test::WriteFile;

namespace {

TEST(Paths, DocumentsFolderFromEnvironmentUserDirsOrHome)
{
    // Sources are tried in turn. With the variable unset and no user-dirs.dirs file, the answer is
    // Documents under the home. Once the file exists its entry wins, with $HOME expanded. A
    // relative value in the variable is passed over, so the file's entry stands.
    TempHome home;
    EXPECT_EQ(app::DocumentsFolder(), home.Root() + "/Documents");
    home.Unset("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(app::DocumentsFolder(), home.Root() + "/Documents");
    WriteFile(home.Root() + "/.config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(app::DocumentsFolder(), home.Root() + "/Dokumente");
    home.Set("XDG_DOCUMENTS_DIR", "relative/ignored");
    EXPECT_EQ(app::DocumentsFolder(), home.Root() + "/Dokumente");
}

TEST(Paths, FoldersOfTheProgram)
{
    TempHome home;
    const std::string docs = home.Documents();
    EXPECT_EQ(app::ParamsPath(), docs + "/Corvanta QX");
    EXPECT_EQ(app::ToolsPath(), docs + "/Corvanta QX/Corvanta QX");
    EXPECT_EQ(app::ToolsUpDatePath(), app::ParamsPath());
    EXPECT_EQ(app::SettingsFilePath(), docs + "/Corvanta QX/Corvanta QX.ini");
    EXPECT_EQ(app::GetPathMyFilter(), docs + "/Corvanta/My Filters/");
    EXPECT_EQ(app::GetPathMyBonusPacks(), docs + "/Corvanta/My Bonus Filters Packs/");
    EXPECT_EQ(app::GetGifPath(), app::ToolsPath() + "/Data/Gif/");
    EXPECT_EQ(app::GetShaderPath(), app::ToolsPath() + "/Data/Shaders/");
    EXPECT_EQ(app::GetHintImagesPath(), app::ToolsPath() + "/Data/Hint Images/");
    // None of these creates a folder.
    EXPECT_FALSE(fs::exists(docs));
}

TEST(Paths, HelpPageIsFoundWithoutRegardToCase)
{
    TempHome home;
    EXPECT_EQ(app::HelpPath(), app::ToolsPath() + "/Help/Index1.html");  // nothing there: as built
    // The file is written in lower case while the built path says Help/Index1.html. The returned
    // path must carry the spelling on disk, because a case-sensitive file system could not open
    // the other one.
    WriteFile(app::ToolsPath() + "/help/index1.html", "<html/>");
    EXPECT_EQ(app::HelpPath(), app::ToolsPath() + "/help/index1.html");
    EXPECT_EQ(app::FindNoCase(home.Root() + "/nothing/here"), home.Root() + "/nothing/here");
}

TEST(Paths, TempDossierIsPrivateToTheUser)
{
    TempHome home;
    const std::string base = home.Root() + "/tmp/deeper";  // missing levels are created
    home.Set("TMPDIR", base);
    const std::string folder = app::GetTempDossier();
    EXPECT_EQ(folder, base + "/solvendra-" + std::to_string(::geteuid()) + "/");
    struct stat st{};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A folder opened to others is closed again.
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(app::GetTempDossier(), folder);
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link planted in its place, or a folder of another user, is refused.
    const std::string dossier = folder.substr(0, folder.size() - 1);
    // The trailing slash was cut off above so that these calls act on the name itself. With the
    // slash, a link would be resolved to the folder it points at.
    fs::remove_all(dossier);
    fs::create_directories(home.Root() + "/elsewhere");
    fs::create_directory_symlink(home.Root() + "/elsewhere", dossier);
    EXPECT_THROW(app::GetTempDossier(), std::runtime_error);
    fs::remove(dossier);
    // Giving a folder to another user needs root, so this part runs under root alone.
    if (::geteuid() == 0) {
        fs::create_directory(dossier);
        ASSERT_EQ(::chown(dossier.c_str(), 65534, 65534), 0);
        EXPECT_THROW(app::GetTempDossier(), std::runtime_error);
    }
}

TEST(Paths, CompareTextFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"apple", "Banana", -1}, {"ABC", "abc", 0}, {"a_", "aB", 1},  // '_' (95) after 'B' (66)
        {"ab", "abc", -1},       {"\xC3\xA9", "\xC3\x89", 1},         // no folding beyond ASCII
    };
    for (const Case& c : cases) {
        const int got = app::CompareText(c.a, c.b);
        // Only the sign of the result is compared, reduced to -1, 0 or 1. In the pair "a_" and
        // "aB" folding to upper case keeps B at 66, below 95; folding to lower case would give 98
        // and turn the sign round.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Paths, PresetListsPutBonusPacksFirstEachSorted)
{
    TempHome home;
    const std::string tools = app::ToolsPath();
    const std::string bonus = app::GetPathMyBonusPacks();
    for (const char* f : {"/Data/Tools/Effects/b@x@y.vrx", "/Data/Tools/Effects/A@x@y.VRX", "/Data/Tools/Library/c@x@y.vrx",
                          "/Help/index1.html"})
        WriteFile(tools + f, "x");
    for (const char* f : {"Pack/z@p@q.vrx", "Pack/a@p@q.vrx", "Pack/hint.jpg", "Pack/readme.txt"}) WriteFile(bonus + f, "x");

    const app::TPresetLists lists = app::BuildPresetLists(tools, bonus);
    EXPECT_EQ(lists.MyBonusPacksList, (std::vector<std::string>{bonus + "Pack/a@p@q.vrx", bonus + "Pack/z@p@q.vrx"}));
    EXPECT_EQ(lists.BonusPacksHintImages, (std::vector<std::string>{bonus + "Pack/hint.jpg"}));
    EXPECT_EQ(lists.FiltersList,
              (std::vector<std::string>{bonus + "Pack/a@p@q.vrx", bonus + "Pack/z@p@q.vrx",
                                        tools + "/Data/Tools/Effects/A@x@y.VRX", tools + "/Data/Tools/Effects/b@x@y.vrx",
                                        tools + "/Data/Tools/Library/c@x@y.vrx"}));

    // Folders that do not exist give empty lists, not an exception.
    const app::TPresetLists none = app::BuildPresetLists(home.Root() + "/missing", home.Root() + "/missing2");
    EXPECT_TRUE(none.FiltersList.empty());
    EXPECT_TRUE(none.MyBonusPacksList.empty());
}

}  // namespace
