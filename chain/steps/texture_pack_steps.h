// Steps that draw with downloaded texture packs: "Brush Stroke Texture" and
// "Brush Stroke Texture 2" repaint the picture with the brush-stroke maps of
// the chosen style (packs "TP22".."TP27"), "Watercolor Pattern" lays a
// watercolour paper of pack "TP28" over it in a new layer.
//
// A pack is installed when its marker (code + ".cfg") is in the texture
// folder (pixel::GetTexturePath). Each step names its pack in CodeTPack and
// CodeTPackEx first; a missing pack stops the run (FlagEnd, FlagStop) and
// asks the host for the download page ("Download Texture Pack"), which reads
// CodeTPack; the picture passes unchanged. A frame, map or pattern missing
// from an installed pack is reported through the host (the texture message
// of LoadImage, naming the file) and the picture passes unchanged, with no
// layer added. A list with no chosen item uses its first item (ChosenIndex).
#pragma once

#include <string>

#include "chain/step_run.h"

namespace chain::steps {

inline constexpr const char* BrushFrameName = "Frame2.dvt";
inline constexpr const char* WatercolorPack = "TP28";

// code + "-1.dvt," ... code + "-N.dvt" without a comma after the last; empty
// for N below 1.
std::string MakeMap(const std::string& code, int count);
// True when the marker of the pack is in the texture folder.
bool PackInstalled(const std::string& code);

void ExeBrushStrokeTexture(TStepRun& run);
void ExeBrushStrokeTexture2(TStepRun& run);
void ExeWatercolorPattern(TStepRun& run);

}  // namespace chain::steps
