// Colour and mask steps: "Remix Colors" and "Replace Colors" recolour,
// "Chroma Key" makes a key matte and shows it or keys the alpha, "Apply
// Mask" limits the alpha by a second picture, "Chroma From Texture"
// recolours driven by the relief of a second picture.
//
// The second picture ("cbam", "cbct") comes from ChooseSource: the buffer
// the list names, the step's own input for "Image Source", an empty buffer
// or no chosen item. It is always brought to the picture's size first, so a
// buffer of another size masks or drives the whole picture.
#include "chain/engine_host.h"
#include "chain/executor.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/colour_filters.h"
#include "pixel/alpha.h"
#include "pixel/convolution.h"
#include "pixel/grey_keying.h"
#include "pixel/resize.h"
#include "pixel/texture_mapping.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

double Percent255(double v) { return static_cast<double>(platform::Round(v / 100.0 * 255.0)); }

}  // namespace

void ExeRemixColors(TStepRun& run)
{
    const TControls& c = run.Controls;
    const filters::TRemixShifts shifts{
        .hueShift = F(c.Value("TrackBar31") / 100.0),
        .saturationShift = F(c.Value("TrackBar32") / 100.0),
        .valueShift = F(c.Value("TrackBar33") / 100.0),
        .redShift = F(Percent255(c.Value("TrackBar35"))),
        .greenShift = F(Percent255(c.Value("TrackBar36"))),
        .blueShift = F(Percent255(c.Value("TrackBar37"))),
    };
    run.CopySourceToDest();
    run.RefreshFilter();
    if (run.Stopped()) return;
    *run.Tmp = *run.FDest;
    filters::RemixColors(*run.FDest, *run.Tmp, shifts);
    *run.Tmp = TBitmap(10, 10);
}

void ExeReplaceColors(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const TControls& c = run.Controls;
    const filters::TReplaceColorsParams params{
        .oldColour = c.Color("cb67"),
        .newColour = c.Color("cb68"),
        .falloff = 255.0 * (100.0 - c.Value("SliderAlpha")) / 100.0,
        .saturationGain = c.Value("SliderSaturation") / 100.0,
        .lightnessGain = c.Value("SliderLightness") / 100.0,
        .range = static_cast<int32_t>(platform::Round(127.5 * c.Value("SliderTolerance") / 100.0)),
    };
    run.RefreshFilter();
    filters::ReplaceColors(*run.FDest, params);
}

void ExeChromaKey(TStepRun& run)
{
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const TControls& c = run.Controls;
    const int32_t saturation = static_cast<int32_t>(Percent255(c.Value("TrackBar48")));
    const int32_t lightness = static_cast<int32_t>(Percent255(c.Value("TrackBar49")));
    const float range = F(c.Value("TrackBar50") / 100.0 * 0.8);
    const float blur = F(10.0 * c.Value("TrackBar51") / 100.0);
    const TAlphaColor key = c.Color("cb69");
    const bool hue = c.Checked("CheckBox26");
    const bool toAlpha = c.Checked("CheckBox39");
    const bool invert = c.Checked("CheckBox40");
    run.RefreshFilter();

    pixel::ChromaKey(*run.FDest, key, range, hue, lightness, saturation);
    if (invert) pixel::Negative(run.FDest);
    pixel::GaussianBlur(run.FDest, blur, true);
    TBitmap mask = *run.FDest;
    run.FDest = std::make_shared<TBitmap>(*run.FSource);
    pixel::MergeAlpha(mask, *run.FDest);
    if (toAlpha) return;
    mask = *run.FDest;
    pixel::AlphaToGrayscale(*run.FDest, mask);
}

void ExeApplyMask(TStepRun& run)
{
    // The mask is only read: the chosen picture itself, or a copy brought
    // to the step's size.
    const TBitmapPtr picture = ChosenPicture(run, "cbam");
    const TBitmap& chosen = *picture;
    run.RefreshFilter();
    run.CopySourceToDest();
    TBitmap fitted;
    const TBitmap* mask = &chosen;
    if (!chosen.IsEmpty() && (chosen.Width() != run.FDest->Width() || chosen.Height() != run.FDest->Height())) {
        fitted = chosen;
        FitToSize(fitted, run.FDest->Width(), run.FDest->Height());
        mask = &fitted;
    }
    if (run.Engine.FlagAlpha) {
        pixel::IntensityToAlpha(*run.FDest, *mask);
    } else {
        pixel::MergeAlpha(*mask, *run.FDest);
    }
}

void ExeChromaTextureFromBuffer(TStepRun& run)
{
    const TControls& c = run.Controls;
    double relief = c.Value("Slider193");
    const uint16_t direction = static_cast<uint16_t>(platform::Round(c.Value("Slider194")));
    const double intensity = c.Value("Slider195") / 1.176470588235294;
    const bool drawRelief = c.Checked("CheckBox38");
    const bool invert = c.Checked("CheckBox37");
    const float hue = F(c.Value("Slider196") / 100.0);
    const float saturation = F(c.Value("Slider197") / 100.0);
    const float value = F(c.Value("Slider198") / 100.0);
    const float red = F(Percent255(c.Value("Slider199")));
    const float green = F(Percent255(c.Value("Slider200")));
    const float blue = F(Percent255(c.Value("Slider201")));
    const float amount = F(c.Value("Slider202") / 100.0);
    TBitmapPtr texture = ChooseSource(run, "cbct");
    run.RefreshFilter();

    const int w = run.FSource->Width(), h = run.FSource->Height();
    if (!texture->IsEmpty())
        pixel::ResizeB(*texture, F(static_cast<double>(w) / texture->Width()),
                       F(static_cast<double>(h) / texture->Height()));
    FitToSize(*texture, w, h);  // a factor's rounding never leaves it a pixel short
    if (relief > 0) {
        pixel::EdgeEmbossLess2(*texture, static_cast<uint16_t>(platform::Round(relief / 100.0 * 200.0)), direction);
    } else {
        relief = 100;
    }
    if (invert) pixel::Negative(texture);
    run.CopySourceToDest();
    if (relief < 25) relief = 25;
    const double strength =
        static_cast<double>(platform::Round((intensity - intensity * intensity / (4.5 * relief)) / 100.0 * 50.0));
    pixel::MapChromaTexture(*run.FDest, *texture, F(strength), hue, saturation, value, red, green, blue, amount,
                            drawRelief);
}

void RegisterColourMaskSteps(TStepRegistry& r)
{
    r.Add("Remix Colors", ExeRemixColors);
    r.Add("Replace Colors", ExeReplaceColors);
    r.Add("Chroma Key", ExeChromaKey);
    r.Add("Apply Mask", ExeApplyMask);
    r.Add("Chroma From Texture", ExeChromaTextureFromBuffer);
}

}  // namespace chain::steps
