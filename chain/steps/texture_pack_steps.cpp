#include "chain/steps/texture_pack_steps.h"

#include <filesystem>

#include "chain/engine_host.h"
#include "chain/executor.h"
#include "chain/painter_lists.h"
#include "chain/preset_reader.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/rectangles.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

// CodeTPack and CodeTPackEx := the step's pack; when it is not installed the
// run stops and the host is asked for the download page. True when installed.
bool NeedPack(TStepRun& run, const std::string& code)
{
    run.Engine.CodeTPackEx = code;
    CodeTPack = code;
    if (PackInstalled(code)) return true;
    pixel::FlagEnd = 1;
    run.Engine.FlagStop = true;
    run.Host.RequestDownload(texts::DownloadCaption);
    return false;
}

// Every file of the list is in the texture folder; the first one that is not
// is reported through the host.
bool TexturesPresent(TStepRun& run, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string path = pixel::GetTexturePath(name);
        std::error_code ec;
        if (!IsPlainFileName(name) || !std::filesystem::is_regular_file(path, ec)) {
            run.Host.ShowMessage(TextureNotFoundMessage(path));
            return false;
        }
    }
    return true;
}

// The brush-stroke steps: the scale control, the picker, the pack of a row
// and the number of maps of a style.
void BrushStroke(TStepRun& run, const char* scaleName, const char* pickerName, std::string_view (*packOf)(int),
                 int (*mapCount)(const std::string&))
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const float scale = static_cast<float>(run.Controls.Value(scaleName) / 100.0);
    const TControl& picker = run.Controls.At(pickerName);
    const int row = ChosenIndex(run.Controls, pickerName);
    if (!NeedPack(run, std::string(packOf(row)))) return;
    const std::string code = row < static_cast<int>(picker.Items.size())
                                 ? SplitPainterEntry(picker.Items[static_cast<size_t>(row)]).Code
                                 : "";
    run.RefreshFilter();
    const std::string maps = MakeMap(code, mapCount(code));
    std::vector<std::string> files{BrushFrameName};
    for (int k = 1; k <= mapCount(code); ++k) files.push_back(code + "-" + std::to_string(k) + ".dvt");
    if (code.empty() || !TexturesPresent(run, files)) return;
    pixel::BrushStrokeTextureEx(*run.FDest, scale, BrushFrameName, maps);
}

int Sixteen(const std::string&) { return 16; }
int MapsOfList2(const std::string& code) { return code == "MO4" ? 24 : 16; }

}  // namespace

std::string MakeMap(const std::string& code, int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k) {
        if (k > 1) text += ',';
        text += code + "-" + std::to_string(k) + ".dvt";
    }
    return text;
}

bool PackInstalled(const std::string& code)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(pixel::GetTexturePath(code + ".cfg"), ec);
}

void ExeBrushStrokeTexture(TStepRun& run) { BrushStroke(run, "Slider192", "cbbs", PainterListPack, Sixteen); }

void ExeBrushStrokeTexture2(TStepRun& run) { BrushStroke(run, "TrackBar34", "cbbs2", PainterList2Pack, MapsOfList2); }

void ExeWatercolorPattern(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    TBitmap grey;
    pixel::AlphaToGrayscale(grey, *run.FDest);
    if (!NeedPack(run, WatercolorPack)) return;

    const TControls& c = run.Controls;
    const int32_t opacity = static_cast<int32_t>(platform::Round(c.Value("TrackBar52") / 100.0 * 255.0));
    const int32_t blendMode = ChosenIndex(c, "cbbmwp") + 1;
    const double offsetX = c.Value("TrackBar53") / 100.0;
    const double offsetY = c.Value("TrackBar54") / 100.0;
    const TControl& list = c.At("cbwp");
    const int row = ChosenIndex(c, "cbwp");
    if (row >= static_cast<int>(list.Items.size())) return;
    const std::string name = list.Items[static_cast<size_t>(row)] + ".dvt";

    // The pattern first: one that is missing or does not decode is reported
    // and adds no layer (the picture would only be blended over itself).
    TBitmap pattern;
    const std::string path = pixel::GetTexturePath(name);
    if (!IsPlainFileName(name) || !pixel::LoadImage(path, pattern) || pattern.IsEmpty()) {
        run.Host.ShowMessage(TextureNotFoundMessage(path));
        return;
    }
    TBitmapLayer& layer = run.Layers.AddBitmapLayer();
    layer.MasterAlpha = opacity;
    layer.BlendMode = blendMode;

    const int32_t dx = static_cast<int32_t>(platform::Round(pattern.Width() * offsetX));
    const int32_t dy = static_cast<int32_t>(platform::Round(pattern.Height() * offsetY));
    run.RefreshFilter();
    pixel::RollEx(pattern, nullptr, dx, dy);
    pixel::CopyRect(*run.FDest, pattern, platform::BoundsOf(*run.FDest), platform::BoundsOf(pattern));
    pixel::IntensityToAlpha(*run.FDest, grey);
}

void RegisterTexturePackSteps(TStepRegistry& r)
{
    r.Add("Brush Stroke Texture", ExeBrushStrokeTexture);
    r.Add("Brush Stroke Texture 2", ExeBrushStrokeTexture2);
    r.Add("Watercolor Pattern", ExeWatercolorPattern);
}

}  // namespace chain::steps
