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
    const double angle = c.Angle ? Value(run, c.Angle) * kDegToRad : 0.0;
    const double density = Value(run, c.Density) / 100.0;
    const int32_t distance = RoundI(run.SetValue(F(Value(run, c.Length))));
    const double mix = Value(run, c.Mix) / 100.0;
    filters::SmearFilter(*run.FSource, *run.FDest, angle, density, 0.0, distance, 0, c.Shape, mix, 0, false);
    pixel::CleanBitmap(*run.FDest);
}

}  // namespace

void ExeSmearHatching(TStepRun& run)
{
    Smear(run, {"Slider28", "Slider29", "Slider30", "Slider31", filters::LINES});
}

void ExeSmearCrosshatch(TStepRun& run) { Smear(run, {"Slider32", "Slider33", "Slider34", nullptr, filters::CROSSES}); }

void ExeSmearSquared(TStepRun& run) { Smear(run, {"Slider35", "Slider36", "Slider37", nullptr, filters::SQUARES}); }

void ExeSmearCircle(TStepRun& run) { Smear(run, {"Slider38", "Slider39", "Slider40", nullptr, filters::CIRCLES}); }

void ExeBokeh(TStepRun& run)
{
    run.RefreshFilter();
    run.CopySourceToDest();
    const double density = Value(run, "TrackBar23") / 100.0;
    const double sides = Value(run, "TrackBar38");
    const double rotation = Value(run, "TrackBar39");
    const int32_t minRadius = run.SetValue100(F(Value(run, "TrackBar24")));
    const int32_t maxRadius = run.SetValue100(F(Value(run, "TrackBar26")));
    const int32_t minMix = RoundI(Value(run, "TrackBar25"));
    const int32_t maxMix = RoundI(Value(run, "TrackBar27"));
    const bool transparent = run.Controls.Checked("CheckBox7");
    const float blur = F(Value(run, "TrackBar28") / 10.0);
    filters::BokehFilter(*run.FSource, *run.FDest, density, sides, rotation, minRadius, maxRadius, filters::CIRCLES,
                         minMix, maxMix, transparent);
    pixel::CleanBitmap(*run.FDest);
    filters::GaussianBlurMax(run.FDest, blur, true);
}

void ExeBokeh2(TStepRun& run)
{
    run.Engine.FlagBokeh = true;
    run.RefreshFilter();
    const bool blurAlpha = run.Controls.Checked("CheckBox48");
    run.CopySourceToDest();
    const double density = Value(run, "TrackBar56") / 100.0;
    const double sides = Value(run, "TrackBar62");
    const double rotation = Value(run, "TrackBar63");
    const int32_t minRadius = run.SetValue100(F(Value(run, "TrackBar57")));
    const int32_t maxRadius = run.SetValue100(F(Value(run, "TrackBar59")));
    const int32_t minMix = RoundI(Value(run, "TrackBar58"));
    const int32_t maxMix = RoundI(Value(run, "TrackBar60"));
    const bool transparent = run.Controls.Checked("CheckBox44");
    const TAlphaColor brush = run.Controls.Color("cb97bc");
    const TAlphaColor fill = run.Controls.Color("cb97fc");
    const TAlphaColor background = run.Controls.Color("cb97");
    const double strokeSize = Value(run, "TrackBar66");
    const double hueAlteration = Value(run, "TrackBar65");
    const double blendLevel = Value(run, "TrackBar64") - 100.0;
    const double brushOpacity = Value(run, "TrackBar67");
    const bool clearAlpha = run.Controls.Checked("CheckBox45");
    const bool aroundCentre = run.Controls.Checked("CheckBox46");
    const float blur = F(Value(run, "TrackBar61") / 10.0);
    filters::Bokeh2Filter(*run.FSource, *run.FDest, density, sides, rotation, minRadius, maxRadius, filters::CIRCLES,
                          minMix, maxMix, transparent, brush, fill, background, strokeSize, hueAlteration, blendLevel,
                          brushOpacity, clearAlpha, aroundCentre);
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
