// Steps over the framework's GPU filters: each reads its controls, refreshes
// the editor, copies its input into FDest and hands FDest to one wrapper,
// which makes FDest designate the filter's result. "Radial Blur", "Banded
// Swirl" and "Ripple 2" copy first, because their centre comes from FDest's
// size. "Crumple" and "Wiggle" mix towards a target picture chosen by their
// list (ChooseSource), brought to the step's size, with a seed drawn from Rnd
// after the step's variant seeded it, so a replayed line repeats.
//
// The wrappers take a private copy of their input and never change it, so
// FDest is first made to designate the input itself rather than a copy of
// it: a stop before the filter leaves FDest with the input's pixels, as the
// copy would, without the copy.
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/gpu_wrappers.h"
#include "pixel/alpha.h"
#include "pixel/random.h"

namespace chain::steps {

namespace {

// FDest := the input (see above).
void InputAsDest(TStepRun& run) { run.FDest = run.FSource; }

// The common sequence after the parameters were read: refresh, FDest := the
// input, yield; false when a stop was requested.
bool Prepare(TStepRun& run)
{
    run.RefreshFilter();
    InputAsDest(run);
    return !run.YieldStopped();
}

// For the steps that copy before reading: refresh and yield.
bool RefreshAndYield(TStepRun& run)
{
    run.RefreshFilter();
    return !run.YieldStopped();
}


// Crumple and Wiggle.
template <typename TTransition>
void Transition(TStepRun& run, const char* progressName, const char* listName, TTransition transition)
{
    const float progress = F(Value(run, progressName));
    TBitmapPtr target = ChooseSource(run, listName);
    run.RefreshFilter();
    InputAsDest(run);
    if (run.YieldStopped()) return;
    FitToSize(*target, run.FDest->Width(), run.FDest->Height());
    const float seed = F(pixel::Rnd::Random());
    transition(run.FDest, target, progress, seed);
    run.YieldStopped();
}

}  // namespace

void ExeGaussianBlur(TStepRun& run)
{
    const float radius = F(10.0 * Value(run, "Slider6") / 100.0);
    const bool blurAlpha = run.Controls.Checked("CheckBox47");
    if (!Prepare(run)) return;
    pixel::GaussianBlur(run.FDest, radius, blurAlpha);
    run.YieldStopped();
}

void ExeGaussianBlurMax(TStepRun& run)
{
    const float amount = F(Value(run, "Slider6"));
    const bool blurAlpha = run.Controls.Checked("CheckBox47");
    if (!Prepare(run)) return;
    filters::GaussianBlurMax(run.FDest, amount, blurAlpha);
    run.YieldStopped();
}

void ExeEmboss(TStepRun& run)
{
    const float amount = F(Value(run, "TrackBar40") / 10.0);
    const float width = F(Value(run, "TrackBar41") / 10.0);
    if (!Prepare(run)) return;
    filters::Emboss(run.FDest, amount, width);
    run.YieldStopped();
}

void ExeBoxBlur(TStepRun& run)
{
    const float amount = F(10.0 * Value(run, "Slider209") / 100.0);
    if (!Prepare(run)) return;
    filters::BoxBlur(run.FDest, amount);
    run.YieldStopped();
}

void ExeRadialBlur(TStepRun& run)
{
    InputAsDest(run);
    const float amount = F(10.0 * Value(run, "TrackBar1") / 100.0);
    const float x = F(run.FDest->Width() * Value(run, "TrackBar2") / 100.0);
    const float y = F(run.FDest->Height() * Value(run, "TrackBar3") / 100.0);
    if (!RefreshAndYield(run)) return;
    filters::RadialBlur(run.FDest, amount, x, y);
    run.YieldStopped();
}

void ExePaperSketch(TStepRun& run)
{
    const float size = F(10.0 * Value(run, "TrackBar4") / 100.0);
    if (!Prepare(run)) return;
    filters::PaperSketch(run.FDest, size);
    run.YieldStopped();
}

void ExePencilStroke(TStepRun& run)
{
    const float size = F(10.0 * Value(run, "TrackBar5") / 100.0);
    if (!Prepare(run)) return;
    filters::PencilStroke(run.FDest, size);
    run.YieldStopped();
}

void ExeToon(TStepRun& run)
{
    const float levels = F(Value(run, "TrackBar6"));
    if (!Prepare(run)) return;
    filters::Toon(run.FDest, levels);
    run.YieldStopped();
}

void ExeBandedSwirl(TStepRun& run)
{
    InputAsDest(run);
    const float bands = F(Value(run, "TrackBar7"));
    const float strength = F(Value(run, "TrackBar8"));
    const float aspect = F(Value(run, "TrackBar9"));
    const float x = F(run.FDest->Width() * Value(run, "TrackBar11") / 100.0);
    const float y = F(run.FDest->Height() * Value(run, "TrackBar10") / 100.0);
    if (!RefreshAndYield(run)) return;
    filters::BandedSwirl(run.FDest, bands, strength, aspect, x, y);
    run.YieldStopped();
}

void ExeBands(TStepRun& run)
{
    const float density = F(Value(run, "TrackBar12"));
    const float intensity = F(Value(run, "TrackBar13"));
    if (!Prepare(run)) return;
    filters::Bands(run.FDest, density, intensity);
    run.YieldStopped();
}

void ExeRipple2(TStepRun& run)
{
    InputAsDest(run);
    const float amplitude = F(Value(run, "TrackBar16") / 100.0);
    const float frequency = F(Value(run, "TrackBar17"));
    const float phase = F(Value(run, "TrackBar18"));
    const float aspect = F(Value(run, "TrackBar19") / 100.0);
    const float x = F(run.FDest->Width() * Value(run, "TrackBar14") / 100.0);
    const float y = F(run.FDest->Height() * Value(run, "TrackBar15") / 100.0);
    if (!RefreshAndYield(run)) return;
    filters::Ripple2(run.FDest, amplitude, frequency, phase, aspect, x, y);
    run.YieldStopped();
}

void ExeWave(TStepRun& run)
{
    const float size = F(Value(run, "TrackBar20"));
    if (!Prepare(run)) return;
    filters::Wave(run.FDest, size);
    run.YieldStopped();
}

void ExeCrumple(TStepRun& run) { Transition(run, "TrackBar21", "cbc", filters::Crumple); }

void ExeWiggle(TStepRun& run) { Transition(run, "TrackBar22", "cbw", filters::Wiggle); }

void RegisterGpuFilterSteps(TStepRegistry& r)
{
    r.Add("Gaussian Blur", ExeGaussianBlur);
    r.Add("Gaussian Blur 2", ExeGaussianBlurMax);
    r.Add("Emboss", ExeEmboss);
    r.Add("Box Blur", ExeBoxBlur);
    r.Add("Radial Blur", ExeRadialBlur);
    r.Add("Paper Sketch", ExePaperSketch);
    r.Add("Pencil Stroke", ExePencilStroke);
    r.Add("Toon", ExeToon);
    r.Add("Banded Swirl", ExeBandedSwirl);
    r.Add("Bands", ExeBands);
    r.Add("Ripple 2", ExeRipple2);
    r.Add("Wave", ExeWave);
    r.Add("Crumple", ExeCrumple);
    r.Add("Wiggle", ExeWiggle);
}

}  // namespace chain::steps
