// Gradient text read into stops and written back, for the gradient editor
// views and the colour panel. Reading here changes nothing else: unlike
// pixel::StringToGradient it neither sets the filter library's working
// gradient nor repaints the ramp, so showing a gradient on a page cannot
// disturb a step that is running.
#pragma once

#include <string>
#include <string_view>

#include "platform/gradient.h"

namespace app {

// False (and out unchanged) when text is not gradient text.
bool ReadGradientText(std::string_view text, platform::TGradient& out);
// The gradient text of g (as pixel::GradientToString writes it).
std::string WriteGradientText(const platform::TGradient& g);

}  // namespace app
