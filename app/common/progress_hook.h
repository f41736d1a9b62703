// The progress hook of every long pixel pass and the live preview of apply
// runs.
//
// ApplicationProcessMessages is called once per row by the passes (after it
// they test FlagEnd). Outside an apply run (or in a submission run) it lets
// the event loop process its messages on every 40th call (TimerCount). In an
// apply run (the engine's FlagTaskRun) it processes messages on every call
// and calls PollPort every (displayed picture height div 7, at least 1)
// calls. PollPort steps the main window's progress bar by 5 (0 at its
// maximum of 50), shows the running step and the run message, and copies the
// pass's destination (pixel::DstData) into the displayed picture, or only
// waits 20 ms while the Painterly renderer or the plasma generator runs (or a
// submission run is in progress).
//
// The live copy is made only from a mapping that is in force and has the
// displayed picture's width and height; it happens at a yield, between rows
// (and between the bands of a banded pass), so no row is being written while
// it is read. FlagPollRun guards PollPort against re-entry and is cleared on
// every way out of it, also when the copy raises an error.
#pragma once

#include <string>

#include "platform/bitmap.h"

namespace chain {
class TExecutor;
}

namespace app {

// What the hook does to the main window (implemented by TBaseMainForm; tests
// use a recording view).
class TLiveView {
public:
    virtual ~TLiveView() = default;
    virtual void ProcessMessages() = 0;
    // The picture the main window shows (null when there is none).
    virtual platform::TBitmap* DisplayedPicture() = 0;
    virtual void SetProgressBar1(int value) = 0;
    virtual void SetStatusLabels(const std::string& tool, const std::string& filter) = 0;
    // The displayed picture's pixels changed (repaint it).
    virtual void PictureChanged() = 0;
    // A wait of the live preview (20 ms while a generator runs).
    virtual void Wait(int milliseconds) = 0;
};

class TProgressHook {
public:
    // The view and the engine must outlive the hook.
    TProgressHook(TLiveView& view, chain::TExecutor& engine) : view_(view), engine_(engine) {}
    ~TProgressHook();

    void ApplicationProcessMessages();
    void PollPort();

    // Sets pixel::ApplicationProcessMessages and pixel::PollPort to this
    // hook; the destructor puts the defaults back when they are still ours.
    void Install();

private:
    TLiveView& view_;
    chain::TExecutor& engine_;
    bool installed_ = false;
};

}  // namespace app
