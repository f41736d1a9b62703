// Painting, contour, glint and colour-change steps over the second filter
// unit (Kuwahara, contour, glint) and the gradient recolouring of the pixel
// layer. Common shape: FDest := a copy of FSource; read the controls; run
// the filter (which refreshes the controls itself); clean FDest.
//
// Two steps read a control after a refresh, and so take the selected step's
// value whenever the selected step uses that control: "Painting 3" reads its
// brush size after the contour filter refreshed, "Colors Change" its
// gradient after its own RefreshFilter. "Water Paint" smooths FDest in place,
// so pixels already rewritten feed the following ones (unlike "Painting 2").
// "Painting 3" skips its second filter after a stop and returns the contour
// pass as far as it went.
#include <algorithm>
#include <string>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/contour.h"
#include "filters/glint.h"
#include "filters/median_kuwahara.h"
#include "pixel/gradient.h"
#include "pixel/grey_keying.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

// A radius control (2..10) as the filter's byte.
uint8_t Radius(TStepRun& run, const char* name) { return static_cast<uint8_t>(platform::Round32(Value(run, name))); }

}  // namespace

void ExeKuwaharaFilter1(TStepRun& run)
{
    run.CopySourceToDest();
    const uint8_t radius = Radius(run, "Slider81");
    filters::KuwaharaFilter(*run.FSource, *run.FDest, radius);
    pixel::CleanBitmap(*run.FDest);
}

void ExeKuwaharaFilter2(TStepRun& run)
{
    run.CopySourceToDest();
    const uint8_t radius = Radius(run, "Slider82");
    filters::KuwaharaFilter(*run.FDest, *run.FDest, radius);
    pixel::CleanBitmap(*run.FDest);
}

void ExeContourFilter(TStepRun& run)
{
    run.CopySourceToDest();
    const float levels = F(Value(run, "Slider83"));
    const float scale = F(Value(run, "Slider84") / 100.0);
    const float offset = F(Value(run, "Slider85") / 5.0);
    const platform::TAlphaColor colour = run.Controls.Color("cb34");
    filters::ContourFilter(*run.FSource, *run.FDest, levels, scale, offset, colour);
    pixel::CleanBitmap(*run.FDest);
}

void ExeGlintFilter(TStepRun& run)
{
    run.CopySourceToDest();
    const TBitmap& edit = *run.FSourceEdit;
    filters::GlintFilter(*run.FSource, *run.FDest,
                         {
                             .threshold = F(Value(run, "Slider88") / 100.0),
                             .length = platform::Round32(static_cast<double>(std::min(edit.Width(), edit.Height())) *
                                                         Value(run, "Slider90") / 100.0),
                             .blur = F(Value(run, "Slider91") / 10.0),
                             .amount = F(Value(run, "Slider89") / 100.0),
                             .begin = run.Controls.Color("cb36b"),
                             .middle1 = run.Controls.Color("cb36m1"),
                             .middle2 = run.Controls.Color("cb36m2"),
                             .end = run.Controls.Color("cb36e"),
                         });
    pixel::CleanBitmap(*run.FDest);
}

void ExePainting3(TStepRun& run)
{
    run.CopySourceToDest();
    const float levels = F(30.0 - Value(run, "Slider125"));
    filters::ContourFilter(*run.FSource, *run.FDest, levels, 1.0f, 0.0f, run.Controls.Color("cb40"));
    if (!run.Stopped()) {
        // Read now: the contour filter has refreshed the controls.
        const uint8_t radius = Radius(run, "Slider124");
        TBitmap scratch(*run.FDest);
        filters::KuwaharaFilter(scratch, *run.FDest, radius);
    }
    pixel::CleanBitmap(*run.FDest);
}

void ExeColorsChange(TStepRun& run)
{
    run.CopySourceToDest();
    run.RefreshFilter();
    pixel::GrayScale(*run.FDest);
    // Read now: the refresh may have rewritten it.
    const std::string text = run.Controls.GradientText("GradientEditor4");
    if (!text.empty()) {
        // The editor's gradient, read without leaving it as the library's
        // working gradient.
        platform::TGradientEdit editor;
        const platform::TGradient working = pixel::Gradient;
        pixel::StringToGradient(text, &editor);
        pixel::Gradient = working;
        pixel::GoReColor(*run.FDest, editor);
    }
    pixel::CleanBitmap(*run.FDest);
}

void RegisterPaintingSteps(TStepRegistry& r)
{
    r.Add("Painting 2", ExeKuwaharaFilter1);
    r.Add("Water Paint", ExeKuwaharaFilter2);
    r.Add("Trace Contour", ExeContourFilter);
    r.Add("Glint", ExeGlintFilter);
    r.Add("Painting 3", ExePainting3);
    r.Add("Colors Change", ExeColorsChange);
}

}  // namespace chain::steps
