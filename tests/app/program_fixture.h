// The fixture of the tests that build the whole program: a fresh home, a
// manual clock for every window timer, the step codes, the host flags and the
// run services cleared before and after.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "app/common/program_codes.h"
#include "app/common/timer.h"
#include "pixel/services.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace app_test {

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        QApplication::setQuitOnLastWindowClosed(false);
        app::SetTimerSource(&clock);
        Clear();
    }
    void TearDown() override
    {
        app::SetTimerSource(nullptr);
        Clear();
    }

    TempHome home;
    app::TManualClock clock;

private:
    static void Clear()
    {
        app::cp.Clear();
        app::FlagFromHost = app::FlagFromHostMac = false;
        pixel::ResetServices();
    }
};

}  // namespace app_test
