// A controls model with its pages and the controls controller, on a manual
// clock, with a recording ExeFilter: what the filter editor tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/editor/controls_controller.h"
#include "app/editor/parameter_pages.h"
#include "app/common/timer.h"
#include "chain/controls.h"
#include "support/qt_application.h"

namespace filter_editor_test {

struct EditorFixture : ::testing::Test {
    app::TManualClock clock;
    chain::TControls controls;
    bool flagTimer1Stop = false;
    std::string chosen = "Gaussian Blur";
    std::vector<std::string> runs;  // accepted ExeFilter calls
    int refusals = 0;               // the next ExeFilter calls to refuse
    int stops = 0;                  // StopPreview calls
    bool outRun = false;
    std::vector<std::pair<std::string, chain::TWriter>> writes;
    int recorder = 0;
    std::unique_ptr<app::TControlsController> controller;

    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        app::SetTimerSource(&clock);
        app::TControllerHooks hooks;
        hooks.ExeFilter = [this](const std::string& name) {
            if (refusals > 0) {
                --refusals;
                return false;
            }
            runs.push_back(name);
            return true;
        };
        hooks.ChosenFilter = [this] { return chosen; };
        hooks.OutRunActive = [this] { return outRun; };
        hooks.StopPreview = [this] { ++stops; };
        controller = std::make_unique<app::TControlsController>(controls, flagTimer1Stop, hooks);
        recorder =
            controls.Connect([this](const chain::TControl& c, chain::TWriter w) { writes.emplace_back(c.Name, w); });
    }
    void TearDown() override
    {
        controller.reset();
        app::SetTimerSource(nullptr);
    }
    int Runs() const { return static_cast<int>(runs.size()); }
};

}  // namespace filter_editor_test
