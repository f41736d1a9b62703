// Texts the main window tells the user about its own state (no widgets):
// why a run stopped before its end.
#pragma once

#include <string>

namespace app {

// Why a step asked for a download: the missing single texture of a
// "Texture AI" or "Bokeh Texture" step (named after the preset `clickHint`),
// else the texture pack of `codeTPack` ("TP28": "texture pack 28").
std::string MissingDownloadReason(const std::string& codeTPack, bool textureAI, bool bokehTex,
                                  const std::string& clickHint);

// "Stopped at step 2 of 3: texture pack 28 is not installed"; without a
// step number (0), "Stopped: ...".
std::string StoppedAtText(int step, int count, const std::string& reason);

}  // namespace app
