// tools/chainrun over a real photo with a preset for each of the Painterly,
// texture-pack, Texture AI / Bokeh Texture, colour and mask, gradient and
// noise and Colors Profile steps. Downloaded content comes from a fixture
// texture folder (--textures); without it the texture steps fail naming the
// pack or texture a download would fetch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "texture_fixture.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

using platform::TBitmap;

// Runs one-step presets through chainrun::Main over a full-size sample photo and checks the exit
// status with either the picture or the messages that come out. Run writes the step line and a
// closing QX=null into a preset file, then calls the tool, adding --textures only when it is given
// a folder. Textures fills such a folder; the tests of missing and refused content leave it out.
// The preset's name is part of the input, since the single-texture steps look for a file of that
// name.
class ChainRunSteps3Test : public chainrun_test::ChainRunFixture {
protected:
    ChainRunSteps3Test() : ChainRunFixture("chainrun_steps3") {}
    std::string photo_;

    void SetUp() override
    {
        ChainRunFixture::SetUp();
        photo_ = chainrun_test::TestPhoto("chelsea.png");
        if (photo_.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    }
    // The fixture pack and the single textures of the presets "Glow" and "Lights".
    std::string Textures()
    {
        const std::filesystem::path folder = dir_.Path() / "textures";
        steps3_support::InstallFixturePack(folder);
        // These file names must match the preset names passed to Run: the preset Glow asks for
        // Glow.dvt and Lights for Lights.dvt. Renaming one without the other turns the run into a
        // missing download.
        steps3_support::WriteDvt(folder / "Glow.dvt", steps3_support::Pattern(40, 30));
        steps3_support::WriteDvt(folder / "Lights.dvt", steps3_support::Pattern(30, 40, 0x80));
        return folder.string();
    }
    int Run(const std::string& presetName, const std::string& line, const std::string& textures,
            const std::string& output)
    {
        const std::string preset = Path(presetName + "@Steps@Tester.vrx");
        // Goes through Quoted because some lines carry quotes of their own, as with cbbtai, and
        // others have none and need the outer pair.
        chainrun_test::WritePreset(preset, chainrun_test::Quoted({line, "QX=null"}));
        err_.str("");
        std::vector<std::string> args;
        // An empty string means no option at all, not an option with an empty value. The
        // assignment comes before the insert, so the option stays ahead of the photo, preset and
        // output paths.
        if (!textures.empty()) args = {"--textures", textures};
        args.insert(args.end(), {photo_, preset, output});
        return chainrun::Main(args, registry_, out_, err_);
    }
};

TEST_F(ChainRunSteps3Test, EveryStepRunsOverAPhoto)
{
    const std::string textures = Textures();
    // The first member names both the preset file and the output picture, so names must differ to
    // keep the results apart.
    const std::vector<std::pair<std::string, std::string>> presets = {
        {"Paint",
         "Painterly=Slider166=5,Slider167=10,Slider168=10,Slider169=100,Slider170=16,Slider171=4,"
         "Slider172=12,Slider173=100,Variant=3"},
        {"Brush", "Brush Stroke Texture=Slider192=100,Variant=4"},
        {"Brush2", "Brush Stroke Texture 2=TrackBar34=60,Variant=5"},
        {"Paper", "Watercolor Pattern=TrackBar52=70,\"cbbmwp=Multiply\",TrackBar53=10,TrackBar54=20,Variant=6"},
        {"Glow", "Texture AI=TrackBar55=80,\"cbbtai=Screen\",Variant=7"},
        {"Lights", "Bokeh Texture=TrackBar55=60,\"cbbtai=Screen\",CheckBox43=1,Variant=8"},
        {"Remix", "Remix Colors=TrackBar31=10,TrackBar32=25,TrackBar33=-15,TrackBar35=20,Variant=9"},
        {"Replace", "Replace Colors=SliderTolerance=30,SliderAlpha=40,cb67=4294934592,cb68=4278255615,Variant=10"},
        {"Key", "Chroma Key=TrackBar50=30,TrackBar51=20,cb69=4286611584,CheckBox39=1,Variant=11"},
        {"Mask", "Apply Mask=\"cbam=From Buffer#1\",Variant=12"},
        {"Chroma", "Chroma From Texture=Slider193=60,Slider196=30,\"cbct=Image Source\",Variant=13"},
        {"Sweep",
         "Gradient Sweep=GradientEditor5=$FFFF0000$FF00FF00$FF0000FF,$0000$1388$2710,TrackBar47=30,"
         "TrackBar46=60,Variant=14"},
        {"Radial", "Gradient Radial=TrackBar47=50,TrackBar46=50,Variant=15"},
        {"Fractal", "Fractal Noise=TrackBar42=40,TrackBar43=60,TrackBar44=6,TrackBar45=12,Variant=16"},
        {"Turbulence", "Noise Turbulence=TrackBar42=40,TrackBar43=60,TrackBar44=6,TrackBar45=12,Variant=17"},
        {"Profile", "Colors Profile=\"cbcc=Sepia\",,Variant=18"},
    };
    TBitmap input;
    ASSERT_TRUE(platform::DecodeImageFile(photo_, input));
    for (const auto& [name, line] : presets) {
        SCOPED_TRACE(name);
        const std::string output = Path(name + ".png");
        // A failed run ends the whole loop, since there would be no output picture to decode; the
        // size and pixel checks below let the remaining presets go on.
        ASSERT_EQ(Run(name, line, textures, output), 0) << err_.str();
        TBitmap result;
        ASSERT_TRUE(platform::DecodeImageFile(output, result));
        EXPECT_EQ(result.Width(), input.Width());
        EXPECT_EQ(result.Height(), input.Height());
        if (name != "Mask") {  // from an empty buffer the mask is the photo itself
            EXPECT_FALSE(testing_support::SamePixels(result, input));
        }
    }
}

TEST_F(ChainRunSteps3Test, InvertProfileIsTheNegativeOfThePhoto)
{
    const std::string output = Path("invert.png");
    // No texture folder is passed, as this step works without downloaded content.
    ASSERT_EQ(Run("Invert", "Colors Profile=\"cbcc=Invert\",,Variant=1", "", output), 0) << err_.str();
    TBitmap input, result;
    ASSERT_TRUE(platform::DecodeImageFile(photo_, input));
    ASSERT_TRUE(platform::DecodeImageFile(output, result));
    ASSERT_EQ(result.Width(), input.Width());
    // Checks every seventh row in full, which keeps the pixel count down while still covering the
    // whole width and height range.
    for (int y = 0; y < input.Height(); y += 7)
        for (int x = 0; x < input.Width(); ++x) {
            const uint32_t c = input.Pixel(x, y);
            // Alpha is kept and the three colour bytes are inverted: 0xFF204060 must become
            // 0xFFDFBF9F.
            ASSERT_EQ(result.Pixel(x, y), (c & 0xFF000000u) | (~c & 0x00FFFFFFu));
        }
}

TEST_F(ChainRunSteps3Test, MissingDownloadsFailNamingWhatToFetch)
{
    struct Case {
        const char* preset;
        const char* line;
        const char* said;
    };
    // The expected texts are fragments searched for anywhere in the error output. The pack steps
    // name a fixed pack, while the last two name a file made from the preset's own name, so those
    // names and texts must change together.
    const Case cases[] = {
        {"Brush", "Brush Stroke Texture=Slider192=100,Variant=4",
         "download requested: Download Texture Pack (pack TP22)"},
        {"Brush2", "Brush Stroke Texture 2=TrackBar34=60,Variant=5", "(pack TP25)"},
        {"Paper", "Watercolor Pattern=TrackBar52=70,Variant=6", "(pack TP28)"},
        {"Glow", "Texture AI=TrackBar55=80,Variant=7",
         "download requested: Download this Texture AI (texture \"Glow.dvt\")"},
        {"Lights", "Bokeh Texture=TrackBar55=60,Variant=8", "Download this Bokeh Texture (texture \"Lights.dvt\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // The empty folder argument is what makes the content missing. EXPECT rather than ASSERT
        // lets the remaining cases run after a failure, and Run clears err_, so a message from one
        // case cannot satisfy the next.
        EXPECT_EQ(Run(c.preset, c.line, "", Path("missing.png")), 1);
        EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
    }
}

TEST_F(ChainRunSteps3Test, RefusedTextureStepFails)
{
    // A chain picked without the step in it: the in-list flag is cleared
    // before the step, as for a step the user added in the editor.
    registry_ = chain::TStepRegistry();
    chain::steps::RegisterAllSteps(registry_);
    chain::TStepRegistry wrapped;
    // The wrapper replaces the step under its own name, clears the flag on the running engine and
    // then hands over to the real step. Clearing it here, just before the step, overrides whatever
    // value it was given earlier in the run. The real step is looked up in registry_ when the
    // wrapper is called, so registry_ must still hold it then.
    wrapped.Add("Texture AI", [this](chain::TStepRun& run) {
        run.Engine.FlagTextureAIinList = false;
        (*registry_.Find("Texture AI"))(run);
    });
    const std::string preset = Path("Glow@Steps@Tester.vrx");
    chainrun_test::WritePreset(preset, chainrun_test::Quoted({"Texture AI=TrackBar55=80,Variant=7", "QX=null"}));
    // Main gets the wrapped registry, not registry_. No texture folder is passed either, and a
    // missing texture also ends with status 1, so only the message below shows that the step was
    // refused.
    EXPECT_EQ(chainrun::Main({photo_, preset, Path("refused.png")}, wrapped, out_, err_), 1);
    EXPECT_NE(err_.str().find("message: This filter is not compatible with Texture AI."), std::string::npos)
        << err_.str();
}

}  // namespace
