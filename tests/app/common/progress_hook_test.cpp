/*
 * Drives the progress hook with a recording view and checks when it pumps messages, steps the bar
 * and copies the running picture. Control goes from pixel::ApplicationProcessMessages or PollPort
 * into the hook, which reads the flags in engine.Internals() and calls back into the view. Hook
 * and tests also share globals of pixel, such as TimerCount and the generator flags, so the tests
 * set these before a run. Calls through pixel reach the hook after Install; calling hook.PollPort
 * directly needs no Install.
 */
#include "app/common/progress_hook.h"

#include <gtest/gtest.h>

#include "chain/executor.h"
#include "chain/step_registry.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"
#include "support/fresh_services.h"

namespace {

using platform::TBitmap;

// A main window as the hook sees it: counts and records what it is asked.
class RecordingView : public app::TLiveView {
public:
    void ProcessMessages() override
    {
        // The call number comes from Run, so pumpCalls tells on which calls the pump ran as well
        // as how often.
        ++pumps;
        pumpCalls.push_back(call);
    }
    // The hook gets the address of the member itself, so what it copies shows up in view.picture.
    TBitmap* DisplayedPicture() override { return &picture; }
    void SetProgressBar1(int value) override { bars.push_back(value); }
    void SetStatusLabels(const std::string& tool, const std::string& filter) override
    {
        labelTool = tool;
        labelFilter = filter;
    }
    void PictureChanged() override { ++changes; }
    // Waits are added up, not slept, so a test can check them without taking the time.
    void Wait(int milliseconds) override { waited += milliseconds; }

    TBitmap picture;
    int call = 0;  // the hook call being made (set by the test)
    int pumps = 0;
    std::vector<int> pumpCalls;
    std::vector<int> bars;
    std::string labelTool, labelFilter;
    int changes = 0;
    int waited = 0;
};

class ProgressHookTest : public testing_support::FreshServices {
protected:
    // The order matters: the engine is built from the registry and host, and the hook from the
    // view and engine. Destruction runs backwards, so the hook goes before the objects it uses.
    chain::TStepRegistry registry;
    chain::TEngineHost host;
    chain::TExecutor engine{registry, host};
    RecordingView view;
    app::TProgressHook hook{view, engine};

    // Calls the hook n times; returns the calls (1-based) on which PollPort
    // stepped the progress bar.
    std::vector<int> Run(int n)
    {
        std::vector<int> polls;
        for (int i = 1; i <= n; ++i) {
            view.call = i;
            // A poll is noticed by the bar list growing, so a step that wraps to 0 counts too.
            const size_t before = view.bars.size();
            pixel::ApplicationProcessMessages();
            if (view.bars.size() != before) polls.push_back(i);
        }
        return polls;
    }
};

TEST_F(ProgressHookTest, PreviewPumpsEveryFortiethCallAndNeverPolls)
{
    hook.Install();
    // A height of 700 would poll on call 100 of an apply run, so 130 calls are enough to show that
    // a preview does not.
    view.picture.SetSize(10, 700);
    EXPECT_TRUE(Run(130).empty());
    EXPECT_EQ(view.pumpCalls, (std::vector<int>{40, 80, 120}));
    // The count starts over at each pump: 130 calls less the 120 up to the last pump leave 10.
    EXPECT_EQ(pixel::TimerCount, 10);
    // A direct call (the bokeh filters) outside an apply run changes nothing.
    pixel::PollPort();
    EXPECT_TRUE(view.bars.empty());
    EXPECT_FALSE(engine.Internals().FlagPollRun);
}

TEST_F(ProgressHookTest, ApplyRunPumpsEveryCallAndPollsBySeventhsOfTheHeight)
{
    hook.Install();
    engine.Internals().FlagTaskRun = true;
    struct Case {
        int height;
        int calls;
        // The interval is the height divided by 7 in whole numbers: 700 gives 100, and 14 gives 2,
        // so five calls poll on 2 and 4.
        std::vector<int> polls;
    } cases[] = {
        {700, 250, {100, 200}},
        {3, 3, {1, 2, 3}},     // fewer than 7 rows: every call
        {0, 2, {1, 2}},        // no picture at all
        {14, 5, {2, 4}},
    };
    for (const Case& c : cases) {
        // Assigning a new value empties the records but keeps the object's address, so the
        // installed hook still reaches this view.
        view = RecordingView();
        view.picture.SetSize(4, c.height);
        engine.Internals().ProgressBar1 = 0;
        // A count left by the case before would shift the calls on which this one polls.
        pixel::TimerCount = 0;
        EXPECT_EQ(Run(c.calls), c.polls) << c.height;
        EXPECT_EQ(view.pumps, c.calls) << c.height;
    }
}

TEST_F(ProgressHookTest, SubmissionRunsPumpLikePreviews)
{
    hook.Install();
    engine.Internals().FlagTaskRun = true;
    engine.Internals().FlagOutLibrary = true;
    // With 7 rows an apply run would poll on every call, so the empty result shows that
    // FlagOutLibrary overrides FlagTaskRun here.
    view.picture.SetSize(4, 7);
    EXPECT_TRUE(Run(80).empty());
    EXPECT_EQ(view.pumpCalls, (std::vector<int>{40, 80}));
}

TEST_F(ProgressHookTest, PollPortStepsTheBarShowsLabelsAndWraps)
{
    engine.Internals().FlagTaskRun = true;
    engine.Internals().ToolName = "Perform Stage : Emboss";
    engine.Internals().MessagePanelCaption = "Filter <x> is running. ";
    engine.Internals().ProgressBar1 = 35;
    for (int i = 0; i < 3; ++i) hook.PollPort();
    EXPECT_EQ(view.bars, (std::vector<int>{40, 45, 0}));  // 45 + 5 reaches 50: straight to 0
    // The tool name gets a full stop and a space added, while the filter caption is shown as it
    // stands.
    EXPECT_EQ(view.labelTool, "Perform Stage : Emboss. ");
    EXPECT_EQ(view.labelFilter, "Filter <x> is running. ");
    EXPECT_FALSE(engine.Internals().FlagPollRun);

    // Found set, the flag is only cleared.
    engine.Internals().FlagPollRun = true;
    hook.PollPort();
    // The three steps are those of the loop above; the call that found the flag set returned
    // without a fourth.
    EXPECT_EQ(view.bars.size(), 3u);
    EXPECT_FALSE(engine.Internals().FlagPollRun);
}

TEST_F(ProgressHookTest, LiveCopyTakesOnlyAMappingOfTheDisplayedSize)
{
    engine.Internals().FlagTaskRun = true;
    view.picture.SetSize(3, 2);
    // A pitch of 24 is more than three pixels need, so copying the picture as one block would
    // misplace the second row.
    TBitmap pass = TBitmap::WithPitch(3, 2, 24);  // padded rows: copied by row
    // Each pixel gets its own value, 10 * y + x in the low bits, so a swapped row or column shows:
    // x = 2, y = 1 holds 12.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) pass.ScanLine(y)[x] = 0xFF000000u + static_cast<uint32_t>(10 * y + x);
    {
        // The mapping lasts until the end of this block, so the poll has to happen inside it.
        pixel::ScopedMap map(pass, pixel::DstData);
        hook.PollPort();
    }
    EXPECT_EQ(view.changes, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(view.picture.ScanLine(y)[x], 0xFF000000u + static_cast<uint32_t>(10 * y + x));

    // Unmapped (the pass has ended): nothing is read.
    view.picture.Clear(0xFFFFFFFFu);
    hook.PollPort();
    EXPECT_EQ(view.picture.ScanLine(0)[0], 0xFFFFFFFFu);
    // Another size: nothing is copied, the bar still moves.
    TBitmap other(5, 2);
    {
        pixel::ScopedMap map(other, pixel::DstData);
        hook.PollPort();
    }
    EXPECT_EQ(view.picture.ScanLine(0)[0], 0xFFFFFFFFu);
    EXPECT_EQ(view.changes, 1);
    // One step for each of the three polls, whether or not a picture was copied.
    EXPECT_EQ(view.bars.size(), 3u);
}

TEST_F(ProgressHookTest, GeneratorsAndSubmissionsWaitInsteadOfCopying)
{
    engine.Internals().FlagTaskRun = true;
    view.picture.SetSize(2, 2);
    view.picture.Clear(0xFF0000FFu);
    // The pass has the displayed size and is mapped, so a copy would be possible; the flags alone
    // hold it back.
    TBitmap pass(2, 2);
    pass.Clear(0xFFFF0000u);
    pixel::ScopedMap map(pass, pixel::DstData);
    pixel::FlagPainterly = 1;
    hook.PollPort();
    pixel::FlagPainterly = 0;
    pixel::FlagRunPlasma = 1;
    hook.PollPort();
    pixel::FlagRunPlasma = 0;  // the generator's own flag, cleared as it leaves
    // The total of both polls, one made under each flag.
    EXPECT_EQ(view.waited, 40);
    EXPECT_EQ(view.changes, 0);
    EXPECT_EQ(view.picture.ScanLine(0)[0], 0xFF0000FFu);
    // Waiting takes the place of the copy, not of the step: the bar still moves by 5 each time.
    EXPECT_EQ(view.bars, (std::vector<int>{5, 10}));
}

TEST_F(ProgressHookTest, FlagPollRunIsClearedWhenTheViewThrows)
{
    // Throws from the label call, in the middle of a poll, when the hook has already set its flag.
    class ThrowingView : public RecordingView {
        void SetStatusLabels(const std::string&, const std::string&) override { throw std::runtime_error("broken"); }
    } throwing;
    app::TProgressHook bad(throwing, engine);
    engine.Internals().FlagTaskRun = true;
    EXPECT_THROW(bad.PollPort(), std::runtime_error);
    // A flag left set would make the next poll clear it and do nothing else.
    EXPECT_FALSE(engine.Internals().FlagPollRun);
}

TEST_F(ProgressHookTest, InstallSetsTheHooksAndTheDestructorPutsDefaultsBack)
{
    {
        // The fixture's own hook is not installed here, so after this block no hook is left that
        // could reach the view.
        app::TProgressHook local(view, engine);
        local.Install();
        engine.Internals().FlagTaskRun = true;
        view.picture.SetSize(1, 1);
        pixel::ApplicationProcessMessages();
        EXPECT_EQ(view.pumps, 1);
    }
    const int before = pixel::TimerCount;
    pixel::ApplicationProcessMessages();
    // The default function just counts the call, and the view's pump count stays at 1.
    EXPECT_EQ(pixel::TimerCount, before + 1);
    pixel::PollPort();
    EXPECT_EQ(view.pumps, 1);
}

}  // namespace
