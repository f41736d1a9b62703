/*
 * Checks the preset writer from text to file: PresetSettingsText against an exact string, then
 * PresetFileBytes and WritePresetFile by inspecting the stored bytes and passing the file to
 * LoadData. The last test covers the file-name rule and a write that cannot succeed.
 */
#include "chain/preset_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "chain/preset_reader.h"

using namespace chain;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PresetWriter, SettingsTextLayout)
{
    TPresetContent c;
    c.TPack = "TP25";
    // A line without quotes is wrapped in them, while one that already holds quotes, such as the
    // second, is written bare.
    c.Lines = {"Gaussian Blur=Slider6=50", "Levels=cb=\"A, B\"", "QX=null"};
    c.Author = "Ann";
    EXPECT_EQ(PresetSettingsText(c),
              "[Info]\nTag=45000\nVRQ=10060950\nTPack=TP25\n\n"
              "[Data]\n0=\"Gaussian Blur=Slider6=50\"\n1=Levels=cb=\"A, B\"\n2=\"QX=null\"\n\n"
              "[Filter]\nInfos=\nAuthor=Ann\n\n");
    // The line break in Infos is kept and the field's own break follows it, hence the blank line
    // before Author.
    c.Infos = "Soft glow\n";
    EXPECT_NE(PresetSettingsText(c).find("Infos=Soft glow\n\nAuthor=Ann\n"), std::string::npos);
}

TEST(PresetWriter, WrittenPresetReadsBackLineForLine)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("Glow@Light@Ann.vrx").toStdString();
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0x01, 0x02, 0x03, 0xFF, 0xD9};
    TPresetContent c;
    c.Lines = {"Gaussian Blur=Slider6=50,CheckBox47=1", "Colors Profile=cbcc=\"Warm\"", "QX=null"};
    c.Author = "Ann Öberg";
    ASSERT_TRUE(WritePresetFile(path, PresetFileBytes(jpeg, c)));

    const std::vector<uint8_t> bytes = FileBytes(path);
    // Beyond the picture there must be more than the 2-byte mark and the 4-byte trailer.
    ASSERT_GT(bytes.size(), jpeg.size() + 6);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), bytes.begin()));
    EXPECT_EQ(bytes[jpeg.size()], 0xFF);  // byte-order mark FF FE
    EXPECT_EQ(bytes[jpeg.size() + 1], 0xFE);
    const size_t n = bytes.size();
    // The trailer, lowest byte first, holds the settings' offset: the 7 bytes of the picture.
    EXPECT_EQ(bytes[n - 4] | bytes[n - 3] << 8 | bytes[n - 2] << 16 | bytes[n - 1] << 24, 7);

    std::vector<std::string> list;
    ASSERT_TRUE(LoadData(path, list)) << "the reader refused what the writer wrote";
    // The quotes added by the writer come back as part of the line, so entries 0 and 2 differ from
    // c.Lines by them.
    EXPECT_EQ(list, (std::vector<std::string>{"\"Gaussian Blur=Slider6=50,CheckBox47=1\"",
                                              "Colors Profile=cbcc=\"Warm\"", "\"QX=null\""}));
}

TEST(PresetWriter, FileNamesAndFailedWrites)
{
    // Only "/" separates folders: a backslash is accepted before the last "/" and refused after
    // it. A path ending in "/" has an empty name and is refused like the empty path.
    struct Case {
        const char* path;
        bool valid;
    };
    // Only the file-name part is tested: the folders are the user's own.
    for (const Case& c : {Case{"/home/a/My Filters/Glow@Light@Ann", true}, Case{"", false},
                          Case{"/home/a/My [Filters]/x", true}, Case{"/home/a/My Filters/x[2]", false},
                          Case{"/home/a/x|y", false}, Case{"/home/a/My Filters/", false},
                          Case{"/home/a/My Filters/a\\b", false}, Case{"/home/a\\b/x", true},
                          Case{"/home/a/My Filters/say \"hi\"", false}, Case{"/home/a/<b>/x", true}})
        EXPECT_EQ(ValidFileName(c.path), c.valid) << c.path;

    QTemporaryDir dir;
    const std::string path = dir.filePath("keep.vrx").toStdString();
    ASSERT_TRUE(WritePresetFile(path, {1, 2, 3}));
    std::string error;
    // The missing folders are not created, so the write fails and fills in the error text.
    EXPECT_FALSE(WritePresetFile(dir.filePath("missing/folder/x.vrx").toStdString(), {4}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}
