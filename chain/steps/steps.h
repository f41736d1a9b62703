// Registers every step adapter family. A new family file
// chain/steps/<topic>_steps.cpp declares its Register<Topic>Steps here and
// gets one call in RegisterAllSteps (steps.cpp, marker ADD-STEP-FAMILY).
#pragma once

#include "chain/step_registry.h"

namespace chain::steps {

void RegisterAllSteps(TStepRegistry& registry);

// Families.
void RegisterGpuFilterSteps(TStepRegistry& registry);
void RegisterShaderSteps(TStepRegistry& registry);
void RegisterToolboxSteps(TStepRegistry& registry);            // toolbox_steps.cpp
void RegisterColourPointSteps(TStepRegistry& registry);        // colour_point_steps.cpp
void RegisterSmearBokehSteps(TStepRegistry& registry);         // smear_bokeh_steps.cpp
void RegisterGeometricSteps(TStepRegistry& registry);          // geometric_steps.cpp
void RegisterPainterlySteps(TStepRegistry& registry);          // painterly_steps.cpp
void RegisterTexturePackSteps(TStepRegistry& registry);        // texture_pack_steps.cpp
void RegisterTextureAISteps(TStepRegistry& registry);          // texture_ai_steps.cpp
void RegisterColourMaskSteps(TStepRegistry& registry);         // colour_mask_steps.cpp
void RegisterGradientNoiseSteps(TStepRegistry& registry);      // gradient_noise_steps.cpp
void RegisterColorsProfileSteps(TStepRegistry& registry);      // colors_profile_steps.cpp
void RegisterTextureSteps(TStepRegistry& registry);            // texture_steps.cpp
void RegisterBufferLayerSteps(TStepRegistry& registry);        // buffer_layer_steps.cpp
void RegisterWatercolorPaintingStep(TStepRegistry& registry);  // watercolor_painting_step.cpp
void RegisterArtFragmentationStep(TStepRegistry& registry);    // art_fragmentation_step.cpp
void RegisterWatercolorFrameStep(TStepRegistry& registry);     // watercolor_frame_step.cpp
void RegisterCellularSteps(TStepRegistry& registry);           // cellular_steps.cpp
void RegisterPaintingSteps(TStepRegistry& registry);           // painting_steps.cpp
void RegisterGeneratorSteps(TStepRegistry& registry);          // generator_steps.cpp
void RegisterSingleCallSteps(TStepRegistry& registry);         // single_call_steps.cpp

}  // namespace chain::steps
