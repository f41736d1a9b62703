// Single-call steps: each reads its page's controls, turns them into the
// arguments of one routine of the filter library or of the pixel operations
// and calls it from FSource into FDest, which first becomes a copy of
// FSource. Where a step refreshes the controls it does so after reading them
// ("Levels Adjustment" after its call); "clean" steps repair FDest with
// CleanBitmap afterwards. Real arguments are formed in double precision and
// converted to single at the end.
//
// Three do more than one call: "Draw Edges" lays a blurred negative over the
// input in Color Dodge, "Refraction" prepares its height map from the list
// "cbr" (the step's input when no buffer is chosen, the buffer empty or no
// item chosen; brought to the step's size) and "Median" repeats its pass,
// each pass reading the previous one's result. A stop between the calls of
// these returns what the calls so far made. "Pencil Sketch" scales its
// radius with the size of the edited picture (see kPencilSketchSide). "Oil Painting 2" and "Linear
// Auto Level" return the copy of their input when a stop was requested
// before they start.
#include <algorithm>
#include <string>

#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/auto_levels.h"
#include "filters/equalize.h"
#include "filters/geometric_transforms.h"
#include "filters/mean_shift.h"
#include "filters/median_kuwahara.h"
#include "filters/oil_painting2.h"
#include "filters/perlin_noise.h"
#include "filters/point_filters.h"
#include "filters/quantize.h"
#include "filters/stamp_texture.h"
#include "filters/symmetric_nearest_neighbour.h"
#include "pixel/alpha.h"
#include "pixel/blend_modes.h"
#include "pixel/grey_keying.h"
#include "pixel/levels.h"
#include "pixel/pencil_sketch.h"
#include "pixel/pixel_core.h"
#include "pixel/plasma.h"
#include "pixel/sharpen_blur.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

// "Pencil Sketch" measures its radius on a picture of this larger side; on
// the edited picture of a larger one, the blur radius grows in proportion
// and the grey copy is first smoothed by half the factor, so that a photo of
// 24 megapixels gets the strokes of one of 0.3 and not a stipple of its
// pixel noise. The preview, a crop of the edited picture, scales as the
// whole picture does.
constexpr int kPencilSketchSide = 640;

float PencilSketchScale(const TBitmap& picture)
{
    const int side = std::max(picture.Width(), picture.Height());
    return side > kPencilSketchSide ? static_cast<float>(side) / static_cast<float>(kPencilSketchSide) : 1.0f;
}

int32_t Rounded(TStepRun& run, const char* name) { return platform::Round32(Value(run, name)); }
uint8_t Byte(int32_t v) { return static_cast<uint8_t>(v); }

}  // namespace

void ExePerlinNoise(TStepRun& run)
{
    run.CopySourceToDest();
    const uint8_t grain = Byte(platform::Round32(255.0 * Value(run, "Slider132") / 100.0));
    const uint8_t mode = Byte(Rounded(run, "Slider133"));
    const uint8_t twoLevel = run.Controls.Checked("CheckBox24") ? 1 : 0;
    const uint8_t plain = run.Controls.Checked("CheckBox25") ? 0 : 1;
    filters::PerlinNoise(*run.FDest, grain, mode, twoLevel, plain);
    pixel::CleanBitmap(*run.FDest);
}

void ExeDrawEdges(TStepRun& run)
{
    const double level = Value(run, "Slider135") / 100.0;
    const double r = level > 0.02 ? level : 0.02;
    run.RefreshFilter();
    run.CopySourceToDest();
    pixel::GaussianBlur(run.FDest, F(10.0 * r), true);
    if (run.YieldStopped()) return;
    pixel::Negative(run.FDest);
    if (run.YieldStopped()) return;
    // The blurred negative becomes the temporary; FDest the input again.
    const TBitmapPtr negative = run.FDest;
    run.FDest = std::make_shared<TBitmap>(*run.FSource);
    pixel::ImageBlend(*run.FDest, *negative, false, static_cast<int32_t>(pixel::bbmColorDodge32), 255);
}

void ExeTone(TStepRun& run)
{
    run.CopySourceToDest();
    filters::ToneFilter(*run.FDest, Rounded(run, "Slider137"));
    pixel::CleanBitmap(*run.FDest);
}

void ExeSNN(TStepRun& run)
{
    run.CopySourceToDest();
    filters::SymmetricNearestNeighbour(*run.FSource, *run.FDest, Byte(Rounded(run, "Slider138")));
}

void ExeQuantizeColors(TStepRun& run)
{
    run.CopySourceToDest();
    filters::QuantizeFilter(*run.FSource, *run.FDest, F(Value(run, "Slider139") / 3.0));
}

void ExeEqualizeBrightness(TStepRun& run)
{
    run.CopySourceToDest();
    filters::EqualizeBrightness(*run.FSource, *run.FDest, Value(run, "Slider144") / 100.0,
                                Value(run, "Slider145") / 100.0);
    pixel::CleanBitmap(*run.FDest);
}

void ExeRefraction(TStepRun& run)
{
    run.CopySourceToDest();
    TBitmapPtr map = ChooseSource(run, "cbr", *run.FSource);
    FitToSize(*map, run.FDest->Width(), run.FDest->Height());
    if (run.Controls.Checked("CheckBox28")) pixel::Negative(map);
    const filters::TRefractionParams params{
        .edgeAction = run.Controls.Checked("CheckBox29") ? filters::transforms::MCLAMP : filters::transforms::WRAP,
        .amount = F(Value(run, "Slider146") / 100.0),
    };
    filters::RefractionFilter(*run.FSource, *run.FDest, *map, params);
    pixel::CleanBitmap(*run.FDest);
}

void ExeTextured(TStepRun& run)
{
    EnsureNoiseTables();
    run.CopySourceToDest();
    const float scale = F(Value(run, "Slider147"));
    const float stretch = F(Value(run, "Slider148") / 100.0 - 0.99);
    const float angle = F(Value(run, "Slider149") * kDegToRad);
    const float amount = F(Value(run, "Slider150") / 100.0);
    const float turbulence = F(Value(run, "Slider151"));
    filters::TextureFilter(*run.FDest, scale, stretch, angle, amount, turbulence, 0.5f, 0.5f);
    pixel::CleanBitmap(*run.FDest);
}

void ExeMeanShift(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t radius = Rounded(run, "Slider163");
    const int32_t distance = Rounded(run, "Slider164");
    const int32_t mode = Rounded(run, "Slider165");
    run.RefreshFilter();
    if (mode == 1) {
        filters::MeanShift(*run.FDest, *run.FDest, static_cast<float>(radius), static_cast<float>(3 * distance), 100);
    } else {
        filters::MeanShiftImageJ(*run.FDest, *run.FDest, radius, static_cast<float>(distance));
    }
    pixel::CleanBitmap(*run.FDest);
}

void ExePlasma(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::RunPlasma(*run.FDest);
}

void ExePencilSketch(TStepRun& run)
{
    // The sketch never reads its destination: FDest starts empty rather than
    // as a copy of the input held beside the sketch's working pictures, and
    // becomes that copy when the sketch ends without a result (a stop).
    run.FDest = platform::MakeBitmap();
    const int32_t radius = std::clamp(Rounded(run, "Slider181"), 1, 20);
    const float value = F(Value(run, "Slider182"));
    run.RefreshFilter();
    const float scale = PencilSketchScale(*run.FSourceEdit);
    pixel::PencilSketchScaled(run.FSource.get(), run.FDest.get(), static_cast<float>(radius) * scale,
                              scale > 1.0f ? scale / 2.0f : 0.0f, value);
    if (run.FDest->IsEmpty()) run.CopySourceToDest();
}

void ExeUnsharpMask(TStepRun& run)
{
    run.CopySourceToDest();
    const double amount = Value(run, "Slider183") / 10.0;
    const double radius = 10.0 * Value(run, "Slider184") / 255.0;
    const uint8_t threshold = Byte(Rounded(run, "Slider185"));
    run.RefreshFilter();
    pixel::UnsharpMaskExe(run.FDest.get(), amount, radius, threshold);
    pixel::CleanBitmap(*run.FDest);
}

void ExeMotionBlur(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t length = Rounded(run, "Slider186");
    const int32_t angle = Rounded(run, "Slider187");
    run.RefreshFilter();
    pixel::MBlur(*run.FSource, *run.FDest, length, angle);
}

void ExeMedian(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t n = Rounded(run, "Slider188");
    for (int32_t pass = 0; pass <= n; ++pass) {
        // After a stop the remaining passes would write nothing.
        if (pass > 0 && run.Stopped()) break;
        TBitmap temporary(*run.FDest);
        filters::MedianFilter(temporary, *run.FDest);
    }
    pixel::CleanBitmap(*run.FDest);
}

void ExeOilPainting2(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const auto radius = static_cast<uint32_t>(Rounded(run, "Slider203"));
    const uint8_t levels = Byte(platform::Round32(255.0 * Value(run, "Slider204") / 100.0));
    run.RefreshFilter();
    filters::OilPainting2Filter(*run.FSource, *run.FDest, radius, levels);
}

void ExeLinearAutoLevel(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const float shadows = F(Value(run, "Slider205") / 10.0);
    const float highlights = F(Value(run, "Slider206") / 10.0);
    run.RefreshFilter();
    filters::LinearAutoLevelFilter(*run.FDest, shadows, highlights);
    pixel::CleanBitmap(*run.FDest);
}

void ExeLevelsAdjustment(TStepRun& run)
{
    run.CopySourceToDest();
    pixel::LevelsAdjustment(*run.FDest, F(Value(run, "Slider152")), F(Value(run, "Slider153")),
                            F(Value(run, "Slider154")), F(Value(run, "Slider155")));
    run.RefreshFilter();
}

void RegisterSingleCallSteps(TStepRegistry& r)
{
    r.Add("Perlin Noise", ExePerlinNoise);
    r.Add("Draw Edges", ExeDrawEdges);
    r.Add("Tones Change", ExeTone);
    r.Add("Painting 4", ExeSNN);
    r.Add("Quantize Colors", ExeQuantizeColors);
    r.Add("Equalize Brightness", ExeEqualizeBrightness);
    r.Add("Refraction", ExeRefraction);
    r.Add("Texture", ExeTextured);
    r.Add("Mean Shift", ExeMeanShift);
    r.Add("Plasma", ExePlasma);
    r.Add("Pencil Sketch", ExePencilSketch);
    r.Add("Unsharp Mask 2", ExeUnsharpMask);
    r.Add("Motion Blur", ExeMotionBlur);
    r.Add("Median", ExeMedian);
    r.Add("Oil Painting 2", ExeOilPainting2);
    r.Add("Linear Auto Level", ExeLinearAutoLevel);
    r.Add("Levels Adjustment", ExeLevelsAdjustment);
}

}  // namespace chain::steps
