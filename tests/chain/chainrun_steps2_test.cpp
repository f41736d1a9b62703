// tools/chainrun with presets that cover the texture, glass, halftone,
// buffer, layer and flip steps and the three composite steps, over a real
// photo reduced to 512 pixels and the textures drawn at build time; and the
// message and exit status when a texture is missing from the data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;

// Runs three long presets through chainrun::Main over a reduced photo, then one of them again with
// a texture file taken away. SetUp writes the photo into the fixture's folder, the step lists
// below become preset files by way of Quoted and WritePreset, and Run starts the tool on them with
// a data folder. The first test compares the output pictures with the input; the second reads the
// exit status and the text collected in err_. The order of lines in a list matters, because later
// steps read buffers that earlier ones filled.
const std::vector<std::string> kReliefs = {
    "Brick=Slider76=8,Slider77=100,Slider78=135,Slider79=50,CheckBox5=0,,Variant=11",
    "Canvas 1=Slider76=10,Slider77=60,Slider78=45,Slider79=70,CheckBox5=1,,Variant=12",
    "Puzzle=Slider76=10,Slider77=100,Slider78=90,Slider79=40,CheckBox5=0,,Variant=13",
    "Snake Skin=Slider76=6,Slider77=80,Slider78=180,Slider79=30,CheckBox5=0,,Variant=14",
    "Glass=Slider63=20,Slider64=10,Slider65=150,\"cbg=Glass005\",CheckBox2=0,CheckBox12=1,,Variant=15",
    "Halftone=Slider86=20,Slider87=100,\"cbh=Halftone7\",CheckBox14=0,CheckBox15=0,,Variant=16",
    "QX=null"};

// Buffers 1 and 2 are filled by a copy line before a later line reads them, so moving a copy below
// its reader changes what is tested. No line here copies to buffer 3, so the last mix names a
// buffer this preset has not written.
const std::vector<std::string> kLayers = {
    "Copy to Buffer#1=Variant=1",
    "Gaussian Blur=Slider6=40,CheckBox47=1,,Variant=2",
    "From Buffer#1=Slider92=50,\"cbBlendMode1=Multiply\",,Variant=3",
    "Flip Horizontal=Variant=4",
    "Mix From Buffer#1=Slider140=9,Slider141=70,Slider142=45,Slider143=60,CheckBox27=0,,Variant=5",
    "Copy to Buffer#2=Variant=6",
    "From Image Source=Slider92=70,\"cbBlendMode1=Screen\",,Variant=7",
    "Flip Vertical=Variant=8",
    "Merge All=Variant=9",
    "Glass=Slider63=15,Slider64=5,Slider65=100,\"cbg=From Buffer#2\",CheckBox2=1,CheckBox12=0,,Variant=10",
    "Mix From Buffer#3=Slider140=10,Slider141=100,Slider142=135,Slider143=50,CheckBox27=1,,Variant=11",
    "QX=null"};

// The first line fills buffer 3 with the untouched photo, and both the fragmentation and the frame
// step name that buffer as their source further down.
const std::vector<std::string> kFrames = {
    "Copy to Buffer#3=Variant=1",
    "Watercolor Painting=Slider128=10,Slider129=80,Slider130=80,Slider131=70,Slider134=55,Slider136=60,"
    "RadioButton1=0,RadioButton2=1,RadioButton3=0,,Variant=2",
    "Art Fragmentation=Slider156=-30,Slider158=-10,Slider160=6,Slider162=60,CheckBox30=0,cb57=4294967295,"
    "Slider159=10,CheckBox32=1,CheckBox31=1,\"cbaf=From Buffer#3\",Slider157=10,Slider161=3,,Variant=3",
    "From Image Source=Slider92=100,\"cbBlendMode1=Normal\",,Variant=4",
    "Watercolor Frame=Slider189=4,Slider190=5,Slider191=150,CheckBox34=1,cb65=4294967295,CheckBox35=0,"
    "\"cbwf=From Buffer#3\",CheckBox6=0,CheckBox42=0,,Variant=5",
    "QX=null"};

class ChainRunSteps2Test : public chainrun_test::ChainRunFixture {
protected:
    ChainRunSteps2Test() : ChainRunFixture("chainrun_steps2_test") {}
    std::string photo_;

    void SetUp() override
    {
        ChainRunFixture::SetUp();
        const std::string original = chainrun_test::TestPhoto("coffee.png");
        // Skipping or a failed assertion in SetUp keeps the test body from running, but TearDown
        // still runs.
        if (original.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
        // The photo reduced to 512 pixels on its larger side.
        TBitmap picture;
        ASSERT_TRUE(platform::DecodeImageFile(original, picture));
        // The larger side sets the scale for both directions, which keeps the proportions: 600 by
        // 400 gives k of about 0.853, so 512 by roughly 341. A photo already small enough is left
        // as it is, because k is then 1 or more.
        const double k = 512.0 / std::max(picture.Width(), picture.Height());
        if (k < 1.0) pixel::ResizeB(picture, static_cast<float>(k), static_cast<float>(k));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::EncodeImage(picture, "png", bytes));
        // From here on photo_ names the reduced copy, so the tool and the tests decode the same
        // lossless file.
        photo_ = Path("photo.png");
        ASSERT_TRUE(platform::WriteFileBytes(photo_, bytes));
    }
    void TearDown() override
    {
        chain::ToolsPath.clear();
        FreshServices::TearDown();
    }
    // The data folder the build draws the textures into.
    static std::string DataFolder() { return fs::path(SOLVENDRA_TEXTURES_DIR).parent_path().parent_path().string(); }
    int Run(const std::string& tools, const std::string& preset, const std::string& output)
    {
        // Drops the messages of an earlier run, so that a caller finds only those of this one in
        // err_. The text in out_ is not cleared.
        err_.str("");
        return chainrun::Main({"--tools", tools, photo_, preset, output}, registry_, out_, err_);
    }
};

TEST_F(ChainRunSteps2Test, PresetsOverARealPhotoRunToTheirEndAndChangeIt)
{
    TBitmap input;
    ASSERT_TRUE(platform::DecodeImageFile(photo_, input));
    // Ensures that the photo really was scaled to the intended size; one smaller than 512 on both
    // sides would stop the test here.
    ASSERT_EQ(std::max(input.Width(), input.Height()), 512);
    struct {
        const char* Name;
        const std::vector<std::string>* Lines;
    } const presets[] = {{"Reliefs@Texture@Tester.vrx", &kReliefs},
                         {"Layers@Texture@Tester.vrx", &kLayers},
                         {"Frames@Frame@Tester.vrx", &kFrames}};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.Name);
        const std::string preset = Path(p.Name);
        chainrun_test::WritePreset(preset, chainrun_test::Quoted(*p.Lines));
        const std::string output = Path(std::string(p.Name) + ".png");
        ASSERT_EQ(Run(DataFolder(), preset, output), 0) << err_.str();
        TBitmap result;
        ASSERT_TRUE(platform::DecodeImageFile(output, result));
        EXPECT_EQ(result.Width(), input.Width());
        EXPECT_EQ(result.Height(), input.Height());
        EXPECT_FALSE(testing_support::SamePixels(result, input));
    }
}

TEST_F(ChainRunSteps2Test, ATextureMissingFromTheDataFolderIsReportedAndFails)
{
    // A data folder with every built-in texture but one.
    const fs::path data = dir_.Path() / "data";
    // Only the outer levels are made here: the recursive copy creates the last folder, Textures,
    // itself, but needs its parent to exist.
    fs::create_directories(data / "Data");
    fs::copy(SOLVENDRA_TEXTURES_DIR, data / "Data" / "Textures", fs::copy_options::recursive);
    // remove returns true only if the file was there, so this also proves that the texture belongs
    // to the copied set.
    ASSERT_TRUE(fs::remove(data / "Data" / "Textures" / "emboss0005.jpg"));
    const std::string preset = Path("Reliefs@Texture@Tester.vrx");
    chainrun_test::WritePreset(preset, chainrun_test::Quoted(kReliefs));
    EXPECT_EQ(Run(data.string(), preset, Path("out.png")), 1);
    const std::string expected = "message: This Texture use a file '" +
                                 (data / "Data/Textures/emboss0005.jpg").string() + "'.\r\nThis file is not found.\n";
    EXPECT_NE(err_.str().find(expected), std::string::npos) << err_.str();
    // Only that one.
    EXPECT_EQ(err_.str().find("message:"), err_.str().rfind("message:")) << err_.str();
}

}  // namespace
