// Bonus packs: a ZIP archive with the extension "vrxbp" holding preset files
// (".vrx") and their hint pictures (".jpg") in any folder structure,
// installed into the user's bonus-pack folder (GetPathMyBonusPacks).
//
// A pack goes through the one safe extractor: every entry name is checked
// first (no absolute name, "..", link or backslash), the pack is extracted
// into a staging folder, and only a pack extracted whole is merged into the
// folder (files of the same name replaced, all others kept). A pack that is
// not a ZIP archive, is damaged or holds an unsafe entry is refused whole,
// with the reason; the folder is then unchanged.
#pragma once

#include <string>

namespace app {

// Installs the pack into `folder` (created with all missing levels). False,
// with a message for the user in `error`, when the pack was refused.
bool InstallBonusPackFile(const std::string& pack, const std::string& folder, std::string* error);

}  // namespace app
