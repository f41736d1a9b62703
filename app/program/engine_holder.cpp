#include "app/program/engine_holder.h"

#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "platform/rtl_random.h"

namespace app {

namespace {

chain::TStepRegistry& Registered(chain::TStepRegistry& registry)
{
    chain::steps::RegisterAllSteps(registry);
    return registry;
}

}  // namespace

TEngineHolder::TEngineHolder(chain::TEngineHost& host) : hosts_(host), engine_(Registered(registry_), hosts_)
{
    engine_.Codec.VariantX = platform::rtl::Random(10000);
    engine_.Codec.VariationX = 1000;
    // The program fills the lists of the colour profiles and the shaders:
    // nothing of it may request a run.
    chain::TControls::TProgramWrite scope(engine_.Controls);
    chain::steps::InitCommonColor(engine_.Controls);
    chain::steps::InitShader(engine_.Controls);
}

}  // namespace app
