/*
 * Fills one registry by passing the same object to each family's function in turn; the families
 * shown here only add pairs of a step name and the function that runs it.
 */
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
    RegisterPainterlySteps(registry);
    // Works with downloaded packs; the next call covers textures made for one preset, and
    // RegisterTextureSteps those of the data folder.
    RegisterTexturePackSteps(registry);
    RegisterTextureAISteps(registry);
    RegisterColourMaskSteps(registry);
    RegisterGradientNoiseSteps(registry);
    RegisterColorsProfileSteps(registry);
    RegisterTextureSteps(registry);
    RegisterBufferLayerSteps(registry);
    RegisterWatercolorPaintingStep(registry);
    RegisterArtFragmentationStep(registry);
    RegisterWatercolorFrameStep(registry);
    RegisterCellularSteps(registry);
    RegisterPaintingSteps(registry);
    RegisterGeneratorSteps(registry);
    RegisterSingleCallSteps(registry);
}

}  // namespace chain::steps
