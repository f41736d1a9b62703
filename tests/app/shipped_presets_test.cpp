// Every preset of the library we ship loads and runs headless, all in one
// process, over two real photos (python3-skimage's astronaut and coffee,
// about a quarter of a megapixel each): no message to the user, no error;
// presets that need a download stop with the download request. And each
// does something to the photo:
// - every step changes the picture it is given (a step whose list names
//   nothing leaves it as it was), but for the buffer copies, whose job is to
//   keep the picture;
// - an opaque photo stays opaque, unless the preset is a cut-out (below);
// - the result keeps the photo's structure, unless the preset replaces the
//   picture (below): the edges of the result, up to a mirror, correlate with
//   the photo's.
// Also: the explorer's animations exist and agree with its table.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/browser/explore_table.h"
#include "app/browser/palette_logic.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "support/qt_application.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;

// What the run shows: the picture each step is given (the main window's
// output bitmap set before the step) and the picture after each step, the
// last one being the flattened result.
class RecordingHost : public chain::TEngineHost {
public:
    std::vector<std::string> Messages, Downloads, Unknown;
    std::vector<TBitmap> Given, Shown;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Downloads.push_back(caption); }
    void UnknownStep(const std::string& name) override { Unknown.push_back(name); }
    void Confirm(const std::string& text, std::function<void(bool)>) override { Messages.push_back(text); }
    void SetDst(const TBitmap& picture) override { Given.push_back(picture); }
    void ShowMainPicture(const TBitmap& picture) override { Shown.push_back(picture); }
    void Clear()
    {
        Messages.clear();
        Downloads.clear();
        Unknown.clear();
        Given.clear();
        Shown.clear();
    }
};

// Presets whose result may be transparent where the photo was opaque, and why.
const std::map<std::string, std::string> kCutOuts = {
    {"Chroma Key Classic", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 1", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 2", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 3", "keys the pixels near its key colour out into the alpha"},
    // The paint leaves the paper, where the photo is at its brightest, clear.
    {"Watercolor Painting Classic", "the paper shows through the photo's pure whites"},
    {"Watercolor FAA 01", "the paper shows through the photo's pure whites"},
    {"Watercolor FAA 02", "the paper shows through the photo's pure whites"},
    {"Watercolor FAA 03", "the paper shows through the photo's pure whites"},
    {"Watercolor FAA 04", "the paper shows through the photo's pure whites"},
};

// Presets whose result need not keep the photo's structure, and why.
const std::map<std::string, std::string> kReplacesPicture = {
    // Generators: they keep the photo's size only.
    {"Brownian Motion Classic", "draws a texture"},
    {"Brownian Motion Variation", "draws a texture"},
    {"Brushed Metal Classic", "draws a texture"},
    {"Caustics Classic", "draws a texture"},
    {"Cellular Classic", "draws cells"},
    {"Cellular Variation", "draws cells"},
    {"Cellular 2 Classic", "draws cells"},
    {"Fractal Noise Classic", "draws noise"},
    {"Fractal Noise Variation", "draws noise"},
    {"Noise Turbulence Classic", "draws noise"},
    {"Perlin Noise Classic", "draws noise"},
    {"Plasma Classic", "draws a plasma"},
    {"Gradient Radial Classic", "draws a gradient"},
    {"Gradient Radial Variation", "draws a gradient"},
    {"Gradient Sweep Classic", "draws a gradient"},
    {"Wood Classic", "draws a texture"},
    {"Wood Variation", "draws a texture"},
    {"Texture Classic", "draws a texture"},
    {"Background 1", "a background: coloured noise"},
    {"Background 2", "a background: coloured noise"},
    {"Background 3", "a background: coloured noise"},
    {"Background 4", "a background: coloured noise"},
    {"Polar Gradient 1", "a gradient in polar form"},
    {"Polar Gradient 2", "a gradient in polar form"},
    {"Polar Texture 1", "noise in polar form"},
    {"Polar Texture 2", "noise in polar form"},
    {"Starry Texture 1", "a texture with glints"},
    {"Starry Texture 2", "a texture with glints"},
    {"Starry Texture 3", "a texture with glints"},
    {"Lines 3 Classic", "a line texture over the photo"},
    {"Lines 3 Variation", "a line texture over the photo"},
    {"Feathers Classic", "a feather texture over the photo"},
    {"Strands Classic", "a strand texture over the photo"},
    // The shader draws its own picture (the shaders that sample a picture
    // sample their own, not the photo).
    {"Shader Classic", "draws a shader"},
    {"Shader Light 1", "draws a shader"},
    {"Shader Light 2", "draws a shader"},
    {"Shader Light 3", "draws a shader"},
    {"Shader Flow 1", "draws a shader"},
    {"Shader Flow 2", "draws a shader"},
    {"Shader Flow 3", "draws a shader"},
    // The geometry moves: the picture is there, its edges elsewhere.
    {"Kaleido scope Classic", "mirrors the photo around a centre"},
    {"Kaleido scope Variation", "mirrors the photo around a centre"},
    {"Polar Classic", "maps the photo to polar coordinates"},
    {"Polar Distortion 1", "maps the photo to polar coordinates"},
    {"Polar Distortion 2", "maps the photo to polar coordinates"},
    {"Polar Distortion 3", "maps the photo to polar coordinates"},
    {"Rotate Classic", "rotates the photo"},
    {"Shear Classic", "shears the photo"},
    {"Make Seamless Classic", "shifts the photo to tile it"},
    {"Banded Swirl Variation", "swirls the photo"},
    // Blurs into light discs: the photo's colours stay, its edges go.
    {"Bokeh Effect Classic", "blurs the photo into discs of light"},
    {"Bokeh Effect 2 Classic", "blurs the photo into discs of light"},
    {"Bokeh Effect 2 Variation", "blurs the photo into discs of light"},
    {"Bokeh Effect Night 1", "blurs the photo into discs of light"},
    {"Bokeh Effect Night 2", "blurs the photo into discs of light"},
    {"Bokeh Effect Night 3", "blurs the photo into discs of light"},
};

// Steps whose job is not to change the picture they are given: a buffer
// copy keeps it, a new layer starts as a copy of it (the steps after it
// draw into the layer).
const std::set<std::string> kKeepingSteps = {"Copy to Buffer#1", "Copy to Buffer#2", "Copy to Buffer#3",
                                             "From Image Source"};

// The share of pixels of `b` that differ from `a` by more than two levels in
// some channel (alpha included); 1 when the sizes differ.
double ChangedShare(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1;
    int64_t changed = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 2) {
                    ++changed;
                    break;
                }
        }
    return static_cast<double>(changed) / (static_cast<double>(a.Width()) * a.Height());
}

// The share of pixels that are not opaque (alpha below 250).
double TransparentShare(const TBitmap& b)
{
    int64_t count = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) count += (b.Pixel(x, y) >> 24) < 250;
    return static_cast<double>(count) / std::max<double>(1, static_cast<double>(b.Width()) * b.Height());
}

// The edge strength of a picture, composited over mid grey, at a scale of
// about 1/4: the lightness averaged over 4 x 4 blocks, then the Sobel
// gradient's magnitude. Coarse on purpose: a painting or a blur moves edges
// by a few pixels and softens them, and still keeps them.
std::vector<double> Edges(const TBitmap& picture, int& w, int& h)
{
    w = picture.Width() / 4;
    h = picture.Height() / 4;
    std::vector<double> light(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h * 4; ++y)
        for (int x = 0; x < w * 4; ++x) {
            const uint32_t c = picture.Pixel(x, y);
            const double a = (c >> 24) / 255.0;
            const double l = 0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF);
            light[static_cast<size_t>(y / 4) * w + x / 4] += (l * a + 128 * (1 - a)) / 16;
        }
    std::vector<double> edges(light.size(), 0);
    const auto at = [&](int x, int y) { return light[static_cast<size_t>(y) * w + x]; };
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const double gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                              2 * at(x - 1, y) - at(x - 1, y + 1);
            const double gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                              2 * at(x, y - 1) - at(x + 1, y - 1);
            edges[static_cast<size_t>(y) * w + x] = std::hypot(gx, gy);
        }
    return edges;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The correlation of the result's edges with the photo's, the result brought
// to the photo's size; the best of the result as it is and its three
// mirrors (a flip keeps the structure).
double EdgeCorrelation(const TBitmap& photo, TBitmap result)
{
    if (result.Width() != photo.Width() || result.Height() != photo.Height())
        pixel::SmoothResize(result, photo.Width(), photo.Height());
    int w = 0, h = 0;
    const std::vector<double> reference = Edges(photo, w, h);
    const std::vector<double> edges = Edges(result, w, h);
    double best = -1;
    for (const bool flipX : {false, true})
        for (const bool flipY : {false, true}) {
            std::vector<double> mirrored(edges.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    mirrored[static_cast<size_t>(y) * w + x] =
                        edges[static_cast<size_t>(flipY ? h - 1 - y : y) * w + (flipX ? w - 1 - x : x)];
            best = std::max(best, Correlation(reference, mirrored));
        }
    return best;
}

// Lower edge correlations than this mean the photo is gone. Two unrelated
// pictures correlate near 0 (a noise texture or a gradient against a photo
// scores below 0.1), a strong painting or drawing of the photo well above
// 0.3; the floor sits between, with room for both.
constexpr double kStructureFloor = 0.25;

// A sample photo of python3-skimage, fetched on first use; an empty bitmap
// when it cannot be had.
TBitmap SamplePhoto(const std::string& name)
{
    const std::string photos = SOLVENDRA_TEST_PHOTOS;
    const std::string photo = photos + "/" + name;
    if (!fs::exists(photo)) {
        const std::string command = std::string(SOLVENDRA_FETCH_PHOTOS) + " '" + photos + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    TBitmap bitmap;
    if (!fs::exists(photo) || !platform::DecodeImageFile(photo, bitmap)) return TBitmap();
    return bitmap;
}

bool NeedsDownload(const std::vector<std::string>& lines, const std::string& tpack)
{
    if (!tpack.empty()) return true;
    for (const std::string& line : lines)
        if (line.find("Texture AI") != std::string::npos || line.find("Bokeh Texture") != std::string::npos) return true;
    return false;
}

std::vector<std::string> ShippedPresetFiles()
{
    std::vector<std::string> presets;
    for (const auto& entry : fs::recursive_directory_iterator(SOLVENDRA_PRESETS_DIR))
        if (entry.path().extension() == ".vrx") presets.push_back(entry.path().string());
    std::sort(presets.begin(), presets.end());
    return presets;
}

class ShippedPresets : public testing_support::FreshServices {};

TEST_F(ShippedPresets, EveryPresetRunsOverTwoPhotosAndDoesWhatItSays)
{
    testing_support::EnsureQApplication("test_app");
    testing_support::ParamsFolder params("shipped_presets");
    platform::Pause = [](int) {};
    chain::ToolsPath = std::string(SOLVENDRA_DATA_DIR) + "/";
    chain::steps::GetShaderPath = [] { return std::string(SOLVENDRA_SHADERS_DIR) + "/"; };
    const std::vector<std::string> presets = ShippedPresetFiles();
    ASSERT_GE(presets.size(), 200u);
    std::vector<std::pair<std::string, TBitmap>> photos;
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        TBitmap photo = SamplePhoto(name);
        if (photo.IsEmpty()) GTEST_SKIP() << "the sample photos of python3-skimage cannot be fetched";
        photos.emplace_back(name, std::move(photo));
    }

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    RecordingHost host;
    chain::TExecutor engine(registry, host);
    engine.PauseBeforeStep = 0;
    engine.PauseAfterStep = 0;
    chain::steps::InitShader(engine.Controls);
    chain::steps::InitCommonColor(engine.Controls);
    ASSERT_FALSE(engine.Controls.At("cbsh").Items.empty());

    const bool table = std::getenv("SOLVENDRA_PRESET_TABLE") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> names;
    int ran = 0, downloads = 0;
    for (const std::string& path : presets) {
        const std::string name = app::PresetDisplayName(path);
        names.insert(name);
        for (const auto& [photoName, photo] : photos) {
            SCOPED_TRACE(name + " over " + photoName);
            host.Clear();
            std::vector<std::string> lines;
            const chain::TPresetLoad load =
                chain::LoadData(path, lines, [&] { chain::ResetPresetDefaults(engine.Controls); });
            ASSERT_TRUE(load) << load.Error;
            const std::string tpack = chain::CodeTPack;
            // As the preset browser picks it.
            engine.ClickHint = name;
            engine.FlagTextureAIinList = engine.FlagBokehTexInList = false;
            for (const std::string& line : lines) {
                const std::string step = chain::TChainModel::LineName(chain::TChainModel::StripLineQuotes(line));
                if (step.find("Texture AI") != std::string::npos) engine.FlagTextureAIinList = true;
                if (step.find("Bokeh Texture") != std::string::npos) engine.FlagBokehTexInList = true;
            }
            engine.Chain.SourceList = lines;
            engine.Chain.FlagInitEditTree = true;
            engine.Chain.InitEditTree();
            *engine.FSourceEdit = photo;
            pixel::FlagEnd = 0;
            engine.FlagStop = false;
            const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply, engine.Codec.FilterName);
            ++ran;
            ASSERT_TRUE(request.Accepted);
            EXPECT_TRUE(host.Messages.empty()) << host.Messages.front();
            EXPECT_TRUE(engine.RunErrors().empty());
            EXPECT_TRUE(host.Unknown.empty()) << host.Unknown.front();
            if (!host.Downloads.empty()) {
                // Only a chain that needs a download may ask for one.
                EXPECT_TRUE(NeedsDownload(lines, tpack));
                ++downloads;
                continue;
            }
            ASSERT_TRUE(request.Completed);
            ASSERT_FALSE(engine.FDest()->IsEmpty());

            // Every step but the final stage: what it was given, what it left.
            const size_t steps = lines.size() - 1;
            ASSERT_GE(host.Given.size(), steps);
            ASSERT_GE(host.Shown.size(), steps + 1);
            std::string report;
            for (size_t i = 0; i < steps; ++i) {
                const std::string step = chain::TChainModel::LineName(chain::TChainModel::StripLineQuotes(lines[i]));
                const double changed = ChangedShare(host.Given[i], host.Shown[i]);
                if (table) report += " " + step + "=" + std::to_string(changed).substr(0, 5);
                if (kKeepingSteps.count(step)) continue;
                EXPECT_GT(changed, 0.02) << "step " << i + 1 << " \"" << step << "\" leaves the picture as it was";
            }
            const TBitmap& result = host.Shown.back();
            const double transparent = TransparentShare(result);
            const double structure = EdgeCorrelation(photo, result);
            if (table)
                std::printf("%-34s %-13s transparent %.3f structure %.3f |%s\n", name.c_str(), photoName.c_str(),
                            transparent, structure, report.c_str());
            if (!kCutOuts.count(name)) EXPECT_LT(transparent, 0.001) << "the opaque photo became transparent";
            if (!kReplacesPicture.count(name))
                EXPECT_GT(structure, kStructureFloor) << "the photo's structure is lost";
        }
    }
    // The lists name shipped presets only.
    for (const auto* list : {&kCutOuts, &kReplacesPicture})
        for (const auto& [name, why] : *list) EXPECT_TRUE(names.count(name)) << name << " is not shipped";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d runs of %zu presets over two photos in %.1f s; %d stopped with a download request\n", ran,
                presets.size(), seconds, downloads);
}

TEST(ShippedData, ExplorerAnimationsAgreeWithTheTable)
{
    const std::vector<app::TExploreEntry> entries = app::ExploreEntries();
    std::ifstream list(SOLVENDRA_GIF_LIST);
    ASSERT_TRUE(list);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.find(',');
        rows.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    ASSERT_EQ(rows.size(), entries.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, entries[i].Gif);
        EXPECT_EQ(rows[i].second, entries[i].KeyWord);
        const std::string gif = std::string(SOLVENDRA_DATA_DIR) + "/Data/Gif/" + entries[i].Gif;
        QImage first(QString::fromStdString(gif));
        EXPECT_FALSE(first.isNull()) << gif;
    }
    // Every search word of the explorer finds presets in the shipped data.
    const std::vector<std::string> presets = ShippedPresetFiles();
    for (const auto& e : entries)
        EXPECT_FALSE(app::SearchPresets(e.KeyWord, {}, presets, {std::string(SOLVENDRA_PRESETS_DIR) + "/"}).empty())
            << e.KeyWord;
    // Every preset has its hint picture.
    for (const std::string& p : presets) {
        const std::string hint = std::string(SOLVENDRA_DATA_DIR) + "/Data/Hint Images/" +
                                 fs::path(p).filename().replace_extension(".jpg").string();
        EXPECT_TRUE(fs::exists(hint)) << hint;
    }
}

}  // namespace
