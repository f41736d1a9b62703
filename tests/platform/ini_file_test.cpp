/*
 * Drives an INI store held in memory: text is parsed into sections and keys, read back by type
 * with a fallback, edited, turned into text again and saved in three encodings. Names are matched
 * without regard to case, while the text keeps the spelling and order in which they first
 * appeared. Each test builds its own store, and only the last one touches the disk.
 */
#include "platform/ini_file.h"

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
    // The second Info header, written with inner spaces, adds no new entry, and "data" keeps its
    // own spelling although later reads ask for "Data".
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Info", "data"}));
    EXPECT_EQ(ini.ReadString("INFO", "tag", "0"), "45000");
    EXPECT_EQ(ini.ReadString("Info", "TPack", ""), "TP22");  // repeated header joins the section
    // The quotes stay part of the value.
    EXPECT_EQ(ini.ReadString("Data", "0", ""), "\"Copy to Buffer#2=,Variant=2131\"");
    EXPECT_EQ(ini.ReadString("Data", "1", ""), "a=b");  // split at the first "="
    // A line without "=" still counts as a key.
    EXPECT_EQ(ini.ReadSection("Data"), (std::vector<std::string>{"0", "1", "novalue"}));
    EXPECT_FALSE(ini.ValueExists("Info", "stray"));
    EXPECT_FALSE(ini.SectionExists("Grad"));
    EXPECT_EQ(ini.ReadString("Grad", "G0", "dflt"), "dflt");
}

TEST(IniFile, ReadIntegerFallsBackOnBadNumbers)
{
    TMemIniFile ini("[S]\na=12\nb=-7\nc=12x\nd=\ne=99999999999\nf=+3\n");
    // The fallback 5 differs from each valid value, so it can't be mistaken for a parsed one.
    // Trailing letters, an empty value and a number beyond 32 bits fall back as a whole: "12x"
    // does not give 12.
    struct Case {
        const char* key;
        int32_t want;
    } cases[] = {{"a", 12}, {"b", -7}, {"c", 5}, {"d", 5}, {"e", 5}, {"f", 3}, {"missing", 5}};
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 5), c.want) << c.key;
    EXPECT_TRUE(ini.ReadBool("S", "a", false));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));

    int32_t v = 0;
    // The lowest value has a magnitude one above the highest, so parsing the digits as a positive
    // int32 and then negating would fail here.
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
    // The lower-case name joins the existing Info section, so the key is listed under Tag and no
    // second header appears.
    ini.WriteString("info", "VRQ", "10060950");
    ini.WriteBool("Settings", "State", true);
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.GetText(), "[Info]\nTag=45000\nVRQ=10060950\n\n[Data]\n0=\"QX=null\"\n\n[Settings]\nState=1\n");

    ini.WriteString("Info", "Tag", "1");
    ini.DeleteKey("Info", "VRQ");
    ini.EraseSection("settings");
    // Parsing the CRLF text must drop the carriage returns, or the lines would differ from those
    // of the original store.
    TMemIniFile back(ini.GetText("\r\n"));
    EXPECT_EQ(back.GetStrings(), ini.GetStrings());
    EXPECT_EQ(back.ReadString("Info", "Tag", ""), "1");
    EXPECT_FALSE(back.ValueExists("Info", "VRQ"));
    EXPECT_FALSE(back.SectionExists("Settings"));
}

TEST(IniFile, FileRoundTripInEachEncoding)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("ini_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TMemIniFile ini;
    // The last letter takes two bytes in UTF-8 and one 16-bit unit in UTF-16, so a missing
    // conversion shows. Plain ASCII would be a weaker check.
    ini.WriteString("Filter", "Author", "Ren\xC3\xA9");
    for (auto enc :
         {platform::TTextEncoding::Utf8, platform::TTextEncoding::Utf16LE, platform::TTextEncoding::Utf16BE}) {
        const std::string path = (dir / "a.ini").string();
        ASSERT_TRUE(ini.SaveToFile(path, enc));
        TMemIniFile back;
        // The load is not told the encoding and has to find it from the file. Each pass overwrites
        // the same file.
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.ReadString("filter", "author", ""), "Ren\xC3\xA9");
    }
    TMemIniFile keep("[A]\nx=1\n");
    // A failed load must keep the entries already held, which the read below confirms.
    EXPECT_FALSE(keep.LoadFromFile((dir / "missing.ini").string()));
    EXPECT_FALSE(keep.LoadFromFile(dir.string()));  // a folder
    EXPECT_EQ(keep.ReadString("A", "x", ""), "1");
    std::filesystem::remove_all(dir);
}

}  // namespace
