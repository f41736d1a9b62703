// Generator steps: fractal Brownian motion, water caustics, brushed metal
// and wood fill the picture with a procedural texture. Common shape: FDest
// := a copy of FSource; read the controls; run the generator on FDest (or
// from FSource into FDest), which refreshes the controls itself; clean
// FDest. No size is scaled to the picture. Their random parts come from the
// library's tables and from Rnd, seeded per step from the line's variant, so
// a step line replays identically.
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "filters/brushed_metal.h"
#include "filters/caustics.h"
#include "filters/fbm_texture.h"
#include "filters/wood.h"
#include "pixel/pixel_core.h"
#include "platform/numeric.h"

namespace chain::steps {

// Builds one parameter set from the controls and hands it to FBMFilter. The set is complete before
// the filter starts, so the filter works on values fixed at the call even though it refreshes the
// controls itself.
void ExeBrownianMotion(TStepRun& run)
{
    // The noise tables have to be in place before the filter draws on them, so this call stays
    // ahead of it.
    EnsureNoiseTables();
    run.CopySourceToDest();
    // The stretch is shifted as well as scaled: slider 100 gives 0.01, 99 gives 0 and lower values
    // turn negative. The octaves stay fractional, so 60 gives 2.4. The basis is rounded and then
    // narrowed to eight bits, so a value outside 0 to 255 would wrap to another basis instead of
    // raising an error.
    filters::FBMFilter(*run.FDest, {
                                       .basis = static_cast<uint8_t>(platform::Round32(Value(run, "Slider106"))),
                                       .scale = F(Value(run, "Slider100")),
                                       .stretch = F(Value(run, "Slider105") / 100.0 - 0.99),
                                       .angle = F(Value(run, "Slider101") * kDegToRad),
                                       .H = F(Value(run, "Slider103") / 100.0),
                                       .octaves = F(Value(run, "Slider104") / 100.0 * 4.0),
                                       .lacunarity = F(Value(run, "Slider102") / 100.0),
                                       .monochrome = run.Controls.Checked("CheckBox18"),
                                       .transparent = run.Controls.Checked("CheckBox19"),
                                       .gradientText = run.Controls.GradientText("GradientEditor2"),
                                   });
    pixel::CleanBitmap(*run.FDest);
}

void ExeCaustics(TStepRun& run)
{
    EnsureNoiseTables();
    run.CopySourceToDest();
    // Units differ from field to field: the time slider counts tenths (25 gives 2.5), amount and
    // dispersion are percentages (40 gives 0.4), and scale and turbulence pass through unscaled.
    // Brightness and samples are rounded to whole numbers. Nothing is clamped on the way to the
    // filter.
    filters::CausticsFilter(*run.FDest, {
                                            .scale = F(Value(run, "Slider107")),
                                            .brightness = platform::Round32(Value(run, "Slider108")),
                                            .amount = F(Value(run, "Slider112") / 100.0),
                                            .turbulence = F(Value(run, "Slider113")),
                                            .dispersion = F(Value(run, "Slider109") / 100.0),
                                            .time = F(Value(run, "Slider111") / 10.0),
                                            .samples = platform::Round32(Value(run, "Slider110")),
                                            .background = run.Controls.Color("cb38"),
                                            .transparent = run.Controls.Checked("CheckBox20"),
                                        });
    pixel::CleanBitmap(*run.FDest);
}

// Unlike the other three steps it does not call EnsureNoiseTables, and its filter takes the source
// and the destination as separate bitmaps.
void ExeBrushedMetal(TStepRun& run)
{
    run.CopySourceToDest();
    const int32_t radius = platform::Round32(Value(run, "Slider114"));
    const float amount = F(Value(run, "Slider115") / 100.0);
    const platform::TAlphaColor colour = run.Controls.Color("cb39");
    const float shine = F(Value(run, "Slider116") / 100.0);
    const bool monochrome = run.Controls.Checked("CheckBox21");
    filters::BrushedMetalFilter(*run.FSource, *run.FDest, radius, amount, colour, shine, monochrome);
    // The repair comes last because it has to see the pixels the filter wrote, not the copy made
    // at the start.
    pixel::CleanBitmap(*run.FDest);
}

void ExeWood(TStepRun& run)
{
    EnsureNoiseTables();
    run.CopySourceToDest();
    // Here the stretch is a plain percentage without the shift used for Brownian motion, so 50
    // gives 0.5. The angle is converted from degrees to radians: 90 becomes about 1.571. The
    // gradient is passed as text and is not checked here.
    filters::WoodFilter(*run.FDest, {
                                        .scale = F(Value(run, "Slider117")),
                                        .stretch = F(Value(run, "Slider123") / 100.0),
                                        .angle = F(Value(run, "Slider118") * kDegToRad),
                                        .rings = F(Value(run, "Slider120") / 100.0),
                                        .turbulence = F(Value(run, "Slider119") / 100.0),
                                        .fibres = F(Value(run, "Slider121") / 100.0),
                                        .gain = F(Value(run, "Slider122") / 100.0),
                                        .monochrome = run.Controls.Checked("CheckBox22"),
                                        .transparent = run.Controls.Checked("CheckBox23"),
                                        .gradientText = run.Controls.GradientText("GradientEditor3"),
                                    });
    pixel::CleanBitmap(*run.FDest);
}

// Ties each step name to its function. The strings are what the registry knows the steps by, so
// they must stay as they are even if a function is renamed.
void RegisterGeneratorSteps(TStepRegistry& r)
{
    r.Add("Brownian Motion", ExeBrownianMotion);
    r.Add("Caustics", ExeCaustics);
    r.Add("Brushed Metal", ExeBrushedMetal);
    r.Add("Wood", ExeWood);
}

}  // namespace chain::steps
