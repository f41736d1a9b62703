// A chain engine for tests: a settings folder of its own (the undo manager
// keeps its files there), fresh run services, a recording host and a
// registry the test fills with its own adapters before Make().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chain/executor.h"
#include "chain/step_registry.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "support/recording_host.h"

namespace testing_support {

class EngineFixture : public FreshServices {
protected:
    ParamsFolder params_{"engine_fixture"};
    chain::TStepRegistry registry_;
    RecordingHost host_;
    std::unique_ptr<chain::TExecutor> engine_;

    chain::TExecutor& Make()
    {
        engine_ = std::make_unique<chain::TExecutor>(registry_, host_);
        return *engine_;
    }
    void TearDown() override
    {
        engine_.reset();
        FreshServices::TearDown();
    }
    // The chain: these lines, then the final-stage line; the first step is
    // selected and nothing is shown in the editor.
    void SetChain(const std::vector<std::string>& lines)
    {
        engine_->Chain.SourceList = lines;
        engine_->Chain.SourceList.push_back("QX=null");
        engine_->Chain.InitEditTree();
    }
    // The mode of the next Request (a preview when none is named), as a
    // window names it when it asks for a run.
    void Mode(chain::TRunMode mode) { mode_ = mode; }
    chain::TRunRequest Request(const std::string& filter)
    {
        const chain::TRunMode mode = mode_;
        mode_ = chain::TRunMode::Preview;
        return engine_->Run(mode, filter);
    }
    chain::TRunMode mode_ = chain::TRunMode::Preview;
};

}  // namespace testing_support
