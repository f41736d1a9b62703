// The "Colors Profile" step: the picture recoloured by one of 31 fixed 4 x 5
// colour matrices (ColorProfiles, the table order is the index of "cbcc"),
// applied by the 2D library's matrix colour filter (platform/draw/skia2d.h) to
// every pixel's straight colour, then the alpha from before the step put
// back, so no profile changes the picture's transparency. The picture goes
// straight to the colour filter, rows in parallel: no temporary file.
// "cbcc" with no chosen item uses "None" (ChosenIndex), the identity.
#pragma once

#include <array>
#include <string_view>

#include "chain/controls.h"
#include "chain/step_run.h"
#include "platform/draw/skia2d.h"

namespace chain::steps {

struct TColorProfile {
    std::string_view Name;
    platform::sk::TColorMatrix Matrix;
};

extern const std::array<TColorProfile, 31> ColorProfiles;

// Fills "cbcc" with the 31 profile names in table order and chooses "None".
void InitCommonColor(TControls& controls);

// Every pixel of the bitmap through the matrix, its alpha kept.
void ApplyColorProfile(TBitmap& bitmap, const platform::sk::TColorMatrix& matrix);

void ExeCommonColor(TStepRun& run);

}  // namespace chain::steps
