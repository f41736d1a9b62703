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
void RegisterTextureSteps(TStepRegistry& registry);
void RegisterBufferLayerSteps(TStepRegistry& registry);
void RegisterWatercolorPaintingStep(TStepRegistry& registry);
void RegisterArtFragmentationStep(TStepRegistry& registry);
void RegisterWatercolorFrameStep(TStepRegistry& registry);

}  // namespace chain::steps
