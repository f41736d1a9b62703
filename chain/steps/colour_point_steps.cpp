// Colour, point and neighbourhood steps: grain, gain and bias, channel
// mixing, posterize, threshold, stamp, maximum, minimum, despeckle and oil
// paint. Each copies its input into FDest, reads its controls and runs one
// filter of the library on FDest (the filters refresh the controls and yield
// themselves), then repairs FDest with CleanBitmap. Only "Grain" reads its
// controls and refreshes before the copy.
//
// "Maximum", "Minimum" and "Despeckle" repeat their filter (Amount + 1
// passes) on the previous pass's result through one scratch bitmap; a stop
// request ends them between passes, with the passes done so far in FDest.
// The Gaussian grain of "Grain" draws from the run-time library's generator
// and so does not replay; the uniform grain draws from Rnd and does.
#include <algorithm>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/neighbourhood.h"
#include "filters/point_filters.h"
#include "filters/stamp_texture.h"
#include "pixel/convolution.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

uint8_t RoundByte(double v) { return static_cast<uint8_t>(std::clamp<int64_t>(platform::Round(v), 0, 255)); }

// FDest := copy of FSource, then the filter, then the repair.
template <typename TFilter>
void InPlace(TStepRun& run, TFilter filter)
{
    run.CopySourceToDest();
    filter(*run.FDest);
    pixel::CleanBitmap(*run.FDest);
}

// Amount + 1 passes of a source-to-destination filter over FDest.
void Repeated(TStepRun& run, const char* amountName, void (*filter)(const TBitmap&, TBitmap&))
{
    run.CopySourceToDest();
    const int32_t passes = RoundI(Value(run, amountName)) + 1;
    TBitmap scratch;
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (pass > 0 && run.Stopped()) break;
        scratch = *run.FDest;
        filter(scratch, *run.FDest);
    }
    pixel::CleanBitmap(*run.FDest);
}

}  // namespace

void ExeNoise(TStepRun& run)
{
    const int32_t distribution = run.Controls.Checked("RadioButton10") ? filters::UNIFORM : filters::GAUSSIAN;
    const int32_t amount = RoundI(Value(run, "Slider10")) * 5;
    const bool mono = run.Controls.Checked("CheckBox1");
    run.RefreshFilter();
    InPlace(run, [&](TBitmap& b) { filters::NoiseFilter(b, amount, distribution, mono, 10.0f); });
}

void ExeGain(TStepRun& run)
{
    run.CopySourceToDest();
    const float gain = F(std::clamp(Value(run, "Slider11") / 100.0, 0.1, 0.9));
    const float bias = F(std::clamp(Value(run, "Slider18") / 100.0, 0.1, 0.9));
    filters::GainFilter(*run.FDest, gain, bias);
    pixel::CleanBitmap(*run.FDest);
    pixel::SoftenVeryLess(*run.FDest);
}

void ExeChannelMix(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t blueGreen = RoundI(Value(run, "Slider12"));
    const int32_t redBlue = RoundI(Value(run, "Slider14"));
    const int32_t greenRed = RoundI(Value(run, "Slider16"));
    const int32_t intoRed = RoundI(Value(run, "Slider13"));
    const int32_t intoGreen = RoundI(Value(run, "Slider15"));
    const int32_t intoBlue = RoundI(Value(run, "Slider17"));
    filters::ChannelMixFilter(*run.FDest, blueGreen, redBlue, greenRed, intoRed, intoGreen, intoBlue);
    pixel::CleanBitmap(*run.FDest);
}

void ExePosterize(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t levels = RoundI(Value(run, "Slider19"));
    filters::PosterizeFilter(*run.FDest, levels);
    pixel::CleanBitmap(*run.FDest);
}

void ExeThreshold(TStepRun& run)
{
    run.CopySourceToDest();
    const uint8_t lower = RoundByte(Value(run, "Slider20"));
    const uint8_t upper = RoundByte(Value(run, "Slider21"));
    const TAlphaColor lowerColour = run.Controls.Color("cb1");
    const TAlphaColor upperColour = run.Controls.Color("cb2");
    filters::ThresholdFilter(*run.FDest, lower, upper, lowerColour, upperColour);
    pixel::CleanBitmap(*run.FDest);
}

void ExeStamp(TStepRun& run)
{
    run.CopySourceToDest();
    const float radius = F(Value(run, "Slider22") / 100.0 * 8.0);
    const float threshold = F(Value(run, "Slider23") / 100.0);
    const float softness = F(Value(run, "Slider24") / 100.0);
    const TAlphaColor lowerColour = run.Controls.Color("cb3");
    const TAlphaColor upperColour = run.Controls.Color("cb4");
    filters::StampFilter(run.FDest, radius, threshold, softness, lowerColour, upperColour);
    pixel::CleanBitmap(*run.FDest);
}

void ExeMaximum(TStepRun& run) { Repeated(run, "Slider25", filters::MaximumFilter); }

void ExeMinimum(TStepRun& run) { Repeated(run, "Slider26", filters::MinimumFilter); }

void ExeDespeckle(TStepRun& run) { Repeated(run, "Slider27", filters::DespeckleFilter); }

void ExeOil(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t range = RoundI(Value(run, "Slider41"));
    const int32_t levels = RoundI(Value(run, "Slider42") / 100.0 * 255.0);
    filters::OilFilter(*run.FSource, *run.FDest, range, levels);
    pixel::CleanBitmap(*run.FDest);
}

void RegisterColourPointSteps(TStepRegistry& r)
{
    r.Add("Grain", ExeNoise);
    r.Add("Gain", ExeGain);
    r.Add("Channels Mixer", ExeChannelMix);
    r.Add("Posterize", ExePosterize);
    r.Add("Threshold", ExeThreshold);
    r.Add("Stamp", ExeStamp);
    r.Add("Maximum", ExeMaximum);
    r.Add("Minimum", ExeMinimum);
    r.Add("Despeckle", ExeDespeckle);
    r.Add("Oil Paint", ExeOil);
}

}  // namespace chain::steps
