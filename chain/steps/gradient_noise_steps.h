// Generator steps drawn with the 2D library (platform/draw/skia2d.h): "Gradient
// Sweep" and "Gradient Radial" fill the picture with a conic or circular
// gradient of "GradientEditor5"'s colours, "Fractal Noise" and "Noise
// Turbulence" with Perlin noise. They keep only the source's size, and the
// noise steps also the source's alpha: the noise has a noise of its own in
// its alpha, which would turn an opaque photo into a half-transparent
// picture; its colours are kept as they are (straight), only the alpha is
// the source's.
//
// The gradient colours come from the control's gradient text, read here
// without touching the shared working gradient or the ramp: one colour per
// stop of the gradient the text reads into (the reader adds an end stop when
// the last offset is not 1), spread evenly, the last one replaced by the
// first. A text that breaks the gradient format raises EConvertError.
#pragma once

#include <string>
#include <vector>

#include "chain/step_run.h"

namespace chain::steps {

// The colours AColors of a gradient text (see above).
std::vector<TAlphaColor> GradientStepColors(const std::string& gradientText);

void ExeGradientSweep(TStepRun& run);
void ExeGradientRadial(TStepRun& run);
void ExeMakeFractalNoise(TStepRun& run, bool turbulence);

// The colours of `noise` with the alpha of `source` (the same size; another
// size leaves `noise` as it is).
void KeepSourceAlpha(const TBitmap& source, TBitmap& noise);

}  // namespace chain::steps
