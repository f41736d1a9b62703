// "Texture AI" and "Bokeh Texture": one texture made for one preset, laid
// over the picture in a new layer (opacity "TrackBar55", blend mode "cbbtai"
// + 1). The texture is the file ClickHint + ".dvt" of the texture folder
// (pixel::GetTexturePath), downloaded on demand.
//
// The steps run only inside a chain picked with such a step
// (FlagTextureAIinList / FlagBokehTexInList); elsewhere they show their
// refusal and the picture passes unchanged, the step's flag untouched. While
// a step runs its flag (FlagTextureAI / FlagBokehTex) is set; a missing
// texture stops the run (FlagEnd, FlagStop), asks the host for the download
// page with the step's caption and leaves the flag set (it tells the page
// what to fetch). In a submission run no texture is named: nothing is loaded
// and the layer holds the picture. A name that is not a plain file name
// loads nothing either (reported as a missing texture file, no download).
//
// "Bokeh Texture" keeps the picture's alpha and, with "Maintain the aspect
// ratio." (CheckBox43, read after the refresh) on a portrait picture, turns
// the texture by 90 degrees clockwise (RotateClockwise) before stretching it.
#pragma once

#include "chain/step_run.h"

namespace chain::steps {

inline constexpr const char* TextureAIRefusal = "This filter is not compatible with Texture AI.";
inline constexpr const char* BokehTexRefusal = "This filter is not compatible with Bokeh Texture.";
inline constexpr const char* TextureAICaption = "Download this Texture AI";
inline constexpr const char* BokehTexCaption = "Download this Bokeh Texture";

// The bitmap turned by 90 degrees clockwise: width and height swap, the
// top-left pixel goes to the top-right corner.
TBitmap RotateClockwise(const TBitmap& bitmap);

void ExeTextureAI(TStepRun& run);
void ExeBokehTex(TStepRun& run);

}  // namespace chain::steps
