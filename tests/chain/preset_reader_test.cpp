/*
 * Builds preset files byte by byte, writes them to a temporary folder and passes their paths to
 * LoadData or ReadParams. After a load the tests compare the returned status with what a load can
 * change: the caller's chain and the globals CodeTPack and ClickTag. SetUp gives all three
 * recognisable values before each test, so a failed load can be shown to have left them alone.
 * BuildPreset makes well-formed files, while the damaged ones are joined by hand from the same
 * parts. Most writes reuse one file name, so each load has to follow its own Write.
 */
#include "chain/preset_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "chain/controls.h"
#include "platform/files/utf16.h"

namespace {

namespace fs = std::filesystem;
using chain::LoadData;
using chain::TPresetStatus;

// A JPEG thumbnail's first and last bytes are enough: the reader never looks
// at the picture.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(40, '\x55') + "\xFF\xD9";

// Puts the lowest byte first whatever the byte order of the machine: 53 (0x35) becomes 35 00 00
// 00.
std::string LittleEndian32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Thumbnail + settings bytes + offset of the settings, as the writer lays them out.
std::string BuildPreset(const std::string& settingsBytes, const std::string& jpeg = kJpeg)
{
    // The settings start right behind the picture, so the picture's length is their offset: 11 +
    // 40 + 2 = 53 for kJpeg.
    return jpeg + settingsBytes + LittleEndian32(static_cast<uint32_t>(jpeg.size()));
}

// Writes the mark FE FF and then the high byte of each unit first, so "T" becomes 00 54.
std::string Utf16BE(const std::string& utf8)
{
    const std::u16string units = platform::Utf8ToUtf16(utf8);
    std::string s = "\xFE\xFF";
    for (char16_t u : units) {
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xFF);
    }
    return s;
}

// Entry 1 is a single line split over two literals, with commas, semicolons and a "#" inside its
// quotes. [Filter] follows the chain, so a reader that ran past [Data] would return more than
// three lines.
const std::string kSettings =
    "[Info]\r\n"
    "Tag=45000\r\n"
    "VRQ=10060000\r\n"
    "TPack=TP23\r\n"
    "[Data]\r\n"
    "0=\"Copy to Buffer#2=,Variant=2131\"\r\n"
    "1=Brush Stroke Texture=,\"cbbs=Rough and Large brush stroke #1;Inspired by:;Abstract painter;HYA\",,Slider192=50,"
    "Variant=5427\r\n"
    "2=\"QX=null\"\r\n"
    "[Filter]\r\n"
    "Infos=A description\r\n"
    "Author=Someone\r\n";

class PresetReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("preset_reader_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        chain::CodeTPack = "unchanged";
        chain::ClickTag = 7;
        chain_ = {"Gain=Slider11=45,Slider18=14,,Variant=1667", "QX=null"};
    }
    // Runs even when an ASSERT ends the test early, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& bytes, const std::string& name = "p@g@a.vrx")
    {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a caller can open the path. An existing file of that name is overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
    std::vector<std::string> chain_;
};

TEST_F(PresetReaderTest, LoadsTheChainInEachEncoding)
{
    struct Case {
        const char* name;
        std::string settings;
    } cases[] = {
        {"utf16le", platform::EncodeUtf16LE(kSettings)},
        {"utf16be", Utf16BE(kSettings)},
        {"utf8 mark", "\xEF\xBB\xBF" + kSettings},
        {"utf8", kSettings},
    };
    for (const auto& c : cases) {
        // Chain and tag are set back for each encoding, so values left by the previous case cannot
        // pass for a fresh load.
        chain_ = {"old"};
        chain::ClickTag = 0;
        const auto result = LoadData(Write(BuildPreset(c.settings)), chain_);
        ASSERT_EQ(result.Status, TPresetStatus::Loaded) << c.name << ": " << result.Error;
        EXPECT_TRUE(static_cast<bool>(result));
        ASSERT_EQ(chain_.size(), 3u) << c.name;
        // The outer quotes belong to the value and stay in the chain line; entry 1, stored without
        // them, comes back without them.
        EXPECT_EQ(chain_[0], "\"Copy to Buffer#2=,Variant=2131\"");
        EXPECT_EQ(chain_[1],
                  "Brush Stroke Texture=,\"cbbs=Rough and Large brush stroke #1;Inspired by:;Abstract painter;HYA\",,"
                  "Slider192=50,Variant=5427");
        EXPECT_EQ(chain_[2], "\"QX=null\"");
        EXPECT_EQ(chain::ClickTag, 45000);
        EXPECT_EQ(chain::CodeTPack, "TP23");
    }
}

TEST_F(PresetReaderTest, ReadParamsTakesTheTextBetweenOffsetAndTrailer)
{
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(chain::ReadParams(Write(BuildPreset(platform::EncodeUtf16LE("[A]\nb=c\n"))), lines, &error)) << error;
    // The final line break gives no empty third line, and the four trailer bytes do not show up as
    // text.
    EXPECT_EQ(lines, (std::vector<std::string>{"[A]", "b=c"}));
}

TEST_F(PresetReaderTest, VersionTest)
{
    auto preset = [](const std::string& vrq) {
        return BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=" + vrq + "\nTPack=TP28\n[Data]\n0=\"QX=null\"\n"));
    };
    // 10060950 is the highest version accepted; one more, below, is refused.
    EXPECT_EQ(LoadData(Write(preset("10060950")), chain_).Status, TPresetStatus::Loaded);
    EXPECT_EQ(chain_, (std::vector<std::string>{"\"QX=null\""}));

    chain_ = {"kept", "QX=null"};
    chain::ClickTag = 1;
    // The load above already set "TP28", so the code is cleared to show that the refused file sets
    // it again.
    chain::CodeTPack.clear();
    const auto refused = LoadData(Write(preset("10060951")), chain_);
    EXPECT_EQ(refused.Status, TPresetStatus::Refused);
    EXPECT_FALSE(static_cast<bool>(refused));
    EXPECT_EQ(chain_, (std::vector<std::string>{"kept", "QX=null"}));
    EXPECT_EQ(chain::ClickTag, 1);
    EXPECT_EQ(chain::CodeTPack, "TP28");  // set before the version test

    // No "VRQ", no "Info": version 100.
    const auto noInfo = BuildPreset(platform::EncodeUtf16LE("[Data]\n0=A=1\n"));
    EXPECT_EQ(LoadData(Write(noInfo), chain_).Status, TPresetStatus::Loaded);
    // This file names no TPack, which replaces the earlier "TP28" with an empty code instead of
    // keeping it.
    EXPECT_EQ(chain::CodeTPack, "");
}

TEST_F(PresetReaderTest, NamesIgnoreCaseAndMissingKeysGiveEmptyLines)
{
    // Three entries give three chain lines, looked up as keys 0, 1 and 2. Key 2 is missing and
    // gives an empty line, while key 3 lies past the count and is dropped. Only the first "="
    // separates key from value, so "0=a=1" yields "a=1".
    const auto bytes = BuildPreset(platform::EncodeUtf16LE("[INFO]\nvrq=200\n[data]\n0=a=1\n1=b=2\n3=d=4\n"));
    ASSERT_TRUE(LoadData(Write(bytes), chain_));
    EXPECT_EQ(chain_, (std::vector<std::string>{"a=1", "b=2", ""}));
}

// Keys out of order, repeated (the first counts), missing, and a section in
// several parts read as one.
TEST_F(PresetReaderTest, DataSectionIsReadOnceByKey)
{
    // The two parts hold 2 + 3 = 5 entries, the repeated key 0 included, so keys 0 to 4 are read:
    // 3 and 4 are missing and 5 is out of reach.
    const auto bytes = BuildPreset(platform::EncodeUtf16LE(
        "[Data]\n2=c=3\n0=a=1\n[Info]\nVRQ=200\n[DATA]\n0=late=9\n1=b=2\n5=f=6\n"));
    ASSERT_TRUE(LoadData(Write(bytes), chain_));
    EXPECT_EQ(chain_, (std::vector<std::string>{"a=1", "b=2", "c=3", "", ""}));
}

// A section of 200,000 lines is read whole (once per key it took minutes).
TEST_F(PresetReaderTest, LargeDataSectionIsReadWhole)
{
    std::string text = "[Info]\nVRQ=200\n[Data]\n";
    const int n = 200000;
    for (int i = 0; i < n; ++i) text += std::to_string(i) + "=Gain=Slider11=" + std::to_string(i % 100) + ",Variant=1\n";
    ASSERT_TRUE(LoadData(Write(BuildPreset(text)), chain_));
    ASSERT_EQ(chain_.size(), static_cast<size_t>(n));
    // The last entry is number 199999, and 199999 % 100 = 99.
    EXPECT_EQ(chain_[n - 1], "Gain=Slider11=99,Variant=1");
}

TEST_F(PresetReaderTest, FilesAboveTheSizeCapAreRefused)
{
    std::string text = "[Info]\nVRQ=200\n[Data]\n0=\"QX=null\"\n";
    // The padding goes into the picture part and the offset counts it, so the settings stay valid
    // and only the file's size can cause the failure.
    const std::string padding(static_cast<size_t>(chain::kMaxPresetFileBytes), ' ');
    const std::string path = Write(BuildPreset(text, kJpeg + padding));
    chain_ = {"kept"};
    const auto result = LoadData(path, chain_);
    EXPECT_EQ(result.Status, TPresetStatus::Failed);
    EXPECT_NE(result.Error.find("is larger than 16 MB"), std::string::npos) << result.Error;
    EXPECT_EQ(chain_, (std::vector<std::string>{"kept"}));
    std::vector<std::string> lines;
    EXPECT_FALSE(chain::ReadParams(path, lines));
}

TEST_F(PresetReaderTest, TexturePackIsTakenOnlyWhenItIsAPackCode)
{
    // The accepted codes are tested at both ends, TP22 and TP28, with their neighbours TP21 and
    // TP29, a lower-case form and codes one character too short or too long. A rejected code does
    // not fail the load; it leaves CodeTPack empty, not "before".
    struct Case {
        const char* value;
        const char* want;
    } cases[] = {{"TP22", "TP22"},  {"TP28", "TP28"}, {"", ""},    {"TP21", ""}, {"TP29", ""},
                 {"GO_UpDate", ""}, {"tp23", ""},     {"TP2", ""}, {"TP233", ""}};
    for (const auto& c : cases) {
        chain::CodeTPack = "before";
        const auto bytes =
            BuildPreset(platform::EncodeUtf16LE(std::string("[Info]\nTPack=") + c.value + "\n[Data]\n0=QX=null\n"));
        ASSERT_TRUE(LoadData(Write(bytes), chain_)) << c.value;
        EXPECT_EQ(chain::CodeTPack, c.want) << c.value;
    }
}

TEST_F(PresetReaderTest, DamagedFilesFailAndChangeNothing)
{
    const std::string good = platform::EncodeUtf16LE(kSettings);
    const std::string full = BuildPreset(good);
    // The highest valid offset is the start of the trailer, so picture + settings + 1 is the first
    // one past it. 0x80000000 would be negative if read as a signed 32-bit number. The oversized
    // VRQ must count as unreadable, giving Failed and not the Refused of a version that is too
    // new.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"shorter than the trailer", "\x01\x02\x03"},
        {"offset beyond the trailer",
         kJpeg + good + LittleEndian32(static_cast<uint32_t>(kJpeg.size() + good.size() + 1))},
        {"offset far outside", kJpeg + good + LittleEndian32(0xFFFFFFF0u)},
        {"negative offset", kJpeg + good + LittleEndian32(0x80000000u)},
        {"odd utf16 byte count", kJpeg + good + "x" + LittleEndian32(static_cast<uint32_t>(kJpeg.size()))},
        {"no Data section", BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=100\n"))},
        {"no settings at all", BuildPreset("")},
        {"VRQ not a number", BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=10.5\n[Data]\n0=A=1\n"))},
        {"VRQ with letters", BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=12ab\n[Data]\n0=A=1\n"))},
        {"VRQ empty", BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=\n[Data]\n0=A=1\n"))},
        {"VRQ out of range", BuildPreset(platform::EncodeUtf16LE("[Info]\nVRQ=99999999999\n[Data]\n0=A=1\n"))},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> before = chain_;
        bool reset = false;
        const auto result = LoadData(Write(c.bytes), chain_, [&] { reset = true; });
        EXPECT_EQ(result.Status, TPresetStatus::Failed) << c.name;
        EXPECT_FALSE(result.Error.empty()) << c.name;
        EXPECT_EQ(chain_, before) << c.name;
        EXPECT_EQ(chain::ClickTag, 7) << c.name;
        // The VRQ cases carry no TPack, which would have emptied the code, so "unchanged" also
        // shows that a bad number stops the load before CodeTPack is set.
        EXPECT_EQ(chain::CodeTPack, "unchanged") << c.name;
        EXPECT_FALSE(reset) << c.name;
    }
    // Unreadable: missing, or a folder.
    EXPECT_EQ(LoadData((dir_ / "missing.vrx").string(), chain_).Status, TPresetStatus::Failed);
    EXPECT_EQ(LoadData(dir_.string(), chain_).Status, TPresetStatus::Failed);
    // The offset may point at the trailer itself: an empty text, so no chain.
    EXPECT_EQ(LoadData(Write(kJpeg + LittleEndian32(static_cast<uint32_t>(kJpeg.size()))), chain_).Status,
              TPresetStatus::Failed);
    // The undamaged file loads, so the failures above come from the damage and not from the shared
    // parts. It comes last because it changes the chain and the globals.
    EXPECT_EQ(LoadData(Write(full), chain_).Status, TPresetStatus::Loaded);
}

TEST_F(PresetReaderTest, ResetsTheControlsOnlyForAReadableFile)
{
    int resets = 0;
    ASSERT_TRUE(LoadData(Write(BuildPreset(platform::EncodeUtf16LE(kSettings))), chain_, [&] { ++resets; }));
    EXPECT_EQ(resets, 1);
}

TEST_F(PresetReaderTest, ResetPresetDefaultsWritesThreeBoxesAsProgram)
{
    // Each box starts at the opposite of the value expected after the reset, so a write that did
    // not happen would show.
    chain::TControls controls;
    controls.SetChecked("CheckBox6", true, chain::TWriter::User);
    controls.SetChecked("CheckBox42", true, chain::TWriter::User);
    controls.SetChecked("CheckBox41", false, chain::TWriter::User);
    int userWrites = 0;
    // Connected after the three User writes above, so the count covers only what happens during
    // the load.
    controls.Connect([&](const chain::TControl&, chain::TWriter w) { userWrites += w == chain::TWriter::User; });
    ASSERT_TRUE(LoadData(Write(BuildPreset(platform::EncodeUtf16LE(kSettings))), chain_,
                         [&] { chain::ResetPresetDefaults(controls); }));
    EXPECT_FALSE(controls.Checked("CheckBox6"));
    EXPECT_FALSE(controls.Checked("CheckBox42"));
    EXPECT_TRUE(controls.Checked("CheckBox41"));
    EXPECT_EQ(userWrites, 0);
}

}  // namespace
