/*
 * Checks how a filter submission is prepared: the names made from what the user typed, the
 * refusals of the send command, the ini and mail texts, and the preset file itself. Typed texts
 * pass through the same steps in each place: MakeFileName cleans them into a filter name and a
 * file name, which FilterIniText and MakeMessage then take together with the submission. The last
 * test writes a real preset into a temporary folder and reads it back through the chain reader.
 */
#include "app/services/submission.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "chain/preset_reader.h"
#include "platform/files/utf16.h"
#include "temp_home.h"

using namespace app;
namespace fs = std::filesystem;

TEST(Submission, FileNamesFromUserTexts)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each symbol becomes one blank, so the 19 symbols between "a" and "b" leave 19 blanks.
    // Accented vowels and the cedilla fold to a lower-case letter even from upper case, other
    // non-ASCII characters stay, and outer blanks are not trimmed.
    for (const Case& c : {Case{"Glow", "Glow"}, Case{"a!#$%&'()*+.=@[\\]^{}b", "a                   b"},
                          Case{"ÀÁÂÃÄÅàáâãäå", "aaaaaaaaaaaa"}, Case{"ÈÉÊËèéêë", "eeeeeeee"}, Case{"Çç", "cc"},
                          Case{"ÌÍÎÏìíîï", "iiiiiiii"}, Case{"ÒÓÔÕÖòóôõö", "oooooooooo"}, Case{"ÙÚÛÜùúûü", "uuuuuuuu"},
                          Case{"-,;:ñß€日本", "-,;:ñß€日本"}, Case{"  pad  ", "  pad  "}})
        EXPECT_EQ(CleanString(c.in), c.out) << c.in;

    // "@" and "_" become blanks; "/" and control characters too.
    for (const Case& c : {Case{"a@b_c", "a b c"}, Case{"../../etc/x", "      etc x"}, Case{"a\nb\rc\td", "a b c d"}})
        EXPECT_EQ(ValidString(c.in), c.out) << c.in;

    // Upper-case E acute, an underscore and an "@" in the name; the author
    // ends with e diaeresis.
    const TSubmissionNames n = MakeFileName("RÉve_du@soir", "Misc Effects", "Zoë");
    EXPECT_EQ(n.FilterName, "Reve du soir");
    // The "@" typed in the name is a blank by now, so the two left here can only separate name,
    // group and author.
    EXPECT_EQ(n.FileName, "Reve du soir@Misc Effects@Zoe");

    // File names are capped (on a character boundary).
    const TSubmissionNames big = MakeFileName(std::string(200, 'x'), "Misc Effects", std::string(100, 'y') + "日本");
    EXPECT_LE(big.FileName.size(), kMaxFileNameBytes);
    // The icon's name adds 9 bytes ("icon_" and ".jpg"), and the whole must still fit the 255
    // bytes that common file systems allow.
    EXPECT_LE(("icon_" + big.FileName + ".jpg").size(), 255u);
    // The last character takes three bytes in UTF-8, five in all: a cap of 4 would split it, so it
    // is dropped whole, while 5 keeps it.
    EXPECT_EQ(CapUtf8("ab日", 4), "ab");
    EXPECT_EQ(CapUtf8("ab日", 5), "ab日");
}

TEST(Submission, ChecksOfTheSendCommand)
{
    struct Case {
        const char* email;
        bool valid;
    };
    // A dot is needed but may stand before the "@", as in "a.b@c"; it may not end the address.
    // Line breaks, commas, semicolons and angle brackets are refused, as they could add a header
    // or a second recipient.
    for (const Case& c : {Case{"ann@example.org", true}, Case{"ann.lee@example", true}, Case{"a.b@c", true},
                          Case{"@example.org", false}, Case{"ann.example.org", false}, Case{"ann@example", false},
                          Case{"ann@example.", false}, Case{"ann lee@example.org", false},
                          Case{"ann@b@example.org", false}, Case{"ann@example.org\r\nBcc: x@y.z", false},
                          Case{"<ann@example.org>", false}, Case{"ann@example.org,x@y.z", false},
                          Case{"ann@example.org;x@y.z", false}, Case{"", false}})
        EXPECT_EQ(ValidEmail(c.email), c.valid) << c.email;

    // This submission passes; each check below spoils one field of a copy, so the message can only
    // come from that field.
    TSubmission s;
    s.Author = "Ann";
    s.Email = "ann@example.org";
    s.FilterNameTyped = "Glow";
    EXPECT_EQ(CheckSubmission(s), "");
    for (const char* author : {"", "   ", "Ann?"}) {
        TSubmission t = s;
        t.Author = author;
        EXPECT_EQ(CheckSubmission(t), "You have to specify your author name.") << author;
    }
    TSubmission t = s;
    t.Email = "ann";
    EXPECT_EQ(CheckSubmission(t), "This email address : \"ann\" is not valid.");
    t = s;
    t.FilterNameTyped = "  ";
    EXPECT_EQ(CheckSubmission(t), "You have to specify a name for this filter.");

    // An empty line keeps its place in the join, hence two blanks in a row.
    EXPECT_EQ(SetText({"first", "", "third"}), "first  third");
}

TEST(Submission, FilesAndMailTextLoseLineBreaks)
{
    TSubmission s;
    // CR and LF each become a blank, so this pair leaves two, and the text after it cannot start a
    // line of its own.
    s.FilterNameTyped = "Glow\r\nBcc: x";
    s.Group = "Misc Effects";
    s.Author = "Ann\nLee";
    s.Email = "ann@example.org";
    s.Site = "https://ann.example\r\n[Evil]";
    s.Description = "warm\nlight\n";
    const TSubmissionNames n = MakeFileName(s.FilterNameTyped, s.Group, s.Author);
    const std::string ini = FilterIniText(s, n);
    EXPECT_EQ(ini.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(ini.substr(3), "[Data]\nfilter=Glow  Bcc: x\ngroup=Misc Effects\ndescription=warm light\n\ntype=KTR\n"
                             "author=Ann Lee\nemail=ann@example.org\nweb=https://ann.example  [Evil]\n\n");
    EXPECT_EQ(platform::DecodeText(AuthorFileText("Corvanta Team")).value_or(""), "[Data]\nauthor=Corvanta Team\n\n");
    // This file starts with the UTF-16 little-endian mark, unlike the ini text above with its
    // UTF-8 one.
    EXPECT_EQ(AuthorFileText("x").substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(SubmissionSubject(s.FilterNameTyped), "[VRQ] Filter Submission [Glow  Bcc: x]");
    const std::vector<std::string> body = MakeMessage(s, n);
    ASSERT_EQ(body.size(), 10u);
    EXPECT_EQ(body[0], "filter : Glow  Bcc: x");
    EXPECT_EQ(body[3], "description : warm light");
    EXPECT_EQ(body[9], "author : Corvanta Team");
}

TEST(Submission, PresetIsWrittenOnlyUnderAValidName)
{
    QTemporaryDir dir;
    // Brackets in the folder's name are allowed; only the file's own part is judged.
    const std::string base = dir.filePath("My [Filters]/Glow@Misc Effects@Ann").toStdString();
    fs::create_directories(fs::path(base).parent_path());
    const std::vector<std::string> chain = {"Gaussian Blur=Slider6=50,Variant=7", "Colors Profile=cbcc=\"Warm\"",
                                            "QX=null"};
    platform::TBitmap icon(120, 120);
    std::string error;
    ASSERT_TRUE(WriteSubmissionPreset(base, chain, "", "warm\n", "Ann\nLee", PresetThumbnail(icon), &error)) << error;
    std::vector<std::string> back;
    ASSERT_TRUE(chain::LoadData(base + ".vrx", back));
    // The two steps without quotes come back wrapped in a pair; the one that has quotes inside
    // comes back as it was given.
    EXPECT_EQ(back, (std::vector<std::string>{"\"Gaussian Blur=Slider6=50,Variant=7\"", "Colors Profile=cbcc=\"Warm\"",
                                              "\"QX=null\""}));
    std::vector<std::string> lines;
    ASSERT_TRUE(chain::ReadParams(base + ".vrx", lines));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Author=Ann Lee"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VRQ=10060950"), lines.end());

    // A name with "[" in its own part is refused; the earlier file stays.
    const std::string before = app_test::ReadFile(base + ".vrx");
    EXPECT_FALSE(WriteSubmissionPreset(dir.filePath("My [Filters]/Bad[1]").toStdString(), chain, "", "", "Ann",
                                       PresetThumbnail(icon), &error));
    EXPECT_EQ(error, "Sorry, you indicated an invalid filename.");
    EXPECT_EQ(app_test::ReadFile(base + ".vrx"), before);
    // The writer leaves no other file beside the preset.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(base).parent_path()), fs::directory_iterator()), 1);
}
