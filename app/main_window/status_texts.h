// Texts the main window tells the user about its own state (no widgets):
// where the help page is when no tool could open it, and why a run stopped
// before its end.
#pragma once

#include <string>

namespace app {

// The help page could not be handed to the open tool `tool` (it is missing
// or cannot be started): names the tool, its package and the page.
std::string HelpNotOpenedText(const std::string& tool, const std::string& page);

// Why a step asked for a download: the missing single texture of a
// "Texture AI" or "Bokeh Texture" step (named after the preset `clickHint`),
// else the texture pack of `codeTPack` ("TP28": "texture pack 28").
std::string MissingDownloadReason(const std::string& codeTPack, bool textureAI, bool bokehTex,
                                  const std::string& clickHint);

// "Stopped at step 2 of 3: texture pack 28 is not installed"; without a
// step number (0), "Stopped: ...".
std::string StoppedAtText(int step, int count, const std::string& reason);

}  // namespace app
