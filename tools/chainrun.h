// chainrun: runs a chain over a picture without any window, as an apply run
// with the pauses at 0, and writes the result as PNG.
//
//   chainrun [--tools DIR] [--textures DIR] [--shaders DIR] [--compression N] <picture> <preset.vrx> <output.png>
//   chainrun [--tools DIR] [--textures DIR] [--shaders DIR] [--compression N] <picture> --lines <steps.txt | -> <output.png>
//
// The chain comes from a preset file or from step lines given as text (one
// per line; whole-line quotes are removed and the final-stage line added
// when missing), and takes the preset browser's path: ClickHint from the
// file name, the two "in list" flags, the edit tree, SetSourceList.
// --tools names the data folder (built-in textures in Data/Textures);
// --textures the folder of downloaded texture packs and textures (the
// settings folder's "Textures"; without it none is installed); --shaders
// the shader folder (the shader files with their child picture; without it
// the data folder's Data/Shaders). The colour-profile and shader lists are
// filled as the editor fills them.
// A download request is printed with what it would fetch: the pack code or
// the preset's texture file.
// --compression is the zlib level 0..9 of the written PNG (default 1: fast).
//
// Exit status: 0 the chain ran to its end; 1 it did not: a step stopped the
// run (a download request or a stop), an error escaped, a message was shown
// to the user, or a step name matched no adapter (they are listed), after the
// host's messages were printed; 2 wrong usage or unreadable input.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chain/step_registry.h"

namespace chainrun {

// The display name of a preset path: file name without folder and
// extension, cut before the first "@".
std::string DisplayName(const std::string& path);

// The whole tool over a registry (the program passes every built step;
// tests add their own).
int Main(const std::vector<std::string>& args, const chain::TStepRegistry& registry, std::ostream& out,
         std::ostream& err);

}  // namespace chainrun
