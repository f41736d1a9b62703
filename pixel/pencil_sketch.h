// Pencil sketch by colour dodge: a grey copy of the picture divided by its
// inverted, blurred grey copy, so that flat areas go white and edges stay
// dark; a levels gamma on the value channel then sets how dark the strokes
// are.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace pixel {

using platform::TAlphaColor;
using platform::TBitmap;

// In place: every pixel with alpha above 0 whose red, green and blue are not
// all equal becomes grey Round(0.299 R + 0.587 G + 0.114 B), alpha kept.
// Linear pass (yields once per row, a stop keeps what is done); the bitmap is
// cleaned (CleanBitmap) on every way out.
void Desaturate32(TBitmap& Bitmap);

// In place: red, green and blue become 255 minus themselves, alpha kept.
// Linear pass like Desaturate32.
void InverseBitmap32(TBitmap& Bitmap);

// The colour dodge of Base by Top: per colour channel, 255 when the base is
// 255, else min(255, base x 255 div max(1, 255 - top)); Base's alpha.
TAlphaColor ColorDodgeBlend(TAlphaColor Top, TAlphaColor Base);

// Writes the sketch of Src into Dst (Dst takes Src's size). Radius is the
// blur radius, limited to 1..20; Value is the levels slider of the value
// channel (-100..100; -70 darkens the strokes). A missing bitmap leaves the
// call without effect; a stop during the dodge pass leaves Dst as it was.
// Every temporary (including the blurred bitmap) is freed on every way out.
void PencilSketchExe(const TBitmap* Src, TBitmap* Dst, int32_t Radius, float Value);

// The same with any blur radius, the grey copy first smoothed by a blur of
// radius Smoothing when it is above 0 (PencilSketchExe: Smoothing 0).
void PencilSketchScaled(const TBitmap* Src, TBitmap* Dst, float Radius, float Smoothing, float Value);

}  // namespace pixel
