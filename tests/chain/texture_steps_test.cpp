// The steps over the built-in textures: the twenty relief steps (tiling,
// preview crop, awkward sizes, missing and broken files), "Glass" and
// "Halftone".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "adapter_fixture.h"
#include "chain/steps/step_helpers.h"
#include "filters/geometric_transforms.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/resize.h"

namespace {

using chain::TRunMode;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::SamePixels;

// The twenty relief steps and their files.
const std::pair<const char*, const char*> kReliefSteps[] = {{"Brick", "emboss0002.jpg"},
                                                            {"Puzzle", "Puzzle.jpg"},
                                                            {"Bark", "emboss0003.jpg"},
                                                            {"Electronic", "emboss0004.jpg"},
                                                            {"Canvas 1", "emboss0005.jpg"},
                                                            {"Lines 1", "emboss006.jpg"},
                                                            {"Lines 2", "emboss009.jpg"},
                                                            {"Canvas 2", "emboss010.jpg"},
                                                            {"Canvas 3", "emboss011.jpg"},
                                                            {"Canvas 4", "emboss012.jpg"},
                                                            {"Feathers", "Feathers.jpg"},
                                                            {"Rough 4", "Footprints.jpg"},
                                                            {"Frosted Glass", "Frosted Glass.jpg"},
                                                            {"Grid", "Glass007.jpg"},
                                                            {"Lines 3", "Lines.jpg"},
                                                            {"Rough 1", "Mountains 1.jpg"},
                                                            {"Rough 2", "Rust Flakes.jpg"},
                                                            {"Snake Skin", "Snake Skin.jpg"},
                                                            {"Strands", "Strands 1.jpg"},
                                                            {"Rough 3", "Stucco 2.jpg"}};

// A white texture with one black square dot in its middle.
TBitmap OneDot(int side = 64, int dot = 16)
{
    TBitmap t = Filled(side, side, 0xFFFFFFFFu);
    // Centres the dot. With the default sizes (64 - 16) / 2 = 24, so it covers 24 to 39 in both
    // directions and leaves a white margin of 24 pixels, which keeps the dots of neighbouring
    // tiles apart.
    const int a = (side - dot) / 2;
    for (int y = a; y < a + dot; ++y)
        for (int x = a; x < a + dot; ++x) t.SetPixel(x, y, 0xFF000000u);
    return t;
}

// Connected (4-neighbour) areas of pixels whose blue differs from the most
// frequent blue by more than `threshold`, each split by whether it is darker
// or lighter: one count for the dark areas.
int DarkAreas(const TBitmap& b, int threshold)
{
    std::map<int, int> histogram;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) ++histogram[static_cast<int>(b.Pixel(x, y) & 0xFF)];
    // The most frequent blue serves as the untouched ground. The map runs in rising order and
    // max_element keeps the first of equals, so a tie goes to the darker value. The picture must
    // have at least one pixel, as the iterator is dereferenced.
    const int flat = std::max_element(histogram.begin(), histogram.end(), [](auto& p, auto& q) {
                         return p.second < q.second;
                     })->first;
    const int w = b.Width(), h = b.Height();
    // Elements are char, not bool, because the fill below binds a reference to one of them, which
    // std::vector<bool> does not allow.
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    // Strictly below the limit: with a ground of 128 and a threshold of 20, blue 107 is dark and
    // 108 is not. Lighter pixels are passed over, so the bright side of a relief edge adds no
    // area.
    const auto dark = [&](int x, int y) { return static_cast<int>(b.Pixel(x, y) & 0xFF) < flat - threshold; };
    int areas = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<size_t>(y) * w + x] || !dark(x, y)) continue;
            ++areas;
            stack.assign(1, {x, y});
            seen[static_cast<size_t>(y) * w + x] = 1;
            // Flood fill with its own stack, so a large area cannot exhaust the call stack.
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                const int nx[4] = {cx - 1, cx + 1, cx, cx}, ny[4] = {cy, cy, cy - 1, cy + 1};
                for (int i = 0; i < 4; ++i) {
                    // The bounds come first, because the index computed next would otherwise reach
                    // outside the array or wrap into the neighbouring row.
                    if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
                    char& s = seen[static_cast<size_t>(ny[i]) * w + nx[i]];
                    if (s || !dark(nx[i], ny[i])) continue;
                    // Marked when pushed, not when popped, so a pixel with several dark neighbours
                    // enters the stack once.
                    s = 1;
                    stack.push_back({nx[i], ny[i]});
                }
            }
        }
    return areas;
}

// Tests write the texture files they need into folder_. A texture that a test has not written is
// missing for the step, and several tests below rely on that.
class TextureStepsTest : public testing_support::AdapterFixture {
protected:
    testing_support::TextureFolder folder_{"texture_steps_test"};
};

// Counting dots shows how often the texture repeats. At size 10 "Puzzle" lays one tile over the
// picture and "Brick" 4 by 4. Size 1 makes that ten times as many in both directions, hence 10 by
// 10 and 40 by 40.
TEST_F(TextureStepsTest, TileCountsOfAOneDotTexture)
{
    folder_.Write("emboss0002.jpg", OneDot());
    folder_.Write("Puzzle.jpg", OneDot());
    // A flat grey, so differences in the result come from the texture alone. The side of 160 keeps
    // the smallest case countable: 40 tiles across are 4 pixels wide, and the dot, a quarter of
    // the tile, is still 1 pixel.
    UsePicture(Filled(160, 160, 0xFF808080u));
    struct {
        const char* Step;
        int Size;
        int Dots;
    } const cases[] = {{"Brick", 10, 4 * 4}, {"Puzzle", 10, 1}, {"Brick", 1, 40 * 40}, {"Puzzle", 1, 10 * 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + " size " + std::to_string(c.Size));
        Set("Slider76", c.Size);
        EXPECT_EQ(DarkAreas(Step(c.Step), 20), c.Dots);
    }
    EXPECT_TRUE(host_.Messages.empty());

    // The factor 4 goes to every file whose name TextureList holds as a
    // substring.
    engine_->Internals().TextureList = "morePuzzle.jpgs";
    Set("Slider76", 10);
    // "Puzzle.jpg" occurs inside the list's text, so the step now tiles 4 by 4 where it laid a
    // single tile before.
    EXPECT_EQ(DarkAreas(Step("Puzzle"), 20), 4 * 4);
    EXPECT_EQ(chain::steps::TextureTiling(engine_->Internals().TextureList, "Puzzle.jpg"), 4);
    // The match is on text, not on whole list entries: "0002.jpg" is found inside "emboss0002.jpg"
    // and gets 4, while "Lines.jpg" occurs nowhere and gets 1.
    EXPECT_EQ(chain::steps::TextureTiling("emboss0002.jpg,Glass007.jpg", "0002.jpg"), 4);
    EXPECT_EQ(chain::steps::TextureTiling("emboss0002.jpg,Glass007.jpg", "Lines.jpg"), 1);
}

TEST_F(TextureStepsTest, AwkwardSizesAreTexturedToo)
{
    folder_.Write("emboss0002.jpg", OneDot());
    // A 50-pixel tile with a 20-pixel dot, so that the sizes are also tried with a texture whose
    // side is no power of two.
    folder_.Write("Snake Skin.jpg", OneDot(50, 20));
    struct {
        int W, H;
        TRunMode Mode;
        int InputW, InputH;  // the step's input, when a step before changed the size
    } const cases[] = {{301, 199, TRunMode::Apply, 301, 199},    {1001, 667, TRunMode::Apply, 1001, 667},
                       {1001, 667, TRunMode::Preview, 300, 300}, {333, 211, TRunMode::Preview, 300, 211},
                       {160, 160, TRunMode::Apply, 121, 97},     {160, 160, TRunMode::Apply, 203, 151}};
    for (const auto& c : cases) {
        for (const char* step : {"Brick", "Snake Skin"}) {
            SCOPED_TRACE(std::string(step) + " " + std::to_string(c.W) + " x " + std::to_string(c.H));
            *engine_->Internals().FSourceEdit = Filled(c.W, c.H, 0xFF808080u);
            // Works from FSourceEdit, so it comes after that assignment. The step's inputs are set
            // afterwards, which lets the last two cases feed a 121 x 97 or 203 x 151 picture into
            // an engine set up for 160 x 160.
            engine_->InitPreview(true);
            *engine_->Internals().FSource = Filled(c.InputW, c.InputH, 0xFF808080u);
            *engine_->Internals().FSource2 = *engine_->Internals().FSource;
            const TBitmap result = Step(step, c.Mode);
            // The result follows the step's input, not the edited picture. In preview mode the
            // input sides are capped at 300, so 333 x 211 is tried as 300 x 211.
            EXPECT_EQ(result.Width(), c.InputW);
            EXPECT_EQ(result.Height(), c.InputH);
            // Every row of the picture meets the texture (the mapping is no
            // no-op for a texture short of the picture).
            int rowsTouched = 0;
            // A row counts once, at its first changed pixel. The total can reach the height only
            // if no row kept the plain grey throughout.
            for (int y = 0; y < result.Height(); ++y)
                for (int x = 0; x < result.Width(); ++x)
                    if (result.Pixel(x, y) != 0xFF808080u) {
                        ++rowsTouched;
                        break;
                    }
            EXPECT_EQ(rowsTouched, c.InputH);
        }
    }
}

TEST_F(TextureStepsTest, MissingOrBrokenTextureIsReportedAndThePreviousResultStandsIn)
{
    UsePicture(testing_support::OpaqueNoise(64, 48, 3));
    const TBitmap previous = testing_support::OpaqueNoise(64, 48, 11);
    const TBitmap other = testing_support::OpaqueNoise(64, 48, 12);
    *engine_->Internals().FDest() = previous;
    const TBitmap missing = Step("Brick");
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_EQ(host_.Messages[0], chain::TextureNotFoundMessage(chain::SetFileName("emboss0002.jpg")));
    // The step still works without its file: it takes what FDest held before the run as the
    // texture, so the outcome is not the plain input.
    EXPECT_FALSE(SamePixels(missing, *engine_->Internals().FSource));

    // The same previous result gives the same picture, another one another.
    *engine_->Internals().FDest() = previous;
    // FDest is set again before each run because the step writes its result there. Otherwise the
    // second run would take the first one's output as its texture.
    EXPECT_TRUE(SamePixels(Step("Brick"), missing));
    *engine_->Internals().FDest() = other;
    EXPECT_FALSE(SamePixels(Step("Brick"), missing));

    // A file that exists but does not decode is reported the same way.
    folder_.WriteBytes("emboss0002.jpg", "this is no picture");
    host_.Messages.clear();
    *engine_->Internals().FDest() = previous;
    // The undecodable file leads to the same fallback, so the picture equals the one from the
    // missing file, pixel for pixel.
    EXPECT_TRUE(SamePixels(Step("Brick"), missing));
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_EQ(host_.Messages[0], chain::TextureNotFoundMessage(chain::SetFileName("emboss0002.jpg")));
}

TEST_F(TextureStepsTest, PreviewOfALargePictureIsTheCropOfTheApplyResult)
{
    std::filesystem::path textures = SOLVENDRA_TEXTURES_DIR;
    // The tools path is two levels above the texture folder and needs its closing slash. From here
    // on the steps read the real textures instead of the ones in folder_.
    chain::ToolsPath = textures.parent_path().parent_path().string() + "/";
    const TBitmap picture = testing_support::OpaqueNoise(400, 260, 5);
    engine_->Internals().Geometry.PreviewSize = 150;
    for (const auto& [step, file] : kReliefSteps) {
        SCOPED_TRACE(step);
        const std::string line = std::string(step) + "=Slider76=7,Slider77=60,Slider78=90,Variant=3";
        *engine_->Internals().FSourceEdit = picture;
        // The same line runs over the same picture in both modes, and FSourceEdit is set anew
        // before each run so that neither starts from what the other left.
        const TBitmap applied = RunChain({line}, TRunMode::Apply);
        *engine_->Internals().FSourceEdit = picture;
        const TBitmap preview = RunChain({line}, TRunMode::Preview);
        ASSERT_EQ(preview.Width(), 150);
        ASSERT_EQ(preview.Height(), 150);
        const platform::TRectF crop = engine_->Internals().Geometry.ValueSourceRect;
        // The crop is centred: (400 - 150) / 2 = 125 and (260 - 150) / 2 = 55. The comparison
        // below adds these offsets to find the matching pixel in the full result.
        EXPECT_EQ(crop.Left, 125.0f);
        EXPECT_EQ(crop.Top, 55.0f);
        bool same = true;
        // Both loops end at the first difference, so a mismatch gives one failure per step instead
        // of thousands.
        for (int y = 0; y < 150 && same; ++y)
            for (int x = 0; x < 150 && same; ++x) same = preview.Pixel(x, y) == applied.Pixel(125 + x, 55 + y);
        EXPECT_TRUE(same);
        // Without this the comparison would also hold for a step that did nothing in either mode.
        EXPECT_FALSE(SamePixels(applied, picture));
        EXPECT_TRUE(host_.Messages.empty()) << host_.Messages[0];
    }
}

TEST_F(TextureStepsTest, GlassWithNoChosenItemDisplacesByTheInputAndDisablesScaling)
{
    UsePicture(testing_support::OpaqueNoise(48, 40, 9));
    Set("Slider63", 40);
    // Nothing has been chosen in "cbg" yet, so this is the result for a list without a chosen
    // item. It is kept to compare with the same state reached later through an unknown name.
    const TBitmap imageSource = Step("Glass");
    EXPECT_FALSE(engine_->ControlEnabled("Slider65"));
    EXPECT_FALSE(engine_->ControlEnabled("Label69"));

    Select("cbg", "Glass005");
    folder_.Write("Glass005.jpg", OneDot(32, 8));
    const TBitmap glass = Step("Glass");
    EXPECT_TRUE(engine_->ControlEnabled("Slider65"));
    EXPECT_TRUE(engine_->ControlEnabled("Label69"));
    EXPECT_FALSE(SamePixels(glass, imageSource));

    // A list value that names no item leaves the list without a chosen one.
    Select("cbg", "Glass999");
    ASSERT_EQ(engine_->Controls.ItemIndex("cbg"), -1);
    // The selection is back at -1 after a real texture was used, and the picture is the first one
    // again: nothing of "Glass005" is left behind, and the slider is disabled once more.
    EXPECT_TRUE(SamePixels(Step("Glass"), imageSource));
    EXPECT_FALSE(engine_->ControlEnabled("Slider65"));
    EXPECT_TRUE(host_.Messages.empty());
    // The enabled state is view state: the step line is the same either way.
    engine_->Codec.SelectFilter("Glass");
    const std::string disabled = engine_->Codec.FilterToMacro();
    engine_->SetControlEnabled("Slider65", true);
    // The line is written once with the slider disabled and once enabled. If the two differed,
    // saving a step would depend on what the editor happened to show.
    EXPECT_EQ(engine_->Codec.FilterToMacro(), disabled);
}

// No file is written for "Glass012". Unlike the relief steps, which fall back on the previous
// result, this step hands back its input unchanged.
TEST_F(TextureStepsTest, GlassWithItsTextureRemovedGivesOneMessageAndTheInput)
{
    UsePicture(testing_support::OpaqueNoise(48, 40, 9));
    Select("cbg", "Glass012");
    Set("Slider63", 40);
    EXPECT_TRUE(SamePixels(Step("Glass"), *engine_->Internals().FSource));
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_EQ(host_.Messages[0], chain::TextureNotFoundMessage(chain::SetFileName("Glass012")));
}

TEST_F(TextureStepsTest, GlassFromAnEmptyBufferUsesTheInputScaled)
{
    UsePicture(testing_support::OpaqueNoise(48, 40, 9));
    Set("Slider63", 60);
    // The last check needs scaling to show in the picture, so the slider is set to 200 before the
    // runs.
    Set("Slider65", 200);
    Select("cbg", "From Buffer#2");
    const TBitmap empty = Step("Glass");
    *engine_->Internals().Layers.ImageBuffer2 = *engine_->Internals().FSource;
    // Filling the buffer with the input changes nothing, so an empty buffer stands for the input
    // and is scaled like any other buffer content.
    EXPECT_TRUE(SamePixels(Step("Glass"), empty));
    Select("cbg", "Image Source");
    EXPECT_FALSE(SamePixels(Step("Glass"), empty));  // not scaled
}

// Two ways to have no mask, told apart by the message: with no chosen item the step passes its
// input on silently, while a chosen screen whose file is missing is reported once.
TEST_F(TextureStepsTest, HalftonePassesItsInputWithoutAMask)
{
    TBitmap picture = testing_support::NoiseBitmap(40, 30, 4);
    UsePicture(picture);
    Select("cbh", "No Such Screen");
    ASSERT_EQ(engine_->Controls.ItemIndex("cbh"), -1);
    EXPECT_TRUE(SamePixels(Step("Halftone"), picture));
    EXPECT_TRUE(host_.Messages.empty());

    Select("cbh", "Halftone3");
    EXPECT_TRUE(SamePixels(Step("Halftone"), picture));
    ASSERT_EQ(host_.Messages.size(), 1u);
    EXPECT_EQ(host_.Messages[0], chain::TextureNotFoundMessage(chain::SetFileName("Halftone3")));

    // With the file in place the same selection now screens the picture. The loop then checks that
    // just the colours changed and each pixel kept its alpha.
    folder_.Write("Halftone3.jpg", OneDot(16, 6));
    const TBitmap screened = Step("Halftone");
    EXPECT_FALSE(SamePixels(screened, picture));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(screened.Pixel(x, y) >> 24, picture.Pixel(x, y) >> 24);
}

}  // namespace
