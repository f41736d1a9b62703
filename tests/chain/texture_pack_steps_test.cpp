// The texture-pack steps over a fixture pack: the pack each style needs,
// the download request when it is missing, repainting and replay with it
// installed, a map or pattern missing from an installed pack, the layer of
// "Watercolor Pattern", and the lists' rule for no chosen item.
#include <gtest/gtest.h>

#include <filesystem>

#include "chain/executor.h"
#include "chain/painter_lists.h"
#include "chain/preset_reader.h"
#include "chain/steps/steps.h"
#include "chain/steps/texture_pack_steps.h"
#include "pixel/random.h"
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

// Runs single steps directly on the engine's buffers, without building a chain. A test sets
// pickers and sliders, calls Step and compares the returned picture with FSource. What the step
// asked of its host collects in host_.Messages and host_.Downloads, and stays there until a test
// clears it.
class TexturePackStepsTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        pixel::ParamsPath = params_.Path().string() + "/";  // the run services were reset
        chain::steps::RegisterAllSteps(registry_);
        Make();
        SetPicture(testing_support::NoiseBitmap(30, 20, 3));
    }
    // The edit picture and both step inputs get the same content, so a test can take FSource as
    // the step's input, and the whole-chain tests start from the same picture through FSourceEdit.
    void SetPicture(const TBitmap& picture)
    {
        *engine_->Internals().FSourceEdit = picture;
        *engine_->Internals().FSource = picture;
        *engine_->Internals().FSource2 = picture;
    }
    // Asks the toolbox itself for the folder, so the fixture files land where the steps look for
    // them. The check reports a ParamsPath that leads outside the test's own parameter folder,
    // since the callers write and delete files there.
    std::filesystem::path Textures() const
    {
        const std::filesystem::path folder = pixel::GetTexturePath("");
        EXPECT_TRUE(folder.string().starts_with(params_.Path().string())) << folder;
        return folder;
    }
    void InstallPack() { steps3_support::InstallFixturePack(Textures()); }
    // Seeds the shared generator, runs the step and returns a copy of FDest, so a later step
    // cannot change a result a test has kept. The name must be a registered one, because the
    // result of Find is dereferenced at once.
    TBitmap Step(const std::string& name, uint32_t seed = 42, TRunMode mode = TRunMode::Apply)
    {
        // The seed is set anew for each run. Without it a second run would carry on from where the
        // first left the generator, and comparing two runs would say nothing.
        pixel::Rnd::RandSeed = seed;
        auto run = engine_->StepRun(mode, name);
        (*registry_.Find(name))(run);
        return *engine_->Internals().FDest();
    }
    void Line(const std::string& line) { engine_->Codec.MacroToFilter(line, false); }
};

// Map names count from 1 and are joined by commas with none at the end. A count of zero or less
// gives an empty list.
TEST_F(TexturePackStepsTest, MakeMapListsTheMapsInOrder)
{
    EXPECT_EQ(chain::steps::MakeMap("AB", 2), "AB-1.dvt,AB-2.dvt");
    EXPECT_EQ(chain::steps::MakeMap("DG1", 1), "DG1-1.dvt");
    EXPECT_EQ(chain::steps::MakeMap("DG1", 0), "");
    EXPECT_EQ(chain::steps::MakeMap("DG1", -4), "");
    const std::string mo4 = chain::steps::MakeMap("MO4", 24);
    // 24 names have 23 commas between them, so this count together with the ending checks the
    // list's length without writing it out.
    EXPECT_EQ(std::count(mo4.begin(), mo4.end(), ','), 23);
    EXPECT_TRUE(mo4.ends_with(",MO4-24.dvt"));
}

// The rows sit on both sides of the places where the needed pack changes. In "cbbs" row 11 is in
// TP22, rows 12 and 23 are in TP23 and row 24 is in TP24. In "cbbs2" the changes fall after rows
// 26 and 47. No marker file is written here, so every row meets a missing pack.
TEST_F(TexturePackStepsTest, MissingPackStopsTheRunAndAsksForThePackOfTheRow)
{
    struct Case {
        const char* step;
        const char* picker;
        int row;
        const char* pack;
    };
    const Case cases[] = {
        {"Brush Stroke Texture", "cbbs", 11, "TP22"},    {"Brush Stroke Texture", "cbbs", 12, "TP23"},
        {"Brush Stroke Texture", "cbbs", 23, "TP23"},    {"Brush Stroke Texture", "cbbs", 24, "TP24"},
        {"Brush Stroke Texture 2", "cbbs2", 26, "TP25"}, {"Brush Stroke Texture 2", "cbbs2", 27, "TP26"},
        {"Brush Stroke Texture 2", "cbbs2", 47, "TP26"}, {"Brush Stroke Texture 2", "cbbs2", 48, "TP27"},
        {"Watercolor Pattern", "cbwp", 5, "TP28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " row " + std::to_string(c.row));
        // The stop flags and the download list keep what the previous case left in them. They are
        // reset so that the checks below speak of this case's own request.
        pixel::FlagEnd = 0;
        engine_->Internals().FlagStop = false;
        host_.Downloads.clear();
        engine_->Controls.SetItemIndex(c.picker, c.row, TWriter::Program);
        EXPECT_TRUE(SamePixels(Step(c.step), *engine_->Internals().FSource));
        EXPECT_EQ(chain::CodeTPack, c.pack);
        EXPECT_EQ(engine_->Internals().CodeTPackEx, c.pack);
        EXPECT_EQ(host_.Downloads, std::vector<std::string>{"Download Texture Pack"});
        EXPECT_TRUE(pixel::FlagEnd);
        EXPECT_TRUE(engine_->Internals().FlagStop);
        // This matters for the "Watercolor Pattern" row, which adds a layer when its pack is
        // there: a stopped step must not leave an empty one behind.
        EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
    }
}

TEST_F(TexturePackStepsTest, InstalledPackRepaintsAndReplaysIdentically)
{
    InstallPack();
    for (const char* step : {"Brush Stroke Texture", "Brush Stroke Texture 2"}) {
        SCOPED_TRACE(step);
        // A copy, taken before the run, so that the check below can tell whether the step painted
        // into its own input.
        const TBitmap source = *engine_->Internals().FSource;
        const TBitmap first = Step(step, 7);
        EXPECT_TRUE(host_.Downloads.empty());
        EXPECT_TRUE(host_.Messages.empty()) << host_.Messages.front();
        EXPECT_FALSE(SamePixels(first, source));
        EXPECT_TRUE(SamePixels(*engine_->Internals().FSource, source));
        EXPECT_EQ(first.Width(), 30);
        EXPECT_EQ(first.Height(), 20);
        EXPECT_TRUE(SamePixels(Step(step, 7), first));
        EXPECT_FALSE(SamePixels(Step(step, 8), first));  // the brushes come from Rnd
    }
    // CodeTPack names the pack even when it is installed.
    EXPECT_EQ(chain::CodeTPack, "TP25");

    // The result is the toolbox's brush-stroke texture with the style's maps.
    engine_->Controls.SetValue("Slider192", 150, TWriter::Program);
    TBitmap expected = *engine_->Internals().FSource;
    pixel::Rnd::RandSeed = 9;
    // The slider's 150 per cent is the factor 1.5f here. The toolbox call draws from the same
    // generator, so seed 9 goes in before it and again before the step. A step that drew one extra
    // random number would end in a different picture.
    pixel::BrushStrokeTextureEx(expected, 1.5f, "Frame2.dvt", chain::steps::MakeMap("DG1", 16));
    EXPECT_TRUE(SamePixels(Step("Brush Stroke Texture", 9), expected));
}

// A pack counts as installed by its marker file, not by its pictures. A missing map therefore
// gives a message that names the file, while the download request and the stop flag stay out of
// it.
TEST_F(TexturePackStepsTest, MapMissingFromAnInstalledPackIsReportedAndChangesNothing)
{
    InstallPack();
    std::filesystem::remove(Textures() / "DG1-5.dvt");
    EXPECT_TRUE(SamePixels(Step("Brush Stroke Texture"), *engine_->Internals().FSource));
    ASSERT_EQ(host_.Messages.size(), 1u);
    // The closing quote is part of the search, so the file name must stand at the end of the
    // quoted path.
    EXPECT_NE(host_.Messages[0].find("DG1-5.dvt'"), std::string::npos) << host_.Messages[0];
    EXPECT_TRUE(host_.Downloads.empty());
    EXPECT_FALSE(pixel::FlagEnd);

    // "MO4" needs 24 maps: a style with 16 of them is short of the 17th.
    steps3_support::InstallBrushStyle(Textures(), "MO4", 16);
    // Row 3 of "cbbs2" is "MO4". Its pack is TP25, whose marker InstallPack has written, so the
    // step gets past the pack check and goes on to the maps.
    engine_->Controls.SetItemIndex("cbbs2", 3, TWriter::Program);
    host_.Messages.clear();
    EXPECT_TRUE(SamePixels(Step("Brush Stroke Texture 2"), *engine_->Internals().FSource));
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_NE(host_.Messages[0].find("MO4-17.dvt'"), std::string::npos) << host_.Messages[0];
    // Writes the maps 1 to 24, the first 16 over again. With number 17 in place the same row now
    // repaints, which shows that the missing map was the sole obstacle.
    steps3_support::InstallBrushStyle(Textures(), "MO4", 24);
    host_.Messages.clear();
    EXPECT_FALSE(SamePixels(Step("Brush Stroke Texture 2"), *engine_->Internals().FSource));
    EXPECT_TRUE(host_.Messages.empty());
}

TEST_F(TexturePackStepsTest, BrushListWithoutAChosenItemUsesTheFirstStyle)
{
    InstallPack();
    // A step line naming a style the catalogue does not hold keeps the
    // choice...
    engine_->Controls.SetItemIndex("cbbs2", 5, TWriter::Program);
    // The other values of the line are still well formed; just the style name is unknown. The
    // picker keeps row 5 instead of dropping to -1.
    Line("Brush Stroke Texture 2=TrackBar34=100,\"cbbs2=No such style\",,Variant=1");
    EXPECT_EQ(engine_->Controls.ItemIndex("cbbs2"), 5);
    engine_->Controls.SetItemIndex("cbbs2", 0, TWriter::Program);
    // ...but a picker can still be left without a row (the editor's list).
    struct Case {
        const char* step;
        const char* picker;
        const char* pack;
    };
    for (const Case c :
         {Case{"Brush Stroke Texture", "cbbs", "TP22"}, Case{"Brush Stroke Texture 2", "cbbs2", "TP25"}}) {
        SCOPED_TRACE(c.step);
        // The picture painted from row 0 is the yardstick: with the same seed, a picker at -1 must
        // give exactly this picture and name the same pack.
        const TBitmap first = Step(c.step, 5);
        engine_->Controls.SetItemIndex(c.picker, -1, TWriter::Program);
        ASSERT_EQ(engine_->Controls.ItemIndex(c.picker), -1);
        const TBitmap result = Step(c.step, 5);
        EXPECT_TRUE(host_.Downloads.empty());
        EXPECT_TRUE(host_.Messages.empty());
        EXPECT_FALSE(SamePixels(result, *engine_->Internals().FSource));
        EXPECT_TRUE(SamePixels(result, first));
        EXPECT_EQ(chain::CodeTPack, c.pack);
    }
}

// The step returns the shifted pattern itself, unblended. The opacity of 50 per cent and the blend
// mode are recorded in the new layer, so the colours below match the plain pattern although
// MasterAlpha is 128.
TEST_F(TexturePackStepsTest, WatercolorPatternFillsANewLayerWithTheShiftedPattern)
{
    InstallPack();
    TBitmap picture = testing_support::NoiseBitmap(30, 20, 3);
    SetPicture(picture);
    engine_->Controls.SetValue("TrackBar52", 50, TWriter::Program);
    engine_->Controls.SetItemIndex("cbbmwp", 2, TWriter::Program);
    engine_->Controls.SetValue("TrackBar53", 25, TWriter::Program);  // 3 of 12 columns
    engine_->Controls.SetValue("TrackBar54", 50, TWriter::Program);  // 4 of 8 rows
    const TBitmap result = Step("Watercolor Pattern");
    ASSERT_EQ(engine_->Internals().Layers.Layers.size(), 1u);
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].MasterAlpha, 128);  // Round(127.5)
    // The picker's row 2 becomes mode 3: the layer's blend modes lie one above the rows of this
    // list.
    EXPECT_EQ(engine_->Internals().Layers.Layers[0].BlendMode, 3);
    EXPECT_EQ(chain::CodeTPack, "TP28");

    TBitmap pattern = steps3_support::Pattern();
    pixel::RollEx(pattern, nullptr, 3, 4);
    TBitmap expected = picture;
    // The 12 x 8 pattern is stretched over the whole 30 x 20 picture after the roll. The offsets
    // are thus percentages of the pattern's own size, not of the picture's.
    pixel::CopyRect(expected, pattern, platform::BoundsOf(expected), platform::BoundsOf(pattern));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(result.Pixel(x, y) & 0xFFFFFFu, expected.Pixel(x, y) & 0xFFFFFFu) << x << "," << y;
            ASSERT_EQ(result.Pixel(x, y) >> 24, picture.Pixel(x, y) >> 24);  // the picture's alpha back
        }

    // Offsets of 100 % show the pattern unshifted.
    engine_->Internals().Layers.ClearLayers();
    // 100 per cent of 12 columns and of 8 rows is a full turn, which brings each pixel back to its
    // place. The result must equal the one for offsets of 0.
    engine_->Controls.SetValue("TrackBar53", 100, TWriter::Program);
    engine_->Controls.SetValue("TrackBar54", 100, TWriter::Program);
    engine_->Controls.SetValue("TrackBar52", 100, TWriter::Program);
    const TBitmap full = Step("Watercolor Pattern");
    engine_->Internals().Layers.ClearLayers();
    engine_->Controls.SetValue("TrackBar53", 0, TWriter::Program);
    engine_->Controls.SetValue("TrackBar54", 0, TWriter::Program);
    EXPECT_TRUE(SamePixels(Step("Watercolor Pattern"), full));
    EXPECT_TRUE(host_.Messages.empty());
}

TEST_F(TexturePackStepsTest, MissingPatternIsReportedAndAddsNoLayer)
{
    // Just the marker is written, with no pattern beside it. The pack therefore passes as
    // installed, and the missing file leads to a message instead of a download request.
    steps3_support::WriteMarker(Textures(), "TP28");
    engine_->Controls.SetItemIndex("cbwp", 4, TWriter::Program);
    EXPECT_TRUE(SamePixels(Step("Watercolor Pattern"), *engine_->Internals().FSource));
    EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_NE(host_.Messages[0].find("Background1.dvt'"), std::string::npos) << host_.Messages[0];
    EXPECT_TRUE(host_.Downloads.empty());
}

TEST_F(TexturePackStepsTest, PatternNamedOutsideTheTextureFolderOpensNothingThere)
{
    // The texture folder two levels down, and a pattern planted where
    // "../../x" would lead from it.
    const std::filesystem::path root = params_.Path();
    // The texture folder lies one level below this path, so "../../x" from there leads to "x" in
    // folder "a", which is where the planted file goes.
    pixel::ParamsPath = (root / "a" / "b").string() + "/";
    InstallPack();
    // The tint fills the blue channel with 0xEE, while the installed first pattern has blue 0. A
    // single blue value thus tells which file was opened.
    steps3_support::WriteDvt(root / "a" / "x.dvt", steps3_support::Pattern(12, 8, 0xEE));
    const TBitmap first = Step("Watercolor Pattern");
    engine_->Internals().Layers.ClearLayers();

    Line("Watercolor Pattern=TrackBar52=100,\"cbbmwp=Multiply\",TrackBar53=0,TrackBar54=0,\"cbwp=../../x\",,Variant=3");
    // Here an unknown name clears the choice, unlike "cbbs2", which keeps its row. The step then
    // falls back to the first item, so the text from the line is not used as a file name.
    EXPECT_EQ(engine_->Controls.ItemIndex("cbwp"), -1);
    const TBitmap result = Step("Watercolor Pattern");
    EXPECT_TRUE(SamePixels(result, first));  // the first pattern, not the planted one
    for (int x = 0; x < 30; ++x) EXPECT_NE(result.Pixel(x, 5) & 0xFF, 0xEEu);
    EXPECT_TRUE(host_.Messages.empty());
}

// Stopping for a missing pack is not an error: the request is accepted and RunErrors stays empty,
// but the run does not count as completed and the steps after it are skipped.
TEST_F(TexturePackStepsTest, WholeChainWithoutThePackLeavesThePictureAndAsksOnce)
{
    SetChain({"Brush Stroke Texture=Slider192=100,\"cbbs=" + std::string(chain::PainterList[0]) + "\",,Variant=12",
              "Gaussian Blur=Slider6=50,CheckBox47=0,,Variant=5"});
    Mode(TRunMode::Submission);
    const chain::TRunRequest request = Request("Brush Stroke Texture");
    EXPECT_TRUE(request.Accepted);
    EXPECT_TRUE(engine_->RunErrors().empty()) << engine_->RunErrors().front();
    EXPECT_FALSE(request.Completed);
    EXPECT_EQ(host_.Downloads, std::vector<std::string>{"Download Texture Pack"});
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), *engine_->Internals().FSourceEdit));  // the blur never ran
    EXPECT_EQ(chain::CodeTPack, "TP22");
    // Where it stopped: the first of the chain's two steps.
    EXPECT_EQ(engine_->Internals().StepNumber, 1);
    EXPECT_EQ(engine_->Internals().StepCount, 2);
}

TEST_F(TexturePackStepsTest, StopForThePackIsNumberedAmongTheChainsSteps)
{
    SetChain({"Gaussian Blur=Slider6=50,CheckBox47=0,,Variant=5",
              "Brush Stroke Texture=Slider192=100,\"cbbs=" + std::string(chain::PainterList[0]) + "\",,Variant=12",
              "Gaussian Blur=Slider6=20,CheckBox47=0,,Variant=6"});
    Mode(TRunMode::Submission);
    // Step numbers start at 1, so a stop in the second line gives 2. Both blur lines are counted
    // in the total, the one after the stop too.
    EXPECT_FALSE(Request("Brush Stroke Texture").Completed);
    EXPECT_EQ(engine_->Internals().StepNumber, 2);
    EXPECT_EQ(engine_->Internals().StepCount, 3) << "the final-stage line is no step";
}

}  // namespace
