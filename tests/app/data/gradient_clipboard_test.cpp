#include "app/data/gradient_clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pixel/gradient.h"
#include "support/fresh_services.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GradientClipboardTest : public testing_support::FreshServices {
protected:
    void SetUp() override
    {
        FreshServices::SetUp();
        params_ = fs::temp_directory_path() / ("solvendra-grad-" + std::to_string(::getpid()));
        fs::remove_all(params_);
        fs::create_directories(params_);
    }
    void TearDown() override
    {
        fs::remove_all(params_);
        FreshServices::TearDown();
    }
    fs::path Clip() const { return params_ / "Temp" / "Grad.data"; }
    fs::path params_;
};

const char* kBlackWhite = "$FF000000$FFFFFFFF,$0000$2710";
const char* kWood = "$FF320800$FF6B4000$FF844F00$FFA16000$FFB28200,$0000$0FC6$13A3$1D4C$2710";

}  // namespace

TEST_F(GradientClipboardTest, FileIsUtf16LowByteFirstWithoutMark)
{
    // GetCopyPasteGrad makes the folder "Temp" and works with or without a
    // trailing separator.
    EXPECT_EQ(GetCopyPasteGrad(params_.string() + "/"), Clip().string());
    EXPECT_TRUE(fs::is_directory(params_ / "Temp"));
    EXPECT_EQ(GetCopyPasteGrad(params_.string()), Clip().string());

    ASSERT_TRUE(StringToFile(kBlackWhite, Clip().string()));
    const std::string bytes = Bytes(Clip());
    ASSERT_EQ(bytes.size(), 58u);  // 29 characters, no byte-order mark, no line end
    EXPECT_EQ(bytes.substr(0, 4), std::string("$\0F\0", 4));
    EXPECT_EQ(StringFromFile(Clip().string()), kBlackWhite);

    // Beyond ASCII (a surrogate pair) and a last odd byte that is not read.
    ASSERT_TRUE(StringToFile("\xC3\xA9\xF0\x9F\x8E\xA8", Clip().string()));
    EXPECT_EQ(Bytes(Clip()), std::string("\xE9\x00\x3C\xD8\xA8\xDF", 6));
    std::ofstream(Clip(), std::ios::app | std::ios::binary) << 'x';
    EXPECT_EQ(StringFromFile(Clip().string()), "\xC3\xA9\xF0\x9F\x8E\xA8");
    EXPECT_FALSE(StringFromFile((params_ / "missing").string()).has_value());
}

TEST_F(GradientClipboardTest, CopyThenPasteAcrossRunsAndDamagedFiles)
{
    TGradientClipboard clip(params_.string());
    EXPECT_FALSE(clip.PasteEnabled());
    EXPECT_FALSE(clip.Paste().has_value());  // neither a file nor a memory copy

    ASSERT_TRUE(clip.Copy(kWood));
    EXPECT_TRUE(clip.PasteEnabled());
    EXPECT_EQ(clip.Paste(), kWood);

    // A later run: "Paste" is disabled until the first copy even though the
    // file exists; after a copy the file wins over memory.
    TGradientClipboard next(params_.string());
    EXPECT_FALSE(next.PasteEnabled());
    ASSERT_TRUE(next.Copy(kBlackWhite));
    ASSERT_TRUE(StringToFile(kWood, Clip().string()));  // another instance wrote meanwhile
    EXPECT_EQ(next.Paste(), kWood);
    EXPECT_EQ(next.InternalGradient, kWood);

    // A damaged file is ignored: the memory copy is pasted, no error.
    for (const char* damaged : {"$FF00,$0000", "hello", "$FF000000$FFFFFFFF,", "$FF000000,$0000$2710", ""}) {
        ASSERT_TRUE(StringToFile(damaged, Clip().string()));
        EXPECT_EQ(next.Paste(), kWood) << damaged;
    }
    std::ofstream(Clip(), std::ios::binary) << std::string("\xFF\xFE\x00\xD8", 4);  // odd surrogate
    EXPECT_EQ(next.Paste(), kWood);

    // What is pasted loads into an editor as the copied gradient.
    platform::TGradientEdit editor;
    pixel::StringToGradient(*next.Paste(), &editor);
    EXPECT_EQ(editor.Gradient.Count(), 5);
    EXPECT_EQ(pixel::GradientToString(editor), kWood);
}

TEST_F(GradientClipboardTest, AFailedWriteKeepsTheOldFileAndTheMemoryCopy)
{
    TGradientClipboard clip(params_.string());
    ASSERT_TRUE(clip.Copy(kWood));
    // A settings folder that is a file: neither "Temp" nor "Grad.data" can
    // be made there.
    const fs::path blocked = params_ / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    TGradientClipboard broken(blocked.string());
    std::string error;
    EXPECT_FALSE(broken.Copy(kBlackWhite, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(broken.InternalGradient, kBlackWhite);
    EXPECT_EQ(broken.Paste(), kBlackWhite);  // pasting within the run still works
    EXPECT_EQ(StringFromFile(Clip().string()), kWood);  // the other clipboard file untouched

    EXPECT_TRUE(IsGradientText(kBlackWhite));
    EXPECT_TRUE(IsGradientText(kWood));
    EXPECT_FALSE(IsGradientText("$FF000000$FFFFFFFF,$0000$2710$0001"));  // an offset without a colour
    EXPECT_FALSE(IsGradientText("$FF000000$FFFFFFFF;$0000$2710"));
}

TEST(GradientPopup, EditorOfTheChosenFilterAndInitialGradients)
{
    struct TCase {
        const char* Filter;
        int Editor;
    } cases[] = {{"Cellular 2", 1}, {"Brownian Motion", 2}, {"Wood", 3}, {"Colors Change", 4},
                 {"Gradient Sweep", 5}, {"Gradient Radial", 5}, {"Cellular", 0}, {"wood", 0}, {"", 0}};
    for (const TCase& c : cases) EXPECT_EQ(GradientEditorOfFilter(c.Filter), c.Editor) << c.Filter;

    // Every initial gradient is gradient text that the reader takes; the
    // wood gradient has five stops ending at 1, the "Colors Change" one is
    // black to white.
    for (int e = 1; e <= 5; ++e) EXPECT_TRUE(IsGradientText(InitialGradient(e))) << e;
    EXPECT_EQ(InitialGradient(0), "");
    EXPECT_EQ(InitialGradient(6), "");
    EXPECT_EQ(InitialGradient(4), kBlackWhite);
    EXPECT_EQ(InitialGradient(3), kWood);
    EXPECT_EQ(InitialGradient(1), InitialGradient(5));
}
