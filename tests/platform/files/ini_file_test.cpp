/*
 * Checks the ini store by feeding it text, calls or files and comparing what it reads back. Most
 * tests build a TMemIniFile in memory, change or serialise it, and parse the result into a second
 * object, so writer and parser are tested against each other. The tests that touch disk use the
 * system temp folder with the process id in the name, which keeps parallel runs apart, and remove
 * their files at the end. No state is shared between tests, so they can run in any order.
 */
#include "platform/files/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using platform::TMemIniFile;

TEST(IniFile, ParsesLinesAsDocumented)
{
    TMemIniFile ini(
        "stray=before any section\n"
        "  ; a comment\n"
        "\n"
        "[Info]\r\n"
        "  Tag = 45000  \r\n"
        "VRQ=10060950\n"
        "[data]\n"
        "0=\"Copy to Buffer#2=,Variant=2131\"\n"
        "1=a=b\n"
        "novalue\n"
        "[ Info ]\n"
        "TPack=TP22\n");
    // Sections come back in order of first appearance with their first spelling. "[ Info ]" is
    // trimmed before matching, so it adds no third entry.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Info", "data"}));
    EXPECT_EQ(ini.ReadString("INFO", "tag", "0"), "45000");
    EXPECT_EQ(ini.ReadString("Info", "TPack", ""), "TP22");  // repeated header joins the section
    EXPECT_EQ(ini.ReadString("Data", "0", ""), "\"Copy to Buffer#2=,Variant=2131\"");
    EXPECT_EQ(ini.ReadString("Data", "1", ""), "a=b");  // split at the first "="
    // A line without "=" still counts as a key, so "novalue" is listed beside "0" and "1".
    EXPECT_EQ(ini.ReadSection("Data"), (std::vector<std::string>{"0", "1", "novalue"}));
    EXPECT_FALSE(ini.ValueExists("Info", "stray"));
    EXPECT_FALSE(ini.SectionExists("Grad"));
    EXPECT_EQ(ini.ReadString("Grad", "G0", "dflt"), "dflt");
}

TEST(IniFile, ReadIntegerFallsBackOnBadNumbers)
{
    TMemIniFile ini("[S]\na=12\nb=-7\nc=12x\nd=\ne=99999999999\nf=+3\n");
    struct Case {
        const char* key;
        // The 5s are the default passed below: trailing text (c), an empty value (d), a number
        // beyond 32 bits (e) and an absent key all fall back to it, while a leading plus sign (f)
        // is accepted.
        int32_t want;
    } cases[] = {{"a", 12}, {"b", -7}, {"c", 5}, {"d", 5}, {"e", 5}, {"f", 3}, {"missing", 5}};
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 5), c.want) << c.key;
    // A stored 12 reads as true, so booleans are not limited to -1 and 0 on input.
    EXPECT_TRUE(ini.ReadBool("S", "a", false));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));

    int32_t v = 0;
    // The lowest int32 has no positive counterpart, so a parser that reads the digits into an
    // int32 and then negates would reject or overflow on it.
    EXPECT_TRUE(TMemIniFile::TryStrToInt("-2147483648", v));
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_FALSE(TMemIniFile::TryStrToInt("2147483648", v));
    EXPECT_FALSE(TMemIniFile::TryStrToInt("-", v));
    EXPECT_FALSE(TMemIniFile::TryStrToInt("1.5", v));
}

TEST(IniFile, WritesAndReadsBack)
{
    TMemIniFile ini;
    ini.WriteInteger("Info", "Tag", 45000);
    ini.WriteString("Data", "0", "\"QX=null\"");
    // Lower-case "info" joins the existing "Info" section, so VRQ is output under [Info] ahead of
    // [Data], although it was written after it.
    ini.WriteString("info", "VRQ", "10060950");
    ini.WriteBool("Settings", "State", true);
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.GetText(), "[Info]\nTag=45000\nVRQ=10060950\n\n[Data]\n0=\"QX=null\"\n\n[Settings]\nState=-1\n");

    ini.WriteString("Info", "Tag", "1");
    ini.DeleteKey("Info", "VRQ");
    ini.EraseSection("settings");
    TMemIniFile back(ini.GetText("\r\n"));
    // The line ending passed to GetText must leave no trace after parsing: a leftover "\r" would
    // make the two line lists differ.
    EXPECT_EQ(back.GetStrings(), ini.GetStrings());
    EXPECT_EQ(back.ReadString("Info", "Tag", ""), "1");
    EXPECT_FALSE(back.ValueExists("Info", "VRQ"));
    EXPECT_FALSE(back.SectionExists("Settings"));
}

TEST(IniFile, FileRoundTripInEachEncoding)
{
    const auto dir = std::filesystem::temp_directory_path() / ("ini_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TMemIniFile ini;
    // The two escaped bytes are one non-ASCII character in UTF-8, so a wrong conversion shows up
    // in the value read back.
    ini.WriteString("Filter", "Author", "Ren\xC3\xA9");
    for (auto enc :
         {platform::TTextEncoding::Utf8, platform::TTextEncoding::Utf16LE, platform::TTextEncoding::Utf16BE}) {
        const std::string path = (dir / "a.ini").string();
        ASSERT_TRUE(ini.SaveToFile(path, enc));
        TMemIniFile back;
        // The load is not told the encoding, so it has to work it out from the file itself. Each
        // pass also saves over the previous pass's file.
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.ReadString("filter", "author", ""), "Ren\xC3\xA9");
    }
    TMemIniFile keep("[A]\nx=1\n");
    // A failed load must leave the object's contents as they were; x is read afterwards to prove
    // it.
    EXPECT_FALSE(keep.LoadFromFile((dir / "missing.ini").string()));
    EXPECT_FALSE(keep.LoadFromFile(dir.string()));  // a folder
    EXPECT_EQ(keep.ReadString("A", "x", ""), "1");
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Sections and keys found by index behave as the linear search did: names
// ignore case, the first of a repeated key wins, deleting it uncovers the
// next, and erasing a section keeps the others found.
TEST(IniFile, IndexedLookUpKeepsTheRules)
{
    platform::TMemIniFile ini("[A]\nk=1\nK=2\nx=3\n[b]\nk=4\n[a]\nk=5\ny=6\n");
    EXPECT_EQ(ini.ReadString("a", "K", "-"), "1");
    EXPECT_EQ(ini.ReadString("A", "y", "-"), "6");
    // [A] and [a] merge without dropping repeats: k, K, x, k, y make five entries.
    EXPECT_EQ(ini.ReadSection("A").size(), 5u);
    ini.DeleteKey("a", "k");
    // Only the first match was deleted, so K=2 is now the one found; the later k=5 stays hidden
    // behind it.
    EXPECT_EQ(ini.ReadString("a", "k", "-"), "2");
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("a"));
    // Erasing the first section moves those after it, so a stale stored position would miss [b]
    // here.
    EXPECT_EQ(ini.ReadString("B", "k", "-"), "4");
    ini.WriteString("a", "z", "7");
    ini.WriteString("A", "Z", "8");
    // The second write replaces the value but keeps the first spelling of the key, and nothing
    // from the erased section returns.
    EXPECT_EQ(ini.ReadSectionValues("a"), (std::vector<std::string>{"z=8"}));
    const platform::TMemIniFile copy = ini;
    EXPECT_EQ(copy.ReadString("b", "K", "-"), "4");
    ini.Clear();
    EXPECT_FALSE(ini.SectionExists("b"));
    // Clear has to empty the look-up data too, or this write could land on an entry that no longer
    // exists.
    ini.WriteString("b", "k", "9");
    EXPECT_EQ(ini.ReadString("B", "K", "-"), "9");
}

// 100,000 sections and a section of 100,000 keys, each read back (a search
// per name took minutes on this).
TEST(IniFile, ManySectionsAndKeysAreReadInOnePass)
{
    std::string text;
    const int n = 100000;
    for (int i = 0; i < n; ++i) text += "[S" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
    text += "[Keys]\n";
    for (int i = 0; i < n; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    platform::TMemIniFile ini(text);
    ASSERT_EQ(ini.Sections().size(), static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; i += 997) {
        ASSERT_EQ(ini.ReadInteger("s" + std::to_string(i), "V", -1), i);
        ASSERT_EQ(ini.ReadInteger("keys", "K" + std::to_string(i), -1), i);
    }
    // The results are dropped because only the cost matters: with a linear search these look-ups
    // would need about 5 billion name comparisons.
    for (int i = 0; i < n; ++i) ini.ReadString("Keys", "k" + std::to_string(i), "");
}

TEST(IniFile, FilesAboveTheSizeCapAreRefused)
{
    const auto path = std::filesystem::temp_directory_path() / ("ini_cap_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Settings]\nState=1\n";
        // The two lines above take 19 bytes, so the file ends up 19 bytes over the cap.
        out << std::string(static_cast<size_t>(platform::kMaxIniFileBytes), ';');
    }
    platform::TMemIniFile ini("[Kept]\na=1\n");
    std::string error;
    EXPECT_FALSE(ini.LoadFromFile(path.string(), &error));
    EXPECT_NE(error.find("is larger than"), std::string::npos) << error;
    EXPECT_TRUE(ini.SectionExists("Kept"));
    // A small cap given by the caller.
    EXPECT_FALSE(ini.LoadFromFile(path.string(), &error, 10));
    // Twenty bytes keep both lines plus one ";", which parses as an empty comment, so the same
    // file now loads.
    std::filesystem::resize_file(path, 20);
    EXPECT_TRUE(ini.LoadFromFile(path.string(), &error));
    EXPECT_EQ(ini.ReadInteger("Settings", "State", 0), 1);
    std::filesystem::remove(path);
}

TEST(IniFile, ValuesStayOnOneLineAndBooleansAreMinusOneOrZero)
{
    TMemIniFile ini;
    // The explicit length is needed because a plain C string would stop at the embedded null. It
    // counts 17 characters plus the literal's own terminator, and the nulls and line breaks are
    // all expected to vanish.
    ini.WriteString("User", "Name", std::string("a\r\nb\0c\n[Evil]\nx=1", 18));
    ini.WriteString("User", "Key\nBroken", "v");
    ini.WriteBool("ToolPalette", "Review", true);
    ini.WriteBool("ToolPalette", "Other", false);
    const TMemIniFile back(ini.GetText());
    EXPECT_EQ(back.ReadString("User", "Name", ""), "abc[Evil]x=1");
    EXPECT_EQ(back.ReadString("User", "KeyBroken", ""), "v");
    EXPECT_FALSE(back.SectionExists("Evil"));
    EXPECT_EQ(back.ReadString("ToolPalette", "Review", ""), "-1");
    EXPECT_EQ(back.ReadString("ToolPalette", "Other", ""), "0");
    // Each default is the opposite of the expected result, so a value that was not found would
    // fail the check.
    EXPECT_TRUE(back.ReadBool("ToolPalette", "Review", false));
    EXPECT_FALSE(back.ReadBool("ToolPalette", "Other", true));
}

TEST(IniFile, SaveReplacesTheFileWholeOrNotAtAll)
{
    const auto dir = std::filesystem::temp_directory_path() / ("ini_atomic_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "s.ini").string();
    TMemIniFile ini("[A]\nx=1\n");
    ASSERT_TRUE(ini.SaveToFile(path));
    // Narrowing the mode between two saves shows whether the replacing file takes over the
    // permissions of the one it replaces.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ini.WriteString("A", "y", "2");
    ASSERT_TRUE(ini.SaveToFile(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A folder in the way, or a missing folder: false, nothing else touched.
    std::filesystem::create_directories(dir / "taken.ini" / "inside");
    EXPECT_FALSE(ini.SaveToFile((dir / "taken.ini").string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.ini" / "inside"));
    EXPECT_FALSE(ini.SaveToFile((dir / "missing" / "s.ini").string()));
    // The iterator does not descend, so "inside" is not counted.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);  // s.ini and taken.ini: no temporary file left
    // The reload comes after the failed saves, so it also shows that they left the good file
    // intact.
    TMemIniFile back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.ReadString("A", "y", ""), "2");
    std::filesystem::remove_all(dir);
}

}  // namespace
