#include "filters/gpu_wrappers.h"

#include <functional>
#include <string_view>

#include "pixel/alpha.h"
#include "platform/gpu/gpu_filters.h"
#include "platform/hooks.h"
#include "platform/numeric.h"

namespace filters {

namespace {

using platform::TFilter;

// The call pattern every wrapper shares: filter by name into pixel::Filter,
// the 200 ms wait, the values (setValues sets those before "Input" and gets
// the picture to set in its place), the output into the caller's variable.
// The filters only read their input (Render takes it as const), so the
// picture itself is the input: a copy of it would hold the same pixels.
void RunFilter(TBitmapPtr& bitmap, std::string_view name,
               const std::function<void(TFilter&, const TBitmapPtr& input)>& setValues)
{
    if (!bitmap) return;
    const TBitmapPtr input = bitmap;
    auto filter = platform::TFilterManager::FilterByName(name);
    pixel::Filter = filter;
    platform::Pause(200);
    setValues(*filter, input);
    bitmap = filter->ValueAsBitmap("output");
    filter->SetValueAsBitmap("Input", nullptr);
}

// The wrappers whose values are numbers only, "Input" last.
void RunNumbers(TBitmapPtr& bitmap, std::string_view name,
                std::initializer_list<std::pair<std::string_view, float>> values)
{
    RunFilter(bitmap, name, [&](TFilter& f, const TBitmapPtr& input) {
        for (const auto& [valueName, value] : values) f.SetValueAsFloat(valueName, value);
        f.SetValueAsBitmap("Input", input);
    });
}

float Hundredth(float v) { return platform::Single(static_cast<double>(v) / 100.0); }

void Transition(TBitmapPtr& bitmap, TBitmapPtr& target, std::string_view name, float progress, float seed)
{
    RunFilter(bitmap, name, [&](TFilter& f, const TBitmapPtr& input) {
        f.SetValueAsFloat("Progress", progress);
        f.SetValueAsFloat("RandomSeed", seed);
        f.SetValueAsBitmap("Input", input);
        f.SetValueAsBitmap("Target", target);
    });
}

}  // namespace

void GaussianBlurMax(TBitmapPtr& bitmap, float radius, bool blurAlpha)
{
    if (!bitmap) return;
    // The input's alpha, to be given back when it is not blurred (the
    // caller's bitmap itself: the wrapper never changes it).
    const TBitmapPtr input = bitmap;
    RunNumbers(bitmap, "GaussianBlur", {{"BlurAmount", radius}});
    if (!blurAlpha) pixel::TransferAlpha(*bitmap, *input);
}

void Emboss(TBitmapPtr& bitmap, float amount, float width)
{
    RunNumbers(bitmap, "Emboss", {{"Amount", amount}, {"Width", width}});
}

void BoxBlur(TBitmapPtr& bitmap, float amount) { RunNumbers(bitmap, "BoxBlur", {{"BlurAmount", amount}}); }

void RadialBlur(TBitmapPtr& bitmap, float amount, float centreX, float centreY)
{
    RunFilter(bitmap, "RadialBlur", [&](TFilter& f, const TBitmapPtr& input) {
        f.SetValueAsFloat("BlurAmount", amount);
        f.SetValueAsPoint("Center", {centreX, centreY});
        f.SetValueAsBitmap("Input", input);
    });
}

void PaperSketch(TBitmapPtr& bitmap, float size) { RunNumbers(bitmap, "PaperSketch", {{"brushSize", size}}); }

void PencilStroke(TBitmapPtr& bitmap, float size) { RunNumbers(bitmap, "PencilStroke", {{"brushSize", size}}); }

void Toon(TBitmapPtr& bitmap, float levels) { RunNumbers(bitmap, "Toon", {{"Levels", levels}}); }

void Wave(TBitmapPtr& bitmap, float size) { RunNumbers(bitmap, "Wave", {{"WaveSize", size}, {"Time", 0.0f}}); }

void BandedSwirl(TBitmapPtr& bitmap, float bands, float strength, float aspect, float centreX, float centreY)
{
    RunFilter(bitmap, "BandedSwirl", [&](TFilter& f, const TBitmapPtr& input) {
        f.SetValueAsFloat("Bands", bands);
        f.SetValueAsFloat("Strength", strength);
        f.SetValueAsFloat("AspectRatio", Hundredth(aspect));
        f.SetValueAsPoint("Center", {centreX, centreY});
        f.SetValueAsBitmap("Input", input);
    });
}

void Bands(TBitmapPtr& bitmap, float density, float intensity)
{
    RunNumbers(bitmap, "Bands", {{"BandDensity", density}, {"BandIntensity", Hundredth(intensity)}});
}

void Ripple2(TBitmapPtr& bitmap, float amplitude, float frequency, float phase, float aspect, float centreX,
             float centreY)
{
    RunFilter(bitmap, "Ripple", [&](TFilter& f, const TBitmapPtr& input) {
        f.SetValueAsFloat("Amplitude", amplitude);
        f.SetValueAsFloat("Frequency", frequency);
        f.SetValueAsFloat("Phase", phase);
        f.SetValueAsFloat("AspectRatio", aspect);
        f.SetValueAsPoint("Center", {centreX, centreY});
        f.SetValueAsBitmap("Input", input);
    });
}

void Crumple(TBitmapPtr& bitmap, TBitmapPtr& target, float progress, float seed)
{
    Transition(bitmap, target, "CrumpleTransition", progress, seed);
}

void Wiggle(TBitmapPtr& bitmap, TBitmapPtr& target, float progress, float seed)
{
    Transition(bitmap, target, "WiggleTransition", progress, seed);
}

}  // namespace filters
