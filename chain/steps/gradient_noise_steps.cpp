/*
 * Fills the picture with a sweep gradient, a radial gradient or Perlin noise, each expressed as a
 * shader painted over the whole of FDest. A step first copies FSource into FDest, which supplies
 * the size that the centre and radius are computed from, and returns at once if a stop was
 * requested. It then reads its controls, refreshes the editor and paints through Fill. Gradient
 * text is parsed strictly before the refresh, so a malformed one throws while FDest still holds
 * the plain copy.
 */
#include "chain/steps/gradient_noise_steps.h"

#include <algorithm>

#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "platform/gradient.h"
#include "platform/numeric.h"
#include "platform/draw/skia2d.h"

namespace chain::steps {

namespace {

// Quotes at most 40 characters of the text, followed by dots when it was cut. It never returns, so
// the checks that call it need no exit of their own.
[[noreturn]] void Malformed(const std::string& text)
{
    const std::string shown = text.size() <= 40 ? text : text.substr(0, 40) + "...";
    throw platform::EConvertError("'" + shown + "' is not a valid gradient text");
}

// "$" and `digits` hexadecimal digits at pos.
uint32_t Hex(const std::string& text, size_t pos, size_t digits)
{
    // The length is tested first, so neither this test nor the loop reads past the end of the
    // text.
    if (pos + digits + 1 > text.size() || text[pos] != '$') Malformed(text);
    uint32_t v = 0;
    for (size_t k = pos + 1; k <= pos + digits; ++k) {
        const char ch = text[k];
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) Malformed(text);
        // Each digit shifts the value by four bits, so "$2710" gives 10000; eight digits fill the
        // 32 bits exactly.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// FDest := a copy of FSource; false when a stop was requested.
bool Start(TStepRun& run)
{
    // Copying before the stop test means a stopped step still leaves the input's pixels in FDest.
    run.CopySourceToDest();
    return !run.Stopped();
}

struct TCentre {
    float X, Y;
};

// The controls are percentages of FDest's size, so Start must have run first: 25 on a width of 800
// gives X = 200.
TCentre Centre(const TStepRun& run)
{
    return {static_cast<float>(run.FDest->Width() * run.Controls.Value("TrackBar47") / 100.0),
            static_cast<float>(run.FDest->Height() * run.Controls.Value("TrackBar46") / 100.0)};
}

void Fill(TStepRun& run, const platform::sk::TShaderPtr& shader)
{
    platform::sk::SkiaDraw(*run.FDest, [&](platform::sk::TCanvas& canvas) {
        platform::sk::TPaint paint;
        paint.Shader = shader;
        // Without a shader nothing is painted and FDest keeps the copy made by Start.
        if (shader) canvas.DrawPaint(paint);
    });
}

}  // namespace

void KeepSourceAlpha(const TBitmap& source, TBitmap& noise)
{
    if (source.Width() != noise.Width() || source.Height() != noise.Height()) return;
    for (int y = 0; y < noise.Height(); ++y) {
        const TAlphaColor* from = source.ScanLine(y);
        TAlphaColor* to = noise.ScanLine(y);
        // Takes the low 24 bits from the noise and the top 8 from the source: 0x80102030 over an
        // opaque pixel becomes 0xFF102030.
        for (int x = 0; x < noise.Width(); ++x) to[x] = (to[x] & 0x00FFFFFFu) | (from[x] & 0xFF000000u);
    }
}

std::vector<TAlphaColor> GradientStepColors(const std::string& text)
{
    constexpr size_t kMaxStops = 51;
    const size_t comma = text.find(',');
    // Colours take nine characters each and offsets five, so the first comma must fall on a
    // multiple of nine.
    if (comma == std::string::npos || comma % 9 != 0 || comma / 9 > kMaxStops) Malformed(text);
    const size_t colours = comma / 9;
    const size_t rest = text.size() - comma - 1;
    // At least one offset is required, and no more offsets than colours. This also rejects a text
    // that starts with the comma, and ensures that front() below has an element.
    if (rest == 0 || rest % 5 != 0 || rest / 5 > kMaxStops || rest / 5 > colours) Malformed(text);
    const size_t stops = rest / 5;
    std::vector<TAlphaColor> result;
    double lastOffset = 0;
    for (size_t k = 0; k < stops; ++k) {
        result.push_back(Hex(text, 9 * k, 8));
        lastOffset = platform::Single(Hex(text, comma + 1 + 5 * k, 4) / 10000.0);
    }
    if (lastOffset != 1.0) result.push_back(result.front());  // the reader's end stop
    // With A, B, C ending at offset 1 the result is A, B, A; with A, B ending at 0.5 the added
    // stop also gives A, B, A.
    result.back() = result.front();
    return result;
}

void ExeGradientSweep(TStepRun& run)
{
    if (!Start(run)) return;
    const TCentre centre = Centre(run);
    const std::vector<TAlphaColor> colors = GradientStepColors(run.Controls.GradientText("GradientEditor5"));
    run.RefreshFilter();
    // The colours span the full turn, and equal first and last colours make it close without a
    // seam.
    Fill(run, platform::sk::MakeSweepGradient(centre.X, centre.Y, colors, 0, 360));
}

void ExeGradientRadial(TStepRun& run)
{
    if (!Start(run)) return;
    const TCentre centre = Centre(run);
    // The radius is the whole shorter side, not half of it: 600 for an 800 by 600 picture.
    const float radius = static_cast<float>(std::min(run.FDest->Width(), run.FDest->Height()));
    const std::vector<TAlphaColor> colors = GradientStepColors(run.Controls.GradientText("GradientEditor5"));
    run.RefreshFilter();
    Fill(run, platform::sk::MakeRadialGradient(centre.X, centre.Y, radius, colors));
}

void ExeMakeFractalNoise(TStepRun& run, bool turbulence)
{
    if (!Start(run)) return;
    const TControls& c = run.Controls;
    const float frequencyX = static_cast<float>(c.Value("TrackBar42") / 3000.0);
    const float frequencyY = static_cast<float>(c.Value("TrackBar43") / 3000.0);
    const int octaves = static_cast<int>(platform::Round(c.Value("TrackBar44")));
    const float seed = static_cast<float>(c.Value("TrackBar45") / 10.0);
    run.RefreshFilter();
    for (int i = 0; i < 3; ++i) run.Engine.ProgessBarStepUp();
    Fill(run, turbulence ? platform::sk::MakePerlinTurbulence(frequencyX, frequencyY, octaves, seed)
                         : platform::sk::MakePerlinFractalNoise(frequencyX, frequencyY, octaves, seed));
    // Must follow Fill, which replaces the alpha along with the colours.
    KeepSourceAlpha(*run.FSource, *run.FDest);
}

void RegisterGradientNoiseSteps(TStepRegistry& r)
{
    r.Add("Gradient Sweep", ExeGradientSweep);
    r.Add("Gradient Radial", ExeGradientRadial);
    // The lambdas fix the turbulence flag, since a registered step receives only the run.
    r.Add("Fractal Noise", [](TStepRun& run) { ExeMakeFractalNoise(run, false); });
    r.Add("Noise Turbulence", [](TStepRun& run) { ExeMakeFractalNoise(run, true); });
}

}  // namespace chain::steps
