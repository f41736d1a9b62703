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
#include "platform/image_codec.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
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

// A preset file: a stand-in thumbnail, the settings text (UTF-8 with its
// mark), and the text's offset in the last four bytes.
void WritePreset(const std::string& path, const std::vector<std::string>& chainLines)
{
    std::string text = "\xEF\xBB\xBF[Info]\r\nVRQ=10060950\r\n[Data]\r\n";
    for (size_t i = 0; i < chainLines.size(); ++i) text += std::to_string(i) + "=" + chainLines[i] + "\r\n";
    const std::string thumb = "\xFF\xD8 thumbnail \xFF\xD9";
    std::ofstream out(path, std::ios::binary);
    out << thumb << text;
    const uint32_t offset = static_cast<uint32_t>(thumb.size());
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((offset >> (8 * i)) & 0xFF));
}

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

class ChainRunFilterChainsTest : public testing_support::FreshServices {
protected:
    testing_support::ParamsFolder dir_{"chainrun_filter_chains"};
    chain::TStepRegistry registry_;

    void SetUp() override
    {
        FreshServices::SetUp();
        chain::steps::RegisterAllSteps(registry_);
    }
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
    std::string WritePicture(const TBitmap& picture, const std::string& name)
    {
        const std::string path = Path(name);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::EncodeImage(picture, "png", bytes));
        EXPECT_TRUE(platform::WriteFileBytes(path, bytes));
        return path;
    }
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
            WritePreset(preset, PresetLines(kPresets[i]));
            const std::string output = Path("out" + std::to_string(i) + ".png");
            std::ostringstream out, err;
            ASSERT_EQ(chainrun::Main({picturePath, preset, output}, registry_, out, err), 0) << err.str();
            TBitmap result;
            ASSERT_TRUE(platform::DecodeImageFile(output, result));
            EXPECT_EQ(result.Width(), input.Width());
            EXPECT_EQ(result.Height(), input.Height());
            EXPECT_FALSE(testing_support::SamePixels(result, input));
        }
    }
};

TEST_F(ChainRunFilterChainsTest, PresetsOverARealPhotoReducedTo512Pixels)
{
    const std::string photos = SOLVENDRA_TEST_PHOTOS;
    const std::string photo = photos + "/coffee.png";
    if (!std::filesystem::exists(photo)) {
        const std::string command = std::string(SOLVENDRA_FETCH_PHOTOS) + " '" + photos + "'";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(photo))
            GTEST_SKIP() << "python3-skimage could not be fetched";
    }
    TBitmap picture;
    ASSERT_TRUE(platform::DecodeImageFile(photo, picture));
    ASSERT_GT(picture.Width(), 512);
    const int height = static_cast<int>(static_cast<int64_t>(picture.Height()) * 512 / picture.Width());
    pixel::SmoothResize(picture, 512, height);
    RunPresets(WritePicture(picture, "photo512.png"));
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
