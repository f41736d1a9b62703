// Gradient text and the colour ramp: the text form in which gradients travel
// (writer and reader for the whole system), the filter library's working
// gradient, the painting of a gradient into the shared 256 x 5 ramp, colour
// look-up in the ramp, a four-colour gradient builder and the gradient map.
//
// Gradient text: for each stop "$" + eight hex digits of its ARGB colour, then
// ",", then for each stop "$" + Round(offset x 10000) in hex, at least four
// digits. Black to white: "$FF000000$FFFFFFFF,$0000$2710".
#pragma once

#include <string>

#include "pixel/pixel_core.h"
#include "platform/gradient.h"

namespace pixel {

using platform::TGradient;
using platform::TGradientEdit;

// The most colours and the most offsets a gradient text may hold.
inline constexpr int kMaxGradientStops = 51;

// The filter library's working gradient; the readers and builders fill it.
extern TGradient Gradient;

// The editor's gradient as gradient text (upper-case digits), of its first
// 51 stops: what it writes, StringToGradient reads back to the same gradient
// (51 stops whose last offset is not 1 come back with the same end stop).
std::string GradientToString(const TGradientEdit& editor);

// Reads gradient text into the working gradient, repaints the ramp and copies
// the gradient into `editor` (or into Form1GradientEdit1 when none is given).
// An empty text changes nothing. A text that breaks the format raises
// platform::EConvertError and changes nothing: the working gradient, the ramp
// and the editors keep their content. When the last stop's offset is not 1, a
// stop at offset 1 with the colour painted at the ramp's start is added.
void StringToGradient(const std::string& text, TGradientEdit* editor = nullptr);

// Paints `g` over the whole of Ramp: every row the same horizontal gradient,
// offset 0 at column 0 and offset 1 at the last column (column x samples the
// gradient at x / (width - 1)). Creates a 256 x 5 Ramp when none exists.
void SetRamp(const TGradient& g);

// The ramp's colour at position x (clamped to 0.05..0.95) from its third row,
// column Round(x x 256), with alpha 255. RampData must map Ramp.
TAlphaColor colormap_getColor2(float x);

// Working gradient := c1 at 0, c2 at 0.33, c3 at 0.66, c4 at 1; repaints the
// ramp; copies the gradient into Form1GradientEdit1.
void GenColorMap(TAlphaColor c1, TAlphaColor c2, TAlphaColor c3, TAlphaColor c4);

// Maps each pixel's grey level through the editor's gradient, in place,
// keeping alpha. Calls RefreshFilter first (it may rewrite the editor).
void GoReColor(TBitmap& bitmap, TGradientEdit& editor);

}  // namespace pixel
