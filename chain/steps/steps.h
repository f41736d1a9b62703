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
void RegisterCellularSteps(TStepRegistry& registry);
void RegisterPaintingSteps(TStepRegistry& registry);
void RegisterGeneratorSteps(TStepRegistry& registry);
void RegisterSingleCallSteps(TStepRegistry& registry);

}  // namespace chain::steps
