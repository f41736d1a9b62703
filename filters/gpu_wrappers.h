// The wrappers of the framework's named filters (platform/gpu/gpu_filters.h).
//
// Each wrapper sets the caller's bitmap as the filter's "Input" (the
// filters only read it, so it needs no private copy), obtains the filter by
// name and keeps it in pixel::Filter, waits 200 ms through platform::Pause,
// sets the filter's values in the order of its comment, and makes the caller's variable designate the new bitmap read
// from "output" (the same size as the input). The bitmap the variable held
// before is neither changed nor freed here; its other owners keep it. The
// wrappers do not call RefreshFilter (their step adapters do). A null
// variable is left null and nothing runs.
#pragma once

#include "platform/bitmap.h"

namespace filters {

using platform::TBitmapPtr;

// "GaussianBlur": "BlurAmount" = radius (unscaled); "Input". With blurAlpha
// false the result's alpha is the input's alpha exactly (its grey copy put
// back, as pixel::GaussianBlur does); with true the alpha is blurred too.
void GaussianBlurMax(TBitmapPtr& bitmap, float radius, bool blurAlpha);
// "Emboss": "Amount" = amount; "Width" = width; "Input".
void Emboss(TBitmapPtr& bitmap, float amount, float width);
// "BoxBlur": "BlurAmount" = amount; "Input".
void BoxBlur(TBitmapPtr& bitmap, float amount);
// "RadialBlur": "BlurAmount" = amount; "Center" = (centreX, centreY) in
// pixels; "Input".
void RadialBlur(TBitmapPtr& bitmap, float amount, float centreX, float centreY);
// "PaperSketch": "brushSize" = size; "Input".
void PaperSketch(TBitmapPtr& bitmap, float size);
// "PencilStroke": "brushSize" = size; "Input".
void PencilStroke(TBitmapPtr& bitmap, float size);
// "Toon": "Levels" = levels; "Input".
void Toon(TBitmapPtr& bitmap, float levels);
// "Wave": "WaveSize" = size; "Time" = 0; "Input".
void Wave(TBitmapPtr& bitmap, float size);
// "BandedSwirl": "Bands" = bands; "Strength" = strength; "AspectRatio" =
// aspect / 100 (divided in double precision, stored as single); "Center" =
// (centreX, centreY); "Input".
void BandedSwirl(TBitmapPtr& bitmap, float bands, float strength, float aspect, float centreX, float centreY);
// "Bands": "BandDensity" = density; "BandIntensity" = intensity / 100;
// "Input".
void Bands(TBitmapPtr& bitmap, float density, float intensity);
// "Ripple": "Amplitude" = amplitude; "Frequency" = frequency; "Phase" =
// phase; "AspectRatio" = aspect (unscaled); "Center" = (centreX, centreY);
// "Input".
void Ripple2(TBitmapPtr& bitmap, float amplitude, float frequency, float phase, float aspect, float centreX,
             float centreY);
// "CrumpleTransition": "Progress" = progress; "RandomSeed" = seed; "Input";
// "Target" = the caller's target bitmap itself (not copied, never changed;
// null leaves the filter's "Target" unset).
void Crumple(TBitmapPtr& bitmap, TBitmapPtr& target, float progress, float seed);
// "WiggleTransition": as Crumple.
void Wiggle(TBitmapPtr& bitmap, TBitmapPtr& target, float progress, float seed);

}  // namespace filters
