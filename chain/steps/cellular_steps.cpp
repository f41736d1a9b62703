// Cellular steps: "Crystallize" (mode 1) and "Pointillize" (mode 2) recolour
// the picture cell by cell, "Cellular" and "Cellular 2" (mode 0) replace it by
// a cellular texture coloured with the page's four colours or with its
// gradient. All four drive the one CellularFilter from FSource into a copy
// in FDest and clean FDest afterwards; the filter refreshes the controls
// itself, so every value is read before the call. The cell sizes of
// "Crystallize" and "Pointillize" follow the picture (SetValue); the size of
// "Cellular" does not. The feature points come from the filter's seeded
// tables, so a step line replays identically.
#include <string>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/cellular.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

using filters::cellular::TCellularParams;

void RunCellular(TStepRun& run, const TCellularParams& params, const filters::TCellularRamp& ramp = {})
{
    EnsureNoiseTables();
    run.CopySourceToDest();
    filters::CellularFilter(*run.FSource, *run.FDest, params, ramp);
    pixel::CleanBitmap(*run.FDest);
}

// "Cellular" and "Cellular 2": one page; the second colours through the
// page's gradient and always measures Euclidean distances.
void RunCellularTexture(TStepRun& run, bool withGradient)
{
    const TCellularParams params{
        .mode = 0,
        .scale = F(Value(run, "Slider93")),
        .stretch = F(Value(run, "Slider98") / 100.0 - 0.99),
        .angle = F(Value(run, "Slider94") * kDegToRad),
        .amount = F(1.1 - Value(run, "Slider99") / 100.0),
        .turbulence = F((Value(run, "Slider96") + 5.0) / 2.0),
        .distancePower = withGradient ? 2.0f : F(Value(run, "Slider127") / 10.0),
        .useColour = !run.Controls.Checked("CheckBox16"),
        .randomness = F(Value(run, "Slider95") / 100.0),
        .gridType = platform::Round32(Value(run, "Slider97") - 1.0),
    };
    const filters::TCellularRamp ramp{
        .colours = {run.Controls.Color("cb37b"), run.Controls.Color("cb37m1"), run.Controls.Color("cb37m2"),
                    run.Controls.Color("cb37e")},
        .transparent = run.Controls.Checked("CheckBox17"),
        .gradientText = withGradient ? run.Controls.GradientText("GradientEditor1") : std::string(),
    };
    RunCellular(run, params, ramp);
}

}  // namespace

void ExeCrystallize(TStepRun& run)
{
    RunCellular(run, {
                         .mode = 1,
                         .scale = run.SetValue(F(Value(run, "Slider66"))),
                         .angle = F(Value(run, "Slider67") * kDegToRad),
                         .distancePower = 2.0f,
                         .randomness = F(Value(run, "Slider68") / 100.0),
                         .gridType = platform::Round32(Value(run, "Slider70") - 1.0),
                         .edgeThickness = F(Value(run, "Slider69") / 100.0),
                         .fadeEdges = run.Controls.Checked("CheckBox3"),
                         .edgeColour = run.Controls.Color("cb5"),
                     });
}

void ExePointillize(TStepRun& run)
{
    RunCellular(run, {
                         .mode = 2,
                         .scale = run.SetValue(F(Value(run, "Slider71"))),
                         .distancePower = F(Value(run, "Slider126") / 10.0),
                         .randomness = F(Value(run, "Slider72") / 100.0),
                         .gridType = platform::Round32(Value(run, "Slider75") - 1.0),
                         .edgeThickness = F(Value(run, "Slider73") / 100.0),
                         .fadeEdges = run.Controls.Checked("CheckBox4"),
                         .edgeColour = run.Controls.Color("cb6"),
                         .fuzziness = F(Value(run, "Slider74") / 100.0),
                     });
}

void ExeCellular(TStepRun& run) { RunCellularTexture(run, false); }

void ExeCellular2(TStepRun& run) { RunCellularTexture(run, true); }

void RegisterCellularSteps(TStepRegistry& r)
{
    r.Add("Crystallize", ExeCrystallize);
    r.Add("Pointillize", ExePointillize);
    r.Add("Cellular", ExeCellular);
    r.Add("Cellular 2", ExeCellular2);
}

}  // namespace chain::steps
