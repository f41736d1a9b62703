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
#include <vector>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/cellular.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

float F(double v) { return static_cast<float>(v); }
double Value(TStepRun& run, const char* name) { return run.Controls.Value(name); }

// The arguments the four steps set; the others are the same in every call.
struct TCellularArgs {
    uint8_t Mode = 0;
    float Scale = 1, Stretch = 1, Angle = 0, Amount = 1, Turbulence = 1, DistancePower = 2;
    bool UseColour = false;
    float Randomness = 0;
    int32_t GridType = 0;
    float EdgeThickness = 0;
    bool FadeEdges = false;
    platform::TAlphaColor EdgeColour = 0;
    float Fuzziness = 0;
    platform::TAlphaColor Colours[4] = {0, 0, 0, 0};
    bool Transparent = false;
    std::string GradientText;
};

void RunCellular(TStepRun& run, const TCellularArgs& a)
{
    EnsureNoiseTables();
    run.CopySourceToDest();
    // The constant coefficients, copied for each call.
    const std::vector<float> coefficients = {1.0f, 0.0f, 0.0f, 0.0f};
    filters::CellularFilter(*run.FSource, *run.FDest, a.Mode, a.Scale, a.Stretch, a.Angle, a.Amount, a.Turbulence,
                            0.5f, 0.5f, a.DistancePower, a.UseColour, coefficients, 0.0f, 0.0f, a.Randomness,
                            a.GridType, a.EdgeThickness, a.FadeEdges, a.EdgeColour, a.Fuzziness, a.Colours[0],
                            a.Colours[1], a.Colours[2], a.Colours[3], a.Transparent, a.GradientText);
    pixel::CleanBitmap(*run.FDest);
}

// "Cellular" and "Cellular 2": one page; the second colours through the
// page's gradient and always measures Euclidean distances.
TCellularArgs CellularArgs(TStepRun& run, bool withGradient)
{
    TCellularArgs a;
    a.Mode = 0;
    a.Scale = F(Value(run, "Slider93"));
    a.Stretch = F(Value(run, "Slider98") / 100.0 - 0.99);
    a.Angle = F(Value(run, "Slider94") * kDegToRad);
    a.Amount = F(1.1 - Value(run, "Slider99") / 100.0);
    a.Turbulence = F((Value(run, "Slider96") + 5.0) / 2.0);
    a.DistancePower = withGradient ? 2.0f : F(Value(run, "Slider127") / 10.0);
    a.UseColour = !run.Controls.Checked("CheckBox16");
    a.Randomness = F(Value(run, "Slider95") / 100.0);
    a.GridType = platform::Round32(Value(run, "Slider97") - 1.0);
    a.Colours[0] = run.Controls.Color("cb37b");
    a.Colours[1] = run.Controls.Color("cb37m1");
    a.Colours[2] = run.Controls.Color("cb37m2");
    a.Colours[3] = run.Controls.Color("cb37e");
    a.Transparent = run.Controls.Checked("CheckBox17");
    if (withGradient) a.GradientText = run.Controls.GradientText("GradientEditor1");
    return a;
}

}  // namespace

void ExeCrystallize(TStepRun& run)
{
    TCellularArgs a;
    a.Mode = 1;
    a.Scale = run.SetValue(F(Value(run, "Slider66")));
    a.Angle = F(Value(run, "Slider67") * kDegToRad);
    a.DistancePower = 2.0f;
    a.Randomness = F(Value(run, "Slider68") / 100.0);
    a.GridType = platform::Round32(Value(run, "Slider70") - 1.0);
    a.EdgeThickness = F(Value(run, "Slider69") / 100.0);
    a.FadeEdges = run.Controls.Checked("CheckBox3");
    a.EdgeColour = run.Controls.Color("cb5");
    RunCellular(run, a);
}

void ExePointillize(TStepRun& run)
{
    TCellularArgs a;
    a.Mode = 2;
    a.Scale = run.SetValue(F(Value(run, "Slider71")));
    a.DistancePower = F(Value(run, "Slider126") / 10.0);
    a.Randomness = F(Value(run, "Slider72") / 100.0);
    a.GridType = platform::Round32(Value(run, "Slider75") - 1.0);
    a.EdgeThickness = F(Value(run, "Slider73") / 100.0);
    a.FadeEdges = run.Controls.Checked("CheckBox4");
    a.EdgeColour = run.Controls.Color("cb6");
    a.Fuzziness = F(Value(run, "Slider74") / 100.0);
    RunCellular(run, a);
}

void ExeCellular(TStepRun& run) { RunCellular(run, CellularArgs(run, false)); }

void ExeCellular2(TStepRun& run) { RunCellular(run, CellularArgs(run, true)); }

void RegisterCellularSteps(TStepRegistry& r)
{
    r.Add("Crystallize", ExeCrystallize);
    r.Add("Pointillize", ExePointillize);
    r.Add("Cellular", ExeCellular);
    r.Add("Cellular 2", ExeCellular2);
}

}  // namespace chain::steps
