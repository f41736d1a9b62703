/*
 * Checks TTimer against a manual clock, where time moves when a test calls Advance, and once
 * against the real Qt event loop. The fixture makes its clock the timer source before each test
 * and takes it away afterwards, so the Qt test is not left with a stopped clock. Timers are locals
 * of the test bodies and so end before the clock does.
 */
#include "app/common/timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>

using namespace app;

namespace {

struct ClockFixture : ::testing::Test {
    TManualClock clock;
    void SetUp() override { SetTimerSource(&clock); }
    void TearDown() override { SetTimerSource(nullptr); }
};

}  // namespace

TEST_F(ClockFixture, OneShotAndRepeatingTimersFireAtTheirTimes)
{
    std::string log;
    TTimer rerun(1000, false);  // a one-shot delay, like the editor's re-run timer
    rerun.OnTimer = [&] { log += "R" + std::to_string(clock.Now()) + " "; };
    TTimer tick(400, true);  // a repeating tick, like the splash's
    tick.OnTimer = [&] {
        log += "T" + std::to_string(clock.Now()) + " ";
        // Switches the timer off from inside its own callback, which must stop further ticks at
        // 1600, 2000 and so on.
        if (clock.Now() >= 1200) tick.SetEnabled(false);
    };
    rerun.SetEnabled(true);
    tick.SetEnabled(true);
    clock.Advance(999);
    EXPECT_EQ(log, "T400 T800 ");
    EXPECT_TRUE(rerun.Enabled());
    // Moves from 999 to 2999 in one go, yet the callbacks run in order of their due times and
    // Now() gives each its own time, not 2999.
    clock.Advance(2000);
    EXPECT_EQ(log, "T400 T800 R1000 T1200 ");
    EXPECT_FALSE(rerun.Enabled());  // a one-shot timer is off once it fired
    EXPECT_FALSE(tick.Enabled());
    EXPECT_EQ(clock.Pending(), 0u);
}

TEST_F(ClockFixture, EnablingAgainRestartsTheDelayAndDisablingCancels)
{
    int fired = 0;
    TTimer t(1000, false);
    t.OnTimer = [&] { ++fired; };
    t.SetEnabled(true);
    clock.Advance(600);
    t.SetEnabled(true);  // a control changed again: the delay starts over
    // The restart at 600 moved the due time from 1000 to 1600, so nothing fires at 1200 and the
    // next 400 bring it.
    clock.Advance(600);
    EXPECT_EQ(fired, 0);
    clock.Advance(400);
    EXPECT_EQ(fired, 1);
    t.SetEnabled(true);
    t.SetEnabled(false);
    clock.Advance(5000);
    EXPECT_EQ(fired, 1);
    {
        TTimer gone(10, true);
        gone.OnTimer = [&] { ++fired; };
        gone.SetEnabled(true);
    }  // destroyed while running: it never fires
    clock.Advance(100);
    EXPECT_EQ(fired, 1);
}

TEST(QtTimers, FireThroughTheEventLoop)
{
    int argc = 0;
    QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    int fired = 0;
    TTimer t(5, false);
    t.OnTimer = [&] { ++fired; };
    t.SetEnabled(true);
    QElapsedTimer wait;
    // The 5 second limit ends the loop if the timer does not fire, so the test fails instead of
    // hanging.
    wait.start();
    while (fired == 0 && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.Enabled());
    delete app;
}
