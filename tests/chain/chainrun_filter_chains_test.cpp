// tools/chainrun over multi-step presets that together cover the cellular,
// painting, generator and single-call steps, on a real photo reduced to 512
// pixels wide and on a small picture with transparency: each preset runs to
// its end (exit 0), keeps the picture's size and changes the picture.
// Per-step properties are checked in-process, not here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chain/controls.h"
#include "chain/step_line.h"
#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "platform/files/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "chainrun_fixture.h"
#include "tools/chainrun.h"

namespace {

using platform::TBitmap;

struct TStepSpec {
    const char* Name;
    std::vector<std::pair<const char*, double>> Values;  // track bars changed from their defaults
};

// The presets: every step name of the four families at least once.
const std::vector<std::vector<TStepSpec>> kPresets = {
    {{"Crystallize", {{"Slider66", 60}}},
     {"Trace Contour", {}},
     {"Glint", {{"Slider88", 70}}},
     {"Pointillize", {{"Slider71", 50}}}},
    {{"Cellular", {}}, {"Refraction", {{"Slider146", 50}}}, {"Cellular 2", {{"Slider93", 40}}},
     {"Colors Change", {}}},
    {{"Painting 2", {}},
     {"Water Paint", {{"Slider82", 3}}},
     {"Painting 3", {}},
     {"Tones Change", {}},
     {"Quantize Colors", {{"Slider139", 18}}},
     {"Painting 4", {{"Slider138", 2}}}},
    {{"Brownian Motion", {}},
     {"Unsharp Mask 2", {}},
     {"Caustics", {{"Slider110", 3}}},
     {"Motion Blur", {}},
     {"Brushed Metal", {}},
     {"Wood", {}},
     {"Draw Edges", {}}},
    {{"Perlin Noise", {}},
     {"Plasma", {}},
     {"Texture", {}},
     {"Equalize Brightness", {}},
     {"Levels Adjustment", {}},
     {"Linear Auto Level", {}}},
    {{"Mean Shift", {{"Slider163", 3}}},
     {"Median", {{"Slider188", 1}}},
     {"Oil Painting 2", {{"Slider203", 3}}},
     {"Pencil Sketch", {}}},
};

// The step lines of a preset as the editor writes them: every control of
// the page at its default but for the values given, each with a variant.
std::vector<std::string> PresetLines(const std::vector<TStepSpec>& steps)
{
    chain::TControls controls;
    chain::TStepCodec codec(controls);
    std::vector<std::string> lines;
    int variant = 100;
    for (const TStepSpec& s : steps) {
        controls.ResetDefaults(chain::TWriter::Program);
        for (const auto& [name, value] : s.Values) controls.SetValue(name, value, chain::TWriter::Program);
        codec.SelectFilter(s.Name);
        codec.VariantX = variant += 37;
        const std::string line = codec.FilterToMacro();
        // Stored quoted when it holds no quote of its own.
        lines.push_back(line.find('"') == std::string::npos ? "\"" + line + "\"" : line);
    }
    lines.push_back("QX=null");
    return lines;
}

class ChainRunFilterChainsTest : public chainrun_test::ChainRunFixture {
protected:
    ChainRunFilterChainsTest() : ChainRunFixture("chainrun_filter_chains") {}

    // Runs every preset over the picture file.
    void RunPresets(const std::string& picturePath)
    {
        TBitmap input;
        ASSERT_TRUE(platform::DecodeImageFile(picturePath, input));
        for (size_t i = 0; i < kPresets.size(); ++i) {
            std::string names;
            for (const TStepSpec& s : kPresets[i]) names += std::string(s.Name) + "; ";
            SCOPED_TRACE(names);
            for (const TStepSpec& s : kPresets[i]) ASSERT_NE(registry_.Find(s.Name), nullptr) << s.Name;
            const std::string preset = Path("Chain " + std::to_string(i) + "@Tests@Tester.vrx");
            chainrun_test::WritePreset(preset, PresetLines(kPresets[i]));
            const std::string output = Path("out" + std::to_string(i) + ".png");
            ASSERT_NO_FATAL_FAILURE(ExpectRunChangesPicture({picturePath, preset, output}, input));
        }
    }
};

TEST_F(ChainRunFilterChainsTest, PresetsOverARealPhotoReducedTo512Pixels)
{
    const std::string photo = chainrun_test::TestPhoto("coffee.png");
    if (photo.empty()) GTEST_SKIP() << "python3-skimage could not be fetched";
    std::string reduced;
    ASSERT_NO_FATAL_FAILURE(WriteReducedTo512Wide(photo, "photo512.png", reduced));
    RunPresets(reduced);
}

TEST_F(ChainRunFilterChainsTest, PresetsOverASmallPictureWithTransparency)
{
    // Colour ramps, a fully transparent corner and an alpha ramp.
    TBitmap picture(48, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            uint32_t alpha = x < 12 && y < 12 ? 0u : 80u + static_cast<uint32_t>(x * 175 / 47);
            picture.SetPixel(x, y,
                             (alpha << 24) | (static_cast<uint32_t>(x * 5) << 16) | (static_cast<uint32_t>(y * 7) << 8) |
                                 static_cast<uint32_t>((x * y) & 0xFF));
        }
    RunPresets(WritePicture(picture, "transparent.png"));
}

}  // namespace
