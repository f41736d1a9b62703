// Helpers shared by the step adapters.
//
// ChooseSource: the picture a list such as "cbc" ("Image Source", "From
// Buffer#1".."#3") names: the buffer of that number, or FSource2 when the
// buffer is empty, when the list names "Image Source", and when no item is
// chosen (the one rule for "no item chosen": the step's own input).
// FitToSize: a second picture brought to the step's size (smooth scaling),
// so a filter that reads it at the step's coordinates never leaves it.
// ChosenIndex: the chosen row of a list that needs one (a profile, a brush
// style, a pattern), the first row when none is chosen (a step line naming
// an item the list does not hold leaves it without one). The lists ruled so:
// "cbcc", "cbwp", "cbbs" (ListBox1) and "cbbs2" (ListBox2); the picture
// lists "cbam" and "cbct" take ChooseSource's rule.
// F, Value, RoundI, kDegToRad: the adapters' shorthands (a double narrowed
// to single precision, a control's value, Round ties-to-even as a 32-bit
// integer, degrees to radians).
// IsPlainFileName (chain/step_run.h): a file name without folder, for names
// that come from step lines.
#pragma once

#include <cstdint>
#include <string>

#include "chain/step_run.h"
#include "platform/numeric.h"

namespace chain::steps {

using chain::IsPlainFileName;

constexpr double kDegToRad = 0.017453292519943295;
inline float F(double v) { return static_cast<float>(v); }
inline double Value(TStepRun& run, const char* name) { return run.Controls.Value(name); }
inline int32_t RoundI(double v) { return static_cast<int32_t>(platform::Round(v)); }

// A new bitmap holding a copy of the chosen picture (see above).
TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName);
// The same with `input` in place of FSource2 (the lists whose "Image Source"
// is the step's FSource, such as "cbr").
TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName, const TBitmap& input);
// The step's second input for a step that only reads it: FSource itself
// while no copy of it was asked for (the same pixels), else FSource2.
TBitmapPtr SecondInput(TStepRun& run);
// The chosen picture itself (shared, not copied), for a step that only
// reads it: the buffer, or the step's second input, which is FSource itself
// while no copy of it was asked for (the same pixels).
TBitmapPtr ChosenPicture(TStepRun& run, const std::string& listName);
// The chosen index of a list or brush picker, 0 when none is chosen.
int ChosenIndex(const TControls& controls, const std::string& listName);
// The buffer number a list text names (1..3), 0 for any other text.
int BufferNumber(const std::string& itemText);
// picture scaled to width x height when its size differs (an empty picture
// stays empty).
void FitToSize(TBitmap& picture, int width, int height);
// The noise tables of the filter library, which a step line's variant
// builds before its step runs: built here when no line has built them yet
// (an adapter called on its own), so a noise filter never reads empty
// tables. Rnd is left where it was, so the step's own draws do not move.
void EnsureNoiseTables();

// Small rules of single families, named here so they can be checked alone.
// The tiling factor of a relief texture (texture_steps.cpp): 4 when the
// comma text TextureList holds the file name as a substring, else 1.
int TextureTiling(const std::string& textureList, const std::string& fileName);
// Mirrors in place (buffer_layer_steps.cpp).
void FlipHorizontal(TBitmap& bitmap);
void FlipVertical(TBitmap& bitmap);
// The shift of one "Watercolor Frame" layer (watercolor_frame_step.cpp):
// Round(side / draw) narrowed to 32 bits as an integer assignment does; 0
// for a draw of exactly 0.
int32_t WatercolorFrameShift(int32_t side, double draw);

}  // namespace chain::steps
