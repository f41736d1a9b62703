// Helpers shared by the step adapters.
//
// ChooseSource: the picture a list such as "cbc" ("Image Source", "From
// Buffer#1".."#3") names: the buffer of that number, or FSource2 when the
// buffer is empty, when the list names "Image Source", and when no item is
// chosen (the one rule for "no item chosen": the step's own input).
// FitToSize: a second picture brought to the step's size (smooth scaling),
// so a filter that reads it at the step's coordinates never leaves it.
// IsPlainFileName (chain/step_run.h): a file name without folder, for names
// that come from step lines.
#pragma once

#include <string>

#include "chain/step_run.h"

namespace chain::steps {

using chain::IsPlainFileName;

// A new bitmap holding a copy of the chosen picture (see above).
TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName);
// The same with `input` in place of FSource2 (the lists whose "Image Source"
// is the step's FSource, such as "cbr").
TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName, const TBitmap& input);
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

}  // namespace chain::steps
