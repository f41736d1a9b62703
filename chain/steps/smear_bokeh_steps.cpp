// Smear and bokeh steps: four smear styles (lines, crosses, squares,
// circles) and two bokeh styles. Their marks are placed by Rnd, which the
// executor seeded from the step's variant, so a line replays identically.
//
// The smears copy their input, read the controls and smear from FSource into
// FDest (the filter refreshes), then repair FDest. The bokeh steps refresh
// and copy first and read their controls afterwards: when the step selected
// in the editor is another step of the same page, they run with its values
// (without a selection, headless, with their own). Both repair and blur what
// was stamped, also after a stop inside the stamping. The radii are
// percentages of half the smaller side of the edited picture in every run
// mode (SetValue100). "Bokeh Effect 2" tells the engine it ran (FlagBokeh).
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/bokeh.h"
#include "filters/gpu_wrappers.h"
#include "filters/smear.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

struct TSmearControls {
    const char* Density;
    const char* Length;
    const char* Mix;
    const char* Angle;  // nullptr: angle 0
    uint8_t Shape;
};

void Smear(TStepRun& run, const TSmearControls& c)
{
    run.CopySourceToDest();
    filters::SmearFilter(*run.FSource, *run.FDest,
                         {
                             .angle = c.Angle ? Value(run, c.Angle) * kDegToRad : 0.0,
                             .density = Value(run, c.Density) / 100.0,
                             .distance = RoundI(run.SetValue(F(Value(run, c.Length)))),
                             .shape = c.Shape,
                             .mix = Value(run, c.Mix) / 100.0,
                         });
    pixel::CleanBitmap(*run.FDest);
}

}  // namespace

void ExeSmearHatching(TStepRun& run) { Smear(run, {"Slider28", "Slider29", "Slider30", "Slider31", filters::LINES}); }

void ExeSmearCrosshatch(TStepRun& run) { Smear(run, {"Slider32", "Slider33", "Slider34", nullptr, filters::CROSSES}); }

void ExeSmearSquared(TStepRun& run) { Smear(run, {"Slider35", "Slider36", "Slider37", nullptr, filters::SQUARES}); }

void ExeSmearCircle(TStepRun& run) { Smear(run, {"Slider38", "Slider39", "Slider40", nullptr, filters::CIRCLES}); }

void ExeBokeh(TStepRun& run)
{
    run.RefreshFilter();
    run.CopySourceToDest();
    const filters::TBokehParams params{
        .density = Value(run, "TrackBar23") / 100.0,
        .sides = Value(run, "TrackBar38"),
        .rotation = Value(run, "TrackBar39"),
        .minRadius = run.SetValue100(F(Value(run, "TrackBar24"))),
        .maxRadius = run.SetValue100(F(Value(run, "TrackBar26"))),
        .shape = filters::CIRCLES,
        .minMix = RoundI(Value(run, "TrackBar25")),
        .maxMix = RoundI(Value(run, "TrackBar27")),
        .transparent = run.Controls.Checked("CheckBox7"),
    };
    const float blur = F(Value(run, "TrackBar28") / 10.0);
    filters::BokehFilter(*run.FSource, *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
    filters::GaussianBlurMax(run.FDest, blur, true);
}

void ExeBokeh2(TStepRun& run)
{
    run.Engine.FlagBokeh = true;
    run.RefreshFilter();
    const bool blurAlpha = run.Controls.Checked("CheckBox48");
    run.CopySourceToDest();
    const filters::TBokeh2Params params{
        .density = Value(run, "TrackBar56") / 100.0,
        .sides = Value(run, "TrackBar62"),
        .rotation = Value(run, "TrackBar63"),
        .minRadius = run.SetValue100(F(Value(run, "TrackBar57"))),
        .maxRadius = run.SetValue100(F(Value(run, "TrackBar59"))),
        .shape = filters::CIRCLES,
        .minMix = RoundI(Value(run, "TrackBar58")),
        .maxMix = RoundI(Value(run, "TrackBar60")),
        .keepPicture = run.Controls.Checked("CheckBox44"),
        .brushColor = run.Controls.Color("cb97bc"),
        .fillColor = run.Controls.Color("cb97fc"),
        .backgroundColor = run.Controls.Color("cb97"),
        .outlineThickness = Value(run, "TrackBar66"),
        .hueAlteration = Value(run, "TrackBar65"),
        .blendLevelLess100 = Value(run, "TrackBar64") - 100.0,
        .brushOpacity = Value(run, "TrackBar67"),
        .clearAlpha = run.Controls.Checked("CheckBox45"),
        .aroundCentre = run.Controls.Checked("CheckBox46"),
    };
    const float blur = F(Value(run, "TrackBar61") / 10.0);
    filters::Bokeh2Filter(*run.FSource, *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
    filters::GaussianBlurMax(run.FDest, blur, blurAlpha);
}

void RegisterSmearBokehSteps(TStepRegistry& r)
{
    r.Add("Hatching", ExeSmearHatching);
    r.Add("Crosshatch", ExeSmearCrosshatch);
    r.Add("Squared", ExeSmearSquared);
    r.Add("Circle", ExeSmearCircle);
    r.Add("Bokeh Effect", ExeBokeh);
    r.Add("Bokeh Effect 2", ExeBokeh2);
}

}  // namespace chain::steps
