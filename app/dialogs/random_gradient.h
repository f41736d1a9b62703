// The random gradient of the dialog host's page "Randomize Gradient"
// (`btnGenerateClick` without its window; the page keeps `FlagGradEdit`).
//
// A gradient of n stops, n drawn between the page's node bounds; each stop at
// a random offset with an opaque colour made from hue, saturation and
// luminance drawn between the page's percent bounds, or, with "Preserve Hue",
// taken from the current colour ramp between its 10 % and 90 % marks. The
// draws come from the run-time library's generator (platform::rtl), never
// from the program's replayable Rnd. The stops are put in ascending offset
// order through their "offset=colour" texts; the offsets are formatted and
// read back in one locale (the C locale: "." as decimal separator whatever
// the user's locale), so the order and the offsets do not depend on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/gradient.h"

namespace app {

// The page's controls (spin-box values, rounded where used) and their
// initial values.
struct TRandomGradientSettings {
    double Mini = 2, Maxi = 10;  // "Minimum number of nodes:" 2..20, "Maximum number of nodes:" 2..30
    double HM = 0, HP = 100;     // "Hue between" .. "and", percent
    double SM = 0, SP = 100;     // "Saturation between" .. "and"
    double LM = 0, LP = 100;     // "Luminance between" .. "and"
    bool Hue = false;            // "Preserve Hue"
};

// The run-time library's RandomRange: a whole number drawn from the smaller
// bound up to but excluding the larger; equal bounds give that value.
int32_t RandomRange(int32_t from, int32_t to);

// Draws a new random gradient (`btnGenerateClick`). `ramp` is the colour
// ramp the page was opened with (its third row is sampled with "Preserve
// Hue"; a missing ramp reads as black).
platform::TGradient RandomGradient(const TRandomGradientSettings& settings, const platform::TBitmap* ramp);

// The offset as text ("system float formatting" in the C locale: up to 15
// significant digits) and read back.
std::string OffsetToText(double offset);
double TextToOffset(const std::string& text);

// `StringListCompareStrings` over two "offset=colour" texts: 1, 0 or -1 as the
// first offset, read and held at single precision, is greater, equal or less.
int StringListCompareStrings(const std::string& a, const std::string& b);

// Puts the stops in ascending offset order through their texts: each stop
// becomes offset + "=" + colour (signed decimal), the texts are sorted, and
// each is added back with the colour of the first text whose offset text is
// the same.
void SortGradientStops(platform::TGradient& gradient);

}  // namespace app
