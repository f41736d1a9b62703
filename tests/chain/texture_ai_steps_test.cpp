// "Texture AI" and "Bokeh Texture": the refusal outside their presets, the
// download request for a missing texture, the submission run without a
// name, the stretched texture in its layer and the clockwise turn of a bokeh
// texture for a portrait picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "chain/steps/texture_ai_steps.h"
#include "pixel/rectangles.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"
#include "texture_fixture.h"

namespace {

using chain::TRunMode;
using chain::TWriter;
using platform::TBitmap;
using testing_support::SamePixels;

// Runs the two texture steps against texture files written into a temporary parameters folder. A
// test sets the picture, usually installs a texture under the name in ClickHint, runs a step
// through the registry and then looks at the returned pixels, the layers, the messages, the
// download requests and the flags. Most tests loop over both steps on one engine, so whatever a
// run leaves behind has to be reset before the next one is judged.
class TextureAIStepsTest : public testing_support::EngineFixture {
protected:
    // Both in-list flags start on, so a step passes its preset check unless a test switches the
    // flag off. ClickHint must be set before InstallTexture, which builds the file name from it.
    void SetUp() override
    {
        EngineFixture::SetUp();
        pixel::ParamsPath = params_.Path().string() + "/";
        chain::steps::RegisterAllSteps(registry_);
        Make();
        SetPicture(testing_support::Numbered(6, 4));
        engine_->Internals().ClickHint = "Dream Lights";
        engine_->Internals().FlagTextureAIinList = true;
        engine_->Internals().FlagBokehTexInList = true;
    }
    // Writes through the pointers, so the engine keeps its bitmap objects while all three take the
    // new size and pixels.
    void SetPicture(const TBitmap& picture)
    {
        *engine_->Internals().FSourceEdit = picture;
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
    }
    void InstallTexture(const TBitmap& texture)
    {
        steps3_support::WriteDvt(pixel::GetTexturePath(engine_->Internals().ClickHint + ".dvt"), texture);
    }
    // The name must be registered, as the found adapter is called without a check. The result is
    // returned by value, so a later run cannot change what a test holds.
    TBitmap Step(const std::string& name, TRunMode mode = TRunMode::Apply)
    {
        auto run = engine_->StepRun(mode, name);
        (*registry_.Find(name))(run);
        return *engine_->Internals().FDest();
    }
    // Returns a reference, so a test can set the flag before a run and read it after. Any name but
    // "Texture AI" selects the bokeh flag.
    bool& RunningFlag(const std::string& step)
    {
        return step == "Texture AI" ? engine_->Internals().FlagTextureAI : engine_->Internals().FlagBokehTex;
    }
    bool& InListFlag(const std::string& step)
    {
        return step == "Texture AI" ? engine_->Internals().FlagTextureAIinList
                                    : engine_->Internals().FlagBokehTexInList;
    }
};

const char* const kSteps[] = {"Texture AI", "Bokeh Texture"};

TEST_F(TextureAIStepsTest, RotateClockwiseTurnsTheTopLeftToTheTopRight)
{
    // With a height of 2, turned pixel (x, y) comes from texture pixel (y, 1 - x): (0, 2) comes
    // from (2, 1), which is 1002. The mask drops the alpha.
    const TBitmap texture = testing_support::Numbered(3, 2);  // pixel = y * 1000 + x
    const TBitmap turned = chain::steps::RotateClockwise(texture);
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    // Row 0 of the turned picture is column 0 read upwards.
    EXPECT_EQ(turned.Pixel(0, 0) & 0xFFFFFF, 1000u);
    EXPECT_EQ(turned.Pixel(1, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(turned.Pixel(1, 2) & 0xFFFFFF, 2u);
    EXPECT_EQ(turned.Pixel(0, 2) & 0xFFFFFF, 1002u);
}

TEST_F(TextureAIStepsTest, OutsideItsPresetAStepIsRefusedAndTouchesNothing)
{
    InstallTexture(steps3_support::Pattern());
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        host_.Messages.clear();
        InListFlag(step) = false;
        // Tried with the flag off and on, to show that a refusal neither sets nor clears it. The
        // two runs are also why the message is expected twice.
        for (const bool flag : {false, true}) {
            RunningFlag(step) = flag;
            EXPECT_TRUE(SamePixels(Step(step), *engine_->Internals().FSource));
            EXPECT_EQ(RunningFlag(step), flag);
        }
        EXPECT_EQ(host_.Messages, (std::vector<std::string>(
                                      2, std::string("This filter is not compatible with ") +
                                             (std::string(step) == "Texture AI" ? "Texture AI." : "Bokeh Texture."))));
        EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
        // A refusal is reported but does not end the run, unlike a missing texture.
        EXPECT_FALSE(pixel::FlagEnd);
    }
}

TEST_F(TextureAIStepsTest, MissingTextureAsksForItAndKeepsTheFlag)
{
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        // The previous step's download request leaves both stop flags set; without this reset the
        // checks below could pass on its leftovers.
        pixel::FlagEnd = 0;
        engine_->Internals().FlagStop = false;
        host_.Downloads.clear();
        EXPECT_TRUE(SamePixels(Step(step), *engine_->Internals().FSource));
        EXPECT_EQ(host_.Downloads,
                  std::vector<std::string>{std::string(step) == "Texture AI" ? "Download this Texture AI"
                                                                             : "Download this Bokeh Texture"});
        // The running flag is still set after a download request, while a completed run or a
        // refused name leaves it false.
        EXPECT_TRUE(RunningFlag(step));
        EXPECT_TRUE(pixel::FlagEnd);
        EXPECT_TRUE(engine_->Internals().FlagStop);
        EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
        EXPECT_TRUE(host_.Messages.empty());
    }
}

TEST_F(TextureAIStepsTest, SubmissionRunNamesNoTextureAndTheLayerHoldsThePicture)
{
    // The named texture is there to be found, so an unchanged picture shows that a submission run
    // did not load it.
    InstallTexture(steps3_support::Pattern());
    // A file named ".dvt" must not be taken either.
    steps3_support::WriteDvt(pixel::GetTexturePath(".dvt"), steps3_support::Pattern(4, 4, 0x77));
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        // The first step's layer would otherwise be counted with the second's.
        engine_->Internals().Layers.ClearLayers();
        EXPECT_TRUE(SamePixels(Step(step, TRunMode::Submission), *engine_->Internals().FSource));
        EXPECT_EQ(engine_->Internals().Layers.Layers.size(), 1u);
        EXPECT_FALSE(RunningFlag(step));
        EXPECT_TRUE(host_.Downloads.empty());
        EXPECT_TRUE(host_.Messages.empty());
    }
}

TEST_F(TextureAIStepsTest, NameThatIsNoPlainFileNameLoadsNothing)
{
    // The hint climbs out of its folder and a valid texture is placed in the parameters folder
    // itself. The step must answer with one message, not with a download request, and add no
    // layer.
    engine_->Internals().ClickHint = "../Dream";
    steps3_support::WriteDvt(params_.Path() / "Dream.dvt", steps3_support::Pattern());
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        host_.Messages.clear();
        EXPECT_TRUE(SamePixels(Step(step), *engine_->Internals().FSource));
        EXPECT_EQ(host_.Messages.size(), 1u);
        EXPECT_TRUE(host_.Downloads.empty());
        EXPECT_FALSE(RunningFlag(step));
        EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
    }
}

TEST_F(TextureAIStepsTest, TextureAIStretchesItsTextureIntoANewLayer)
{
    // 5 x 9 onto 6 x 4 widens the texture and flattens it, so a copy that kept its size or
    // proportions would not match.
    const TBitmap texture = steps3_support::Pattern(5, 9);
    InstallTexture(texture);
    TBitmap picture = testing_support::Numbered(6, 4);
    // A nearly transparent pixel, to see below whether its alpha survives.
    picture.SetPixel(1, 1, 0x20FFFFFFu);
    SetPicture(picture);
    engine_->Controls.SetValue("TrackBar55", 40, TWriter::Program);
    engine_->Controls.SetItemIndex("cbbtai", 0, TWriter::Program);
    const TBitmap result = Step("Texture AI");
    ASSERT_EQ(engine_->Internals().Layers.Layers.size(), 1u);
    // The track bar is a percentage: 40 percent of 255 is 102.
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].MasterAlpha, 102);
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].BlendMode, 1);  // "Multiply"
    TBitmap expected = picture;
    // The expected pixels come from the same stretch routine, called directly over the full bounds
    // of both bitmaps.
    pixel::CopyRect(expected, texture, platform::BoundsOf(expected), platform::BoundsOf(texture));
    EXPECT_TRUE(SamePixels(result, expected));
    EXPECT_EQ(result.Pixel(1, 1) >> 24, 255u);  // the alpha is not put back
    EXPECT_FALSE(engine_->Internals().FlagTextureAI);
    EXPECT_TRUE(host_.Messages.empty());
}

TEST_F(TextureAIStepsTest, BokehTextureTurnsClockwiseForAPortraitPicture)
{
    // An asymmetric 6 x 4 texture onto a 4 x 6 picture: turned, it fits
    // exactly, so every pixel shows where it came from.
    const TBitmap texture = testing_support::Numbered(6, 4);
    InstallTexture(texture);
    TBitmap portrait = testing_support::Filled(4, 6, 0xFF102030u);
    // One half-transparent pixel; unlike "Texture AI", this step must give its alpha back.
    portrait.SetPixel(2, 5, 0x80102030u);
    SetPicture(portrait);
    // The turn depends on this box, and the first half relies on its being checked by default.
    ASSERT_TRUE(engine_->Controls.Checked("CheckBox43"));
    const TBitmap turned = Step("Bokeh Texture");
    // Pixel (x, y) comes from texture pixel (y, 3 - x): the top-left one from (0, 3), which is
    // 3000.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(turned.Pixel(x, y) & 0xFFFFFFu, texture.Pixel(y, 3 - x) & 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(turned.Pixel(2, 5) >> 24, 0x80u);  // the picture's alpha back
    EXPECT_FALSE(engine_->Internals().FlagBokehTex);

    // The box unchecked: stretched as it is.
    engine_->Internals().Layers.ClearLayers();
    engine_->Controls.SetChecked("CheckBox43", false, TWriter::Program);
    TBitmap expected = portrait;
    pixel::CopyRect(expected, texture, platform::BoundsOf(expected), platform::BoundsOf(texture));
    const TBitmap plain = Step("Bokeh Texture");
    // Only colours are compared, because the step restores the picture's alpha and the plain
    // stretch does not.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(plain.Pixel(x, y) & 0xFFFFFFu, expected.Pixel(x, y) & 0xFFFFFFu);

    // A landscape picture takes the texture as it is, box checked or not.
    engine_->Internals().Layers.ClearLayers();
    engine_->Controls.SetChecked("CheckBox43", true, TWriter::Program);
    // The picture now has the texture's own size, so an unturned texture must match pixel for
    // pixel.
    SetPicture(testing_support::Filled(6, 4, 0xFF000000u));
    const TBitmap landscape = Step("Bokeh Texture");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(landscape.Pixel(x, y) & 0xFFFFFFu, texture.Pixel(x, y) & 0xFFFFFFu);
}

TEST_F(TextureAIStepsTest, BokehTextureReadsTheAspectBoxAfterTheRefresh)
{
    // The selected step of the edit tree unchecks the box: its value wins.
    InstallTexture(testing_support::Numbered(6, 4));
    SetPicture(testing_support::Filled(4, 6, 0xFF000000u));
    SetChain({"Bokeh Texture=TrackBar55=100,\"cbbtai=Multiply\",CheckBox43=0,,Variant=1"});
    // The line must be the selected one for its CheckBox43=0 to be read back.
    ASSERT_EQ(engine_->Chain.Selected, 0);
    // Checked after the line was set, so control and line disagree. A step that read the box
    // before the refresh would turn the texture and put 3000 at the top left.
    engine_->Controls.SetChecked("CheckBox43", true, TWriter::Program);
    const TBitmap result = Step("Bokeh Texture");
    // Unturned: the 6 x 4 texture squeezed into 4 x 6, so its top-left pixel
    // (0) stays top-left.
    EXPECT_EQ(result.Pixel(0, 0) & 0xFFFFFFu, 0u);
}

}  // namespace
