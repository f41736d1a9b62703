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
void RegisterToolboxSteps(TStepRegistry& registry);       // toolbox_steps.cpp
void RegisterColourPointSteps(TStepRegistry& registry);   // colour_point_steps.cpp
void RegisterSmearBokehSteps(TStepRegistry& registry);    // smear_bokeh_steps.cpp
void RegisterGeometricSteps(TStepRegistry& registry);     // geometric_steps.cpp

}  // namespace chain::steps
