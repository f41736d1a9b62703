/*
 * Lays a texture, stretched to fit, over the picture in a new layer. Both steps copy the input,
 * leave when stopped or when their in-list flag is off, and let PrepareTexture load the file, add
 * the layer and refresh before they draw into FDest. PrepareTexture sets the running flag through
 * a reference; the step clears it only after drawing, so on Stop it keeps what PrepareTexture
 * left.
 */
#include "chain/steps/texture_ai_steps.h"

#include <filesystem>

#include "chain/engine_host.h"
#include "chain/executor.h"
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

enum class TOutcome { Draw, Stop };

// Steps 3 to 6 shared by the two steps: the name, the missing texture, the
// layer and the texture. `flag` is the step's running flag.
TOutcome PrepareTexture(TStepRun& run, bool& flag, const char* caption, TBitmap& texture)
{
    flag = true;
    const std::string name = run.Submission() ? std::string() : run.Engine.ClickHint;
    const std::string file = name.empty() ? std::string() : name + ".dvt";
    const std::string path = pixel::GetTexturePath(file);
    if (!file.empty()) {
        if (!IsPlainFileName(file)) {
            run.Host.ShowMessage(TextureNotFoundMessage(path));
            flag = false;
            return TOutcome::Stop;
        }
        std::error_code ec;
        // With an error_code the lookup does not throw: one that fails counts as a missing file
        // and leads to the download.
        if (!std::filesystem::exists(path, ec)) {
            pixel::FlagEnd = 1;
            run.Engine.FlagStop = true;
            run.Host.RequestDownload(caption);
            return TOutcome::Stop;  // the flag stays set
        }
    }
    const TControls& c = run.Controls;
    TBitmapLayer& layer = run.Layers.AddBitmapLayer();
    // Percent to 0..255, ties to even: 50 gives 127.5 and so 128.
    layer.MasterAlpha = static_cast<int32_t>(platform::Round(c.Value("TrackBar55") / 100.0 * 255.0));
    // Rows count from 0 and blend modes from 1, so row 2 gives mode 3 and no chosen row gives mode
    // 1.
    layer.BlendMode = ChosenIndex(c, "cbbtai") + 1;
    // An empty name (a submission run) loads nothing: the layer holds the picture.
    if (!file.empty() && !pixel::LoadImage(path, texture)) run.Host.ShowMessage(TextureNotFoundMessage(path));
    run.RefreshFilter();
    return TOutcome::Draw;
}

void Stretch(TBitmap& dest, const TBitmap& texture)
{
    if (texture.IsEmpty()) return;
    pixel::CopyRect(dest, texture, platform::BoundsOf(dest), platform::BoundsOf(texture));
}

}  // namespace

TBitmap RotateClockwise(const TBitmap& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    TBitmap turned(h, w);
    for (int y = 0; y < w; ++y) {
        TAlphaColor* out = turned.ScanLine(y);
        // For a bitmap 3 wide and 2 high, row 0 of the result takes (0, 1), the bottom-left pixel,
        // and then (0, 0), the top-left one.
        for (int x = 0; x < h; ++x) out[x] = bitmap.Pixel(y, h - 1 - x);
    }
    return turned;
}

void ExeTextureAI(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    if (!run.Engine.FlagTextureAIinList) {
        run.Host.ShowMessage(TextureAIRefusal);
        return;
    }
    TBitmap texture;
    if (PrepareTexture(run, run.Engine.FlagTextureAI, TextureAICaption, texture) == TOutcome::Stop) return;
    Stretch(*run.FDest, texture);
    run.Engine.FlagTextureAI = false;
}

void ExeBokehTex(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    TBitmap grey;
    // Saved before the texture overwrites FDest; IntensityToAlpha writes it back as alpha at the
    // end.
    pixel::AlphaToGrayscale(grey, *run.FDest);
    if (!run.Engine.FlagBokehTexInList) {
        run.Host.ShowMessage(BokehTexRefusal);
        return;
    }
    TBitmap texture;
    if (PrepareTexture(run, run.Engine.FlagBokehTex, BokehTexCaption, texture) == TOutcome::Stop) return;
    // Read after the refresh, as the step always did.
    const bool keepAspect = run.Controls.Checked("CheckBox43");
    // A 1000 x 1500 picture turns the texture, a square one does not. Stretch still scales both
    // sides independently afterwards.
    if (keepAspect && run.FDest->Width() < run.FDest->Height() && !texture.IsEmpty())
        texture = RotateClockwise(texture);
    Stretch(*run.FDest, texture);
    pixel::IntensityToAlpha(*run.FDest, grey);
    run.Engine.FlagBokehTex = false;
}

void RegisterTextureAISteps(TStepRegistry& r)
{
    r.Add("Texture AI", ExeTextureAI);
    r.Add("Bokeh Texture", ExeBokehTex);
}

}  // namespace chain::steps
