// Steps over the pixel toolbox and the Gaussian blur: the composite sketch
// and paint looks ("Outline", "Drawing", "Painting 1"), mosaic and spray, the
// four fixed convolutions, the flat fill and the seamless tile.
//
// The composites run pass after pass on FDest; after each pass they yield and
// return at once when a stop was requested, so a stopped step hands on the
// passes done so far. "Spray" and "Painting 1" draw from the run-time
// library's generator (platform::rtl), not from Rnd, so two runs of one line
// differ. "Make Seamless" works through the engine's Tmp and leaves it at
// 10 x 10 pixels.
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/rectangles.h"
#include "pixel/services.h"
#include "pixel/texture_mapping.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

// After a pass of a composite: yield; true when a stop was requested.
bool PassDone(TStepRun& run) { return run.YieldStopped(); }

// The five passes of the outline: blur (radius), Laplacian edges, grey,
// negative, sharpen; each followed by a yield and a stop test, each but the
// last preceded by a reset of the progress counter. False when stopped.
bool OutlinePasses(TStepRun& run, float radius, bool resetBeforeSharpen)
{
    pixel::TimerCount = 0;
    pixel::GaussianBlur(run.FDest, radius, true);
    if (PassDone(run)) return false;
    pixel::TimerCount = 0;
    pixel::FindEdgesLaplace(*run.FDest);
    if (PassDone(run)) return false;
    pixel::TimerCount = 0;
    pixel::GrayScale(*run.FDest);
    if (PassDone(run)) return false;
    pixel::TimerCount = 0;
    pixel::Negative(run.FDest);
    if (PassDone(run)) return false;
    if (resetBeforeSharpen) pixel::TimerCount = 0;
    pixel::Sharpen(*run.FDest);
    return !PassDone(run);
}

}  // namespace

void ExeOutline(TStepRun& run)
{
    const double x = Value(run, "Slider1") / 100.0;
    run.RefreshFilter();
    run.CopySourceToDest();
    OutlinePasses(run, F(3.0 * x), false);
}

void ExeDrawing(TStepRun& run)
{
    const double a = Value(run, "Slider2") / 100.0;  // smoothness
    const double b = Value(run, "Slider3") / 100.0;  // soften pen
    run.RefreshFilter();
    run.CopySourceToDest();
    if (!OutlinePasses(run, F(3.0 * a), true)) return;
    // White and near-white become transparent: the pen lines stay.
    pixel::CromaKey(*run.FDest, 0xFFFFFFFFu, F(b * 0.8));
    pixel::TimerCount = 0;
    pixel::GaussianBlur(run.FDest, 0.5f, true);
    if (run.YieldStopped()) return;
    // The lines' shape, in black, over the picture.
    const TBitmapPtr lines = run.FDest;
    run.FDest = std::make_shared<TBitmap>(*run.FSource);
    pixel::TimerCount = 0;
    pixel::NormalBlend(*run.FDest, *lines, true);
    run.YieldStopped();
}

void ExePainting(TStepRun& run)
{
    const double a = Value(run, "Slider4") / 100.0;  // spray radius
    const double b = Value(run, "Slider5") / 100.0;  // smoothness
    run.RefreshFilter();
    run.CopySourceToDest();
    if (run.YieldStopped()) return;
    pixel::Spray(RoundI(20.0 * a), *run.FDest);
    if (run.YieldStopped()) return;
    pixel::GaussianBlur(run.FDest, F(3.0 * b), true);
    if (run.YieldStopped()) return;
    pixel::Sharpen(*run.FDest);
    if (!run.YieldStopped()) run.YieldStopped();
}

void ExeMosaic(TStepRun& run)
{
    const int32_t cell = RoundI(run.SetValue(F(Value(run, "Slider7"))));
    run.RefreshFilter();
    run.CopySourceToDest();
    pixel::Mosaic(*run.FDest, cell);
}

void ExeMosaic2(TStepRun& run)
{
    const int32_t cell = RoundI(run.SetValue(F(Value(run, "Slider207")))) * RoundI(Value(run, "Slider208") / 100.0);
    run.RefreshFilter();
    run.CopySourceToDest();
    pixel::Mosaic(*run.FDest, cell);
}

void ExeSpray(TStepRun& run)
{
    const int32_t radius = RoundI(run.SetValue(F(Value(run, "Slider8"))));
    run.RefreshFilter();
    run.CopySourceToDest();
    pixel::Spray(radius, *run.FDest);
}

void ExeColorEmboss(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::ColorEmboss(*run.FDest);
}

void ExeEdgeEmboss(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::EdgeEmbossMore(*run.FDest);
}

void ExeHighPass(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::HiPass(*run.FDest);
}

void ExeHighPass2(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::HighPass2(*run.FDest);
    pixel::GrayScale(*run.FDest);
}

void ExeFillColor(TStepRun& run)
{
    const TAlphaColor colour = run.Controls.Color("cb66");
    const bool transparent = run.Controls.Checked("CheckBox13");
    run.CopySourceToDest();
    run.YieldStopped();
    run.RefreshFilter();
    run.FDest->Clear(transparent ? 0u : colour);
}

void ExeMakeSeamless(TStepRun& run)
{
    const int32_t horizontal = RoundI(Value(run, "TrackBar29"));
    const int32_t vertical = RoundI(Value(run, "TrackBar30"));
    run.CopySourceToDest();
    if (run.Tmp && run.Tmp.use_count() == 1) {
        *run.Tmp = *run.FDest;
    } else {
        run.Tmp = std::make_shared<TBitmap>(*run.FDest);
    }
    pixel::MakeSeamless(*run.Tmp, *run.FDest, horizontal, vertical);
    run.Tmp->SetSize(10, 10);
}

void RegisterToolboxSteps(TStepRegistry& r)
{
    r.Add("Outline", ExeOutline);
    r.Add("Drawing", ExeDrawing);
    r.Add("Painting 1", ExePainting);
    r.Add("Mosaic", ExeMosaic);
    r.Add("Mosaic 2", ExeMosaic2);
    r.Add("Spray", ExeSpray);
    r.Add("Color Emboss 2", ExeColorEmboss);
    r.Add("Edge Emboss 2", ExeEdgeEmboss);
    r.Add("High Pass", ExeHighPass);
    r.Add("High Pass 2", ExeHighPass2);
    r.Add("Fill Color", ExeFillColor);
    r.Add("Make Seamless", ExeMakeSeamless);
}

}  // namespace chain::steps
