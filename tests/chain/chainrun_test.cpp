// tools/chainrun: a preset and step lines over a real photo, and the exit
// status when a texture is missing, a step is not built or a step stops the
// run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"
#include "pixel/services.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

using platform::TBitmap;

class ChainRunTest : public chainrun_test::ChainRunFixture {
protected:
    ChainRunTest() : ChainRunFixture("chainrun_test") {}

    int Run(const std::vector<std::string>& args) { return chainrun::Main(args, registry_, out_, err_); }
    std::string Picture()
    {
        const std::string path = Path("in.png");
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::EncodeImage(testing_support::Numbered(40, 30), "png", bytes));
        EXPECT_TRUE(platform::WriteFileBytes(path, bytes));
        return path;
    }
    std::string Lines(const std::string& text)
    {
        const std::string path = Path("steps.txt");
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(ChainRunTest, AppliesAPresetToARealPhotoExactlyAsTheStepSays)
{
    const std::string photo = chainrun_test::TestPhoto("astronaut.png");
    if (photo.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    // Radius 5 with the alpha kept, and a switched-off step that must do nothing.
    const std::string blur = "Gaussian Blur=Slider6=50,CheckBox47=0,,Variant=5";
    const std::string preset = Path("Soft Blur@Blur@Tester.vrx");
    chainrun_test::WritePreset(preset, {"\"" + blur + "\"", "\"*Gaussian Blur=Slider6=90,CheckBox47=1,,Variant=6\"", "QX=null"});
    const std::string output = Path("out.png");
    ASSERT_EQ(Run({photo, preset, output}), 0) << err_.str();

    TBitmap input, result;
    ASSERT_TRUE(platform::DecodeImageFile(photo, input));
    ASSERT_TRUE(platform::DecodeImageFile(output, result));
    // The step's own filter, called directly on the photo.
    auto expected = std::make_shared<TBitmap>(input);
    pixel::GaussianBlur(expected, 5.0f, false);
    EXPECT_TRUE(testing_support::SamePixels(result, *expected));
    EXPECT_FALSE(testing_support::SamePixels(result, input));

    // The same chain given as step lines takes the same path.
    const std::string output2 = Path("out2.png");
    ASSERT_EQ(Run({photo, "--lines", Lines(blur + "\n"), output2}), 0) << err_.str();
    TBitmap result2;
    ASSERT_TRUE(platform::DecodeImageFile(output2, result2));
    EXPECT_TRUE(testing_support::SamePixels(result2, result));
    EXPECT_EQ(chainrun::DisplayName(preset), "Soft Blur");
}

TEST_F(ChainRunTest, MissingTextureFailsWithTheMessage)
{
    registry_.Add("Load Missing", [](chain::TStepRun& r) {
        r.RefreshFilter();
        r.CopySourceToDest();
        TBitmap texture;
        r.LoadImage(chain::SetFileName("NoSuchTexture"), texture);
    });
    EXPECT_EQ(Run({"--tools", Path("tools"), Picture(), "--lines", Lines("Load Missing=Variant=1\n"), Path("o.png")}),
              1);
    EXPECT_NE(err_.str().find("NoSuchTexture.jpg'.\r\nThis file is not found."), std::string::npos) << err_.str();
}

TEST_F(ChainRunTest, UnbuiltStepFailsAndIsListed)
{
    EXPECT_EQ(Run({Picture(), "--lines", Lines("\"Not A Step=Variant=1\"\nOther Unknown=\n"), Path("o.png")}), 1);
    EXPECT_NE(err_.str().find("\"Not A Step\" \"Other Unknown\""), std::string::npos) << err_.str();
}

TEST_F(ChainRunTest, StepThatStopsTheRunFails)
{
    registry_.Add("Needs Pack", [](chain::TStepRun& r) {
        r.CopySourceToDest();
        r.StopForDownload();
    });
    EXPECT_EQ(Run({Picture(), "--lines", Lines("Needs Pack=Variant=1\n"), Path("o.png")}), 1);
    EXPECT_NE(err_.str().find("download requested: Download Texture Pack"), std::string::npos) << err_.str();
}

TEST_F(ChainRunTest, BadInputAndUsage)
{
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({Path("none.png"), "--lines", Lines("QX=null\n"), Path("o.png")}), 2);
    EXPECT_EQ(Run({Picture(), Path("none.vrx"), Path("o.png")}), 2);
    EXPECT_EQ(Run({Picture(), "--lines", Lines("QX=null\n"), Path("o.png")}), 0);
}

}  // namespace
