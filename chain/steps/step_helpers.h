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

}  // namespace chain::steps
