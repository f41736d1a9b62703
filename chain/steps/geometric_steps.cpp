// Geometric transform steps over the inverse-mapping transforms and the edge
// filter of the library: kaleidoscope, marble, polar, ripple, rotate, shear
// and glowing edges. Each copies its input into FDest, reads its controls,
// runs the transform from FSource (or FSource2, the executor's second copy
// of the input) into FDest (the transform refreshes the controls itself) and
// repairs FDest with CleanBitmap.
//
// Edge actions: "Clamped to the edges." checked selects 1 (the source tiles);
// unchecked it selects 0, opaque black ("Kaleido scope", "Polar"), or 2, the
// edge pixels repeat ("Marble", "Ripple"). "Rotate" and "Shear" always use 1.
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/geometric_transforms.h"
#include "filters/neighbourhood.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

uint8_t EdgeAction(TStepRun& run, const char* box, uint8_t unchecked)
{
    return run.Controls.Checked(box) ? filters::transforms::MCLAMP : unchecked;
}

}  // namespace

void ExeKaleidoscope(TStepRun& run)
{
    run.CopySourceToDest();
    // The angles go to the filter as the page shows them.
    const filters::TKaleidoscopeParams params{
        .edgeAction = EdgeAction(run, "CheckBox8", filters::transforms::ZERO),
        .angle = F(Value(run, "Slider45")),
        .angle2 = F(Value(run, "Slider46")),
        .centreX = F(Value(run, "Slider43") / 100.0),
        .centreY = F(Value(run, "Slider44") / 100.0),
        .sides = RoundI(Value(run, "Slider48")),
        .radius = F(Value(run, "Slider47")),
    };
    filters::KaleidoscopeFilter(run.Source2(), *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeMarble(TStepRun& run)
{
    run.CopySourceToDest();
    const float scale = run.SetValue(F(Value(run, "Slider49")));
    const filters::TMarbleParams params{
        .edgeAction = EdgeAction(run, "CheckBox9", filters::transforms::WRAP),
        .xScale = scale,
        .yScale = scale,
        .amount = 0.0f,
        .turbulence = F(Value(run, "Slider50")),
    };
    filters::MarbleFilter(run.Source2(), *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExePolar(TStepRun& run)
{
    run.CopySourceToDest();
    const filters::TPolarParams params{
        .edgeAction = EdgeAction(run, "CheckBox10", filters::transforms::ZERO),
        .mode = static_cast<uint8_t>(RoundI(Value(run, "Slider51") - 1.0)),
    };
    filters::PolarFilter(*run.FSource, *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeRipple(TStepRun& run)
{
    run.CopySourceToDest();
    const filters::TRippleParams params{
        .edgeAction = EdgeAction(run, "CheckBox11", filters::transforms::WRAP),
        .xAmplitude = run.SetValue(F(Value(run, "Slider52"))),
        .yAmplitude = run.SetValue(F(Value(run, "Slider54"))),
        .xWavelength = run.SetValue(F(Value(run, "Slider53"))),
        .yWavelength = run.SetValue(F(Value(run, "Slider55"))),
        .waveType = static_cast<uint8_t>(RoundI(Value(run, "Slider56") - 1.0)),
    };
    filters::RippleFilter(run.Source2(), *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeRotate(TStepRun& run)
{
    run.CopySourceToDest();
    const filters::TRotateParams params{.edgeAction = filters::transforms::MCLAMP,
                                        .angle = F(Value(run, "Slider57") * kDegToRad)};
    filters::RotateFilter(*run.FSource, *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeShear(TStepRun& run)
{
    run.CopySourceToDest();
    const filters::TShearParams params{
        .edgeAction = filters::transforms::MCLAMP,
        .xAngle = F(Value(run, "Slider58") * kDegToRad),
        .yAngle = F(Value(run, "Slider59") * kDegToRad),
        .xOffset = F(run.FDest->Width() * Value(run, "Slider60") / 100.0),
        .yOffset = F(run.FDest->Height() * Value(run, "Slider61") / 100.0),
    };
    filters::ShearFilter(*run.FSource, *run.FDest, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeEdge(TStepRun& run)
{
    run.CopySourceToDest();
    const float brightness = F(run.SetValue10e(F(Value(run, "Slider62"))) / 100.0);
    filters::EdgeFilter(*run.FSource, *run.FDest, brightness);
    pixel::CleanBitmap(*run.FDest);
}

void RegisterGeometricSteps(TStepRegistry& r)
{
    r.Add("Kaleido scope", ExeKaleidoscope);
    r.Add("Marble", ExeMarble);
    r.Add("Polar", ExePolar);
    r.Add("Ripple", ExeRipple);
    r.Add("Rotate", ExeRotate);
    r.Add("Shear", ExeShear);
    r.Add("Glowing Edges", ExeEdge);
}

}  // namespace chain::steps
