// Every preset of the library we ship loads and runs headless, all in one
// process, over a real photo of at most 512 pixels: no message to the user,
// no error; presets that need a download stop with the download request.
// Steps whose adapters have not landed yet are skipped by the engine and
// listed. Also: the explorer's animations exist and agree with its table.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/browser/explore_table.h"
#include "app/browser/palette_logic.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "support/qt_application.h"

namespace {

namespace fs = std::filesystem;

class RecordingHost : public chain::TEngineHost {
public:
    std::vector<std::string> Messages, Downloads, Unknown;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Downloads.push_back(caption); }
    void UnknownStep(const std::string& name) override { Unknown.push_back(name); }
    void Confirm(const std::string& text, std::function<void(bool)>) override { Messages.push_back(text); }
};

// The test photo: astronaut.png of python3-skimage when it can be had, else
// a drawn landscape with texture; at most 512 pixels on its larger side.
platform::TBitmap TestPhoto()
{
    const std::string photos = SOLVENDRA_TEST_PHOTOS;
    const std::string photo = photos + "/astronaut.png";
    if (!fs::exists(photo)) {
        const std::string command = std::string(SOLVENDRA_FETCH_PHOTOS) + " '" + photos + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    platform::TBitmap bitmap;
    if (fs::exists(photo) && platform::DecodeImageFile(photo, bitmap) && bitmap.Width() <= 512 && bitmap.Height() <= 512)
        return bitmap;
    QImage image(384, 288, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 288);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 180, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(50, 110, 50));
    p.drawEllipse(QRect(-60, 170, 300, 200));
    p.setBrush(QColor(90, 70, 50));
    p.drawRect(250, 120, 60, 130);
    p.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int n = ((x * 7919 + y * 104729) % 23) - 11;
            image.setPixel(x, y, qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                                      std::clamp(qBlue(c) + n, 0, 255)));
        }
    return platform::TBitmap::FromQImage(image);
}

bool NeedsDownload(const std::vector<std::string>& lines, const std::string& tpack)
{
    if (!tpack.empty()) return true;
    for (const std::string& line : lines)
        if (line.find("Texture AI") != std::string::npos || line.find("Bokeh Texture") != std::string::npos) return true;
    return false;
}

class ShippedPresets : public testing_support::FreshServices {};

TEST_F(ShippedPresets, EveryPresetLoadsAndRunsOverAPhoto)
{
    testing_support::EnsureQApplication("test_app");
    testing_support::ParamsFolder params("shipped_presets");
    platform::Pause = [](int) {};
    chain::ToolsPath = std::string(SOLVENDRA_DATA_DIR) + "/";
    std::vector<std::string> presets;
    for (const auto& entry : fs::recursive_directory_iterator(SOLVENDRA_PRESETS_DIR))
        if (entry.path().extension() == ".vrx") presets.push_back(entry.path().string());
    std::sort(presets.begin(), presets.end());
    ASSERT_GE(presets.size(), 200u);

    const platform::TBitmap photo = TestPhoto();
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    RecordingHost host;
    chain::TExecutor engine(registry, host);
    engine.PauseBeforeStep = 0;
    engine.PauseAfterStep = 0;
    chain::steps::InitShader(engine.Controls);

    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, int> unknown;
    int ran = 0, downloads = 0;
    for (const std::string& path : presets) {
        SCOPED_TRACE(path);
        host.Messages.clear();
        host.Downloads.clear();
        host.Unknown.clear();
        std::vector<std::string> lines;
        const chain::TPresetLoad load = chain::LoadData(path, lines, [&] { chain::ResetPresetDefaults(engine.Controls); });
        ASSERT_TRUE(load) << load.Error;
        const std::string tpack = chain::CodeTPack;
        // As the preset browser picks it.
        engine.ClickHint = app::PresetDisplayName(path);
        engine.FlagTextureAIinList = engine.FlagBokehTexInList = false;
        for (const std::string& line : lines) {
            const std::string name = chain::TChainModel::LineName(chain::TChainModel::StripLineQuotes(line));
            if (name.find("Texture AI") != std::string::npos) engine.FlagTextureAIinList = true;
            if (name.find("Bokeh Texture") != std::string::npos) engine.FlagBokehTexInList = true;
        }
        engine.Chain.SourceList = lines;
        engine.Chain.FlagInitEditTree = true;
        engine.Chain.InitEditTree();
        *engine.FSourceEdit = photo;
        pixel::FlagOutEdit = 1;
        pixel::FlagEnd = 0;
        engine.FlagStop = false;
        const chain::TRunRequest request = engine.ExeFilter(engine.Codec.FilterName);
        pixel::FlagOutEdit = 0;
        ASSERT_TRUE(request.Accepted);
        EXPECT_TRUE(host.Messages.empty()) << host.Messages.front();
        EXPECT_TRUE(engine.RunErrors().empty());
        for (const std::string& u : host.Unknown) ++unknown[u];
        if (!host.Downloads.empty()) {
            // Only a chain that needs a download may ask for one.
            EXPECT_TRUE(NeedsDownload(lines, tpack));
            ++downloads;
        } else {
            EXPECT_TRUE(request.Completed);
            EXPECT_FALSE(engine.FDest()->IsEmpty());
        }
        ++ran;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d presets over a %d x %d photo in %.1f s; %d stopped with a download request\n", ran, photo.Width(),
                photo.Height(), seconds, downloads);
    if (!unknown.empty()) {
        std::printf("steps without an adapter yet (skipped):");
        for (const auto& [name, count] : unknown) std::printf(" \"%s\"", name.c_str());
        std::printf("\n");
    }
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
    std::vector<std::string> presets;
    for (const auto& entry : fs::recursive_directory_iterator(SOLVENDRA_PRESETS_DIR))
        if (entry.path().extension() == ".vrx") presets.push_back(entry.path().string());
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
