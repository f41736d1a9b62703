#include "chain/steps/steps.h"

namespace chain::steps {

void RegisterAllSteps(TStepRegistry& registry)
{
    // ADD-STEP-FAMILY: one call per family, in any order.
    RegisterGpuFilterSteps(registry);
    RegisterShaderSteps(registry);
    RegisterToolboxSteps(registry);
    RegisterColourPointSteps(registry);
    RegisterSmearBokehSteps(registry);
    RegisterGeometricSteps(registry);
}

}  // namespace chain::steps
