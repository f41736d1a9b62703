// "Watercolor Painting": a washed, grainy watercolour look. Two threshold
// masks give the paint's alpha (never above the input's), an optional tone
// reduction, a marble distortion in place, then the lightness is mixed with
// two value-noise fields drawn from Rnd (so a step line replays its grain).
//
// A stop is honoured after the first mask, after the first alpha merge and
// after the negative: the output is then the intermediate mask FDest holds.
// Works at any size (the noise fields keep the picture's size).
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "filters/colour_filters.h"
#include "filters/geometric_transforms.h"
#include "filters/perlin_noise.h"
#include "filters/point_filters.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

constexpr platform::TAlphaColor kBlack = 0xFF000000u;
constexpr platform::TAlphaColor kWhite = 0xFFFFFFFFu;

uint8_t Level(double percent) { return static_cast<uint8_t>(platform::Round(255.0 * percent / 100.0)); }

platform::TAlphaColor WithAlpha(platform::TAlphaColor c, uint32_t alpha) { return (c & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

void ExeWatercolorPainting(TStepRun& run)
{
    run.CopySourceToDest();
    TControls& c = run.Controls;
    const uint8_t low = Level(c.Value("Slider128"));
    const uint8_t high = Level(c.Value("Slider129"));
    const uint8_t grain = Level(c.Value("Slider130"));
    const float blend = static_cast<float>(c.Value("Slider131") / 100.0);
    float distortion = static_cast<float>(c.Value("Slider134") / 100.0);
    if (distortion > 0.99f) distortion = 0.99f;
    if (distortion < 0.05f) distortion = 0.05f;
    const float wash = static_cast<float>(1.0 - c.Value("Slider136") / 100.0);
    const bool posterize = c.Checked("RadioButton2");
    const bool tone = c.Checked("RadioButton3");

    // The upper mask.
    TBitmap& dest = *run.FDest;
    filters::ThresholdFilter(dest, high, 0, kBlack, kWhite);
    pixel::CleanBitmap(dest);
    if (run.Stopped()) {
        pixel::CleanBitmap(dest);
        return;
    }

    // Its alpha from the lower mask; transparent pixels become white.
    auto a = std::make_shared<TBitmap>(*run.FSource);
    filters::ThresholdFilter(*a, low, 0, kBlack, kWhite);
    pixel::CleanBitmap(*a);
    pixel::IntensityToAlpha(dest, *a);
    for (int y = 0; y < dest.Height(); ++y) {
        platform::TAlphaColor* row = dest.ScanLine(y);
        for (int x = 0; x < dest.Width(); ++x)
            if ((row[x] >> 24) == 0) row[x] = kWhite;
    }
    pixel::CleanBitmap(dest);
    if (run.Stopped()) return;

    pixel::Negative(run.FDest);
    if (run.Stopped()) return;

    // The picture with that alpha, never above its own.
    *a = *run.FDest;
    run.FDest = std::make_shared<TBitmap>(*run.FSource);
    TBitmap& paint = *run.FDest;
    pixel::IntensityToAlpha(paint, *a);
    const TBitmap& source = *run.FSource;
    for (int y = 0; y < paint.Height() && y < source.Height(); ++y) {
        platform::TAlphaColor* row = paint.ScanLine(y);
        const platform::TAlphaColor* in = source.ScanLine(y);
        for (int x = 0; x < paint.Width() && x < source.Width(); ++x) {
            platform::TAlphaColor d = row[x];
            const uint32_t sa = in[x] >> 24;
            if (d == 0 && sa > 0) d = WithAlpha(d, sa);
            if (sa < (d >> 24)) d = WithAlpha(d, sa);
            row[x] = d;
        }
    }
    pixel::CleanBitmap(paint);

    if (posterize) filters::PosterizeFilter(paint, 7);
    if (tone) filters::ToneFilter(paint, 7);
    pixel::CleanBitmap(paint);

    filters::MarbleFilter(paint, paint,
                          {.edgeAction = filters::transforms::WRAP,
                           .xScale = distortion,
                           .yScale = distortion,
                           .amount = 0.0f,
                           .turbulence = 4.0f});
    pixel::CleanBitmap(paint);

    // The two noise fields.
    filters::PerlinNoise(*a, grain, 0, 0, 0);
    pixel::CleanBitmap(*a);
    pixel::GaussianBlur(a, 1.0f, true);
    // The second field starts as the input, as the first did (made only now,
    // so it is not held through the blur).
    TBitmap b = *run.FSource;
    filters::PerlinNoise(b, 128, 0, 0, 0);
    pixel::CleanBitmap(b);

    filters::MixImageHSL(paint, *a, b, blend, wash);
    pixel::CleanBitmap(paint);
}

void RegisterWatercolorPaintingStep(TStepRegistry& r) { r.Add("Watercolor Painting", ExeWatercolorPainting); }

}  // namespace chain::steps
