/*
 * Words the message for a stopped run: one function picks the reason a download is needed, the
 * other puts the step position before a reason.
 */
#include "app/main_window/status_texts.h"

namespace app {

std::string MissingDownloadReason(const std::string& codeTPack, bool textureAI, bool bokehTex,
                                  const std::string& clickHint)
{
    if (textureAI) return "the Texture AI texture \"" + clickHint + "\" is not installed";
    if (bokehTex) return "the Bokeh texture \"" + clickHint + "\" is not installed";
    // A bare "TP" has no number to show, so it gets the general reason below.
    if (codeTPack.size() > 2 && codeTPack.compare(0, 2, "TP") == 0)
        return "texture pack " + codeTPack.substr(2) + " is not installed";
    return "a download is missing";
}

std::string StoppedAtText(int step, int count, const std::string& reason)
{
    if (step <= 0) return "Stopped: " + reason;
    return "Stopped at step " + std::to_string(step) + " of " + std::to_string(count) + ": " + reason;
}

}  // namespace app
