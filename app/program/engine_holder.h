// The chain engine of the program: the step registry with every step
// adapter, the executor, and the engine host made of the windows' parts.
// Made once by the program block before the windows that use it, handed to
// each as chain::TExecutor&, and freed after them.
//
// `host` is the first part of the engine host (the event loop, the pump,
// the question to the user); the windows add theirs with Hosts().Add and
// remove them before they go.
#pragma once

#include "chain/engine_host.h"
#include "chain/executor.h"
#include "chain/step_registry.h"

namespace app {

class TEngineHolder {
public:
    explicit TEngineHolder(chain::TEngineHost& host);
    TEngineHolder(const TEngineHolder&) = delete;
    TEngineHolder& operator=(const TEngineHolder&) = delete;

    chain::TStepRegistry& Registry() { return registry_; }
    chain::TEngineHostGroup& Hosts() { return hosts_; }
    chain::TExecutor& Engine() { return engine_; }

private:
    chain::TStepRegistry registry_;
    chain::TEngineHostGroup hosts_;
    chain::TExecutor engine_;
};

}  // namespace app
