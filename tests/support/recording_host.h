// An engine host for tests: records what the engine does to the windows and
// holds handed-over runs until the test lets the event loop run
// (RunPosted). Hooks let a test act from inside the engine's message pumps
// (OnProcessMessages) or answer the stop question (ConfirmAnswer).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chain/engine_host.h"

namespace testing_support {

class RecordingHost : public chain::TEngineHost {
public:
    // Post runs tasks at once when true (headless behaviour).
    bool RunPostedAtOnce = false;
    std::deque<std::function<void()>> Posted;
    int ProcessMessagesCalls = 0;
    std::function<void()> OnProcessMessages;
    std::function<void(chain::TRunMode)> OnRunStarted;

    std::map<chain::TEngineButton, bool> Buttons;
    std::string GenerateText;
    bool TileAreaEnabled = true;
    bool BusyIndicator = false;
    bool StatusPanel = false;
    bool BusyCursor = false;
    std::vector<bool> BusyCursorHistory;
    std::string LabelTool, LabelFilter;
    std::vector<std::string> LabelToolHistory;
    int Bar1 = 0, Bar2 = 0, Bar2Max = 0;
    int RerunTimerStops = 0;

    int PreviewShows = 0;
    platform::TBitmap LastPreview;
    int MainPictureShows = 0;
    platform::TBitmap LastMainPicture;
    int ViewRestores = 0;

    std::vector<std::string> Confirmations;
    std::function<void(bool)> PendingAnswer;
    std::vector<std::string> Messages;
    std::vector<std::string> Downloads;
    std::vector<std::string> Unknown;
    int Closes = 0;
    std::vector<std::string> StepsLoaded;  // the filters of the steps loaded from the edit tree
    int ColorPickClears = 0;

    // Runs the queued tasks (and the ones they queue) in order.
    void RunPosted()
    {
        while (!Posted.empty()) {
            auto task = std::move(Posted.front());
            Posted.pop_front();
            task();
        }
    }

    void Post(std::function<void()> task) override
    {
        if (RunPostedAtOnce) {
            task();
        } else {
            Posted.push_back(std::move(task));
        }
    }
    void ProcessMessages() override
    {
        ++ProcessMessagesCalls;
        if (OnProcessMessages) OnProcessMessages();
    }
    void SetButtonEnabled(chain::TEngineButton b, bool enabled) override { Buttons[b] = enabled; }
    // What the application's windows do at a run's start and end, kept as
    // the state they show.
    void RunStarted(chain::TRunMode mode) override
    {
        TileAreaEnabled = false;
        ++RerunTimerStops;
        if (mode == chain::TRunMode::Apply) StatusPanel = true;
        if (OnRunStarted) OnRunStarted(mode);
    }
    void RunEnded(chain::TRunMode mode) override
    {
        StatusPanel = false;
        GenerateText = "&Apply this filter settings to the image.";
        if (mode == chain::TRunMode::Apply) ++ViewRestores;
        TileAreaEnabled = true;
    }
    void SetBusyIndicator(bool shown) override { BusyIndicator = shown; }
    void SetBusyCursor(bool busy) override
    {
        BusyCursor = busy;
        BusyCursorHistory.push_back(busy);
    }
    void SetStatusLabels(const std::string& tool, const std::string& filter) override
    {
        LabelTool = tool;
        LabelFilter = filter;
        LabelToolHistory.push_back(tool);
    }
    void SetProgress(int bar1, int bar2, int bar2Max) override
    {
        Bar1 = bar1;
        Bar2 = bar2;
        Bar2Max = bar2Max;
    }
    void ShowPreview(const platform::TBitmap& preview) override
    {
        ++PreviewShows;
        LastPreview = preview;
    }
    void ShowMainPicture(const platform::TBitmap& picture) override
    {
        ++MainPictureShows;
        LastMainPicture = picture;
    }
    void Confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        Confirmations.push_back(text);
        PendingAnswer = std::move(answer);
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Downloads.push_back(caption); }
    void UnknownStep(const std::string& name) override { Unknown.push_back(name); }
    void CarryOutClose() override { ++Closes; }
    void StepLoaded(const std::string& filter) override { StepsLoaded.push_back(filter); }
    void ClearColorPick() override { ++ColorPickClears; }

    bool Enabled(chain::TEngineButton b) const
    {
        const auto it = Buttons.find(b);
        return it == Buttons.end() || it->second;
    }
};

}  // namespace testing_support
