// What the chain engine needs of the user interface, as one narrow
// interface: the application implements it with its windows, tests with a
// recording host, tools/chainrun with a console host. Every member has a
// harmless default, so the engine runs headless with a plain TEngineHost.
//
// The members are the engine's needs, not widgets: the event loop (post a
// task, pump once), the run's start and end (the windows set the controls
// around a run), the buttons a run disables, busy signs, status texts and
// progress, the pictures a run shows, the user (a question, a message, a
// download), what the edit tree's choice shows, and a deferred close. The pauses between steps go through the
// platform's pause hook.
//
// The engine calls these only on the user-interface thread. Post is the
// hand-over of a run to the next pass of the event loop; the default runs
// the task at once (a headless run then completes inside Run).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace chain {

using platform::TBitmap;

// The three run modes: a preview on the crop, an apply run on the whole
// picture, a submission run on the dialog host's picture.
enum class TRunMode { Preview, Apply, Submission };

// Buttons whose enabled state follows a run.
enum class TEngineButton { Generate, Library, FUndo, FRedo, New, Delete, Up, Down };

class TEngineHost {
public:
    virtual ~TEngineHost() = default;

    // Event loop: queue a task for the next pass; pump pending messages once.
    virtual void Post(std::function<void()> task) { task(); }
    virtual void ProcessMessages() {}

    // A run was accepted (before its first step is prepared): the windows
    // refuse what a run forbids (the preset browser's tiles, the editor's
    // re-run timer) and an apply run shows the status panel.
    virtual void RunStarted(TRunMode /*mode*/) {}
    // The run's common tail is done: the controls around a run are given
    // back (the status panel hidden, "Apply" reads "Apply" again, the
    // picture view of an apply run its size again, the tiles enabled).
    virtual void RunEnded(TRunMode /*mode*/) {}
    virtual void SetButtonEnabled(TEngineButton /*button*/, bool /*enabled*/) {}
    // Busy signs: over the preview during a preview; over the main picture
    // while a step waits (a shader's compile).
    virtual void SetBusyIndicator(bool /*shownAndEnabled*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    // Status texts (the running step, the running filter) and progress (the
    // pass bar of ProgressBar1Max steps, the chain bar of bar2Max steps).
    virtual void SetStatusLabels(const std::string& /*tool*/, const std::string& /*filter*/) {}
    virtual void SetProgress(int /*bar1*/, int /*bar2*/, int /*bar2Max*/) {}

    // Pictures: a preview result, a whole-picture result (a copy is kept by
    // the window), the Painterly step's live canvas.
    virtual void ShowPreview(const TBitmap& /*preview*/) {}
    virtual void ShowMainPicture(const TBitmap& /*picture*/) {}
    virtual void ShowLiveCanvas(const TBitmap& /*canvas*/) {}

    // The user. Confirm returns at once; answer is called when the user
    // answers (never, by default). ShowMessage: an error with one "OK".
    virtual void Confirm(const std::string& /*text*/, std::function<void(bool yes)> /*answer*/) {}
    virtual void ShowMessage(const std::string& /*text*/) {}
    // Opens the download page with this window caption (a texture pack or a
    // single texture is missing).
    virtual void RequestDownload(const std::string& /*caption*/) {}
    // A step line whose name matches no registered adapter was skipped.
    virtual void UnknownStep(const std::string& /*name*/) {}
    // A control's enabled state (view state only) changed.
    virtual void ControlEnabledChanged(const std::string& /*name*/, bool /*enabled*/) {}
    // The chain model loaded a step of the edit tree into the controls: the
    // editor shows its filter (no run).
    virtual void StepLoaded(const std::string& /*filter*/) {}
    // An item of the edit tree was chosen: colour picking ends.
    virtual void ClearColorPick() {}
    // A close of the editor that was deferred past a run is carried out now.
    virtual void CarryOutClose() {}
};

// Several hosts as one: each window implements the part that is its own.
// The event loop, the pump and the question to the user are the first
// host's; every other member goes to every host, in the order they were
// added.
class TEngineHostGroup : public TEngineHost {
public:
    explicit TEngineHostGroup(TEngineHost& first) : hosts_{&first} {}
    void Add(TEngineHost& host) { hosts_.push_back(&host); }
    void Remove(TEngineHost& host);

    void Post(std::function<void()> task) override { hosts_.front()->Post(std::move(task)); }
    void ProcessMessages() override { hosts_.front()->ProcessMessages(); }
    void Confirm(const std::string& text, std::function<void(bool yes)> answer) override
    {
        hosts_.front()->Confirm(text, std::move(answer));
    }

    void RunStarted(TRunMode mode) override { Each(&TEngineHost::RunStarted, mode); }
    void RunEnded(TRunMode mode) override { Each(&TEngineHost::RunEnded, mode); }
    void SetButtonEnabled(TEngineButton button, bool enabled) override
    {
        Each(&TEngineHost::SetButtonEnabled, button, enabled);
    }
    void SetBusyIndicator(bool shown) override { Each(&TEngineHost::SetBusyIndicator, shown); }
    void SetBusyCursor(bool busy) override { Each(&TEngineHost::SetBusyCursor, busy); }
    void SetStatusLabels(const std::string& tool, const std::string& filter) override
    {
        Each(&TEngineHost::SetStatusLabels, tool, filter);
    }
    void SetProgress(int bar1, int bar2, int bar2Max) override { Each(&TEngineHost::SetProgress, bar1, bar2, bar2Max); }
    void ShowPreview(const TBitmap& preview) override { Each(&TEngineHost::ShowPreview, preview); }
    void ShowMainPicture(const TBitmap& picture) override { Each(&TEngineHost::ShowMainPicture, picture); }
    void ShowLiveCanvas(const TBitmap& canvas) override { Each(&TEngineHost::ShowLiveCanvas, canvas); }
    void ShowMessage(const std::string& text) override { Each(&TEngineHost::ShowMessage, text); }
    void RequestDownload(const std::string& caption) override { Each(&TEngineHost::RequestDownload, caption); }
    void UnknownStep(const std::string& name) override { Each(&TEngineHost::UnknownStep, name); }
    void ControlEnabledChanged(const std::string& name, bool enabled) override
    {
        Each(&TEngineHost::ControlEnabledChanged, name, enabled);
    }
    void StepLoaded(const std::string& filter) override { Each(&TEngineHost::StepLoaded, filter); }
    void ClearColorPick() override { Each(&TEngineHost::ClearColorPick); }
    void CarryOutClose() override { Each(&TEngineHost::CarryOutClose); }

private:
    template <typename... A, typename... B>
    void Each(void (TEngineHost::*member)(A...), B&&... args)
    {
        // The hosts as they were when the call began.
        const std::vector<TEngineHost*> hosts = hosts_;
        for (TEngineHost* h : hosts) (h->*member)(args...);
    }
    std::vector<TEngineHost*> hosts_;
};

inline void TEngineHostGroup::Remove(TEngineHost& host)
{
    for (auto it = hosts_.begin() + 1; it != hosts_.end(); ++it)
        if (*it == &host) {
            hosts_.erase(it);
            return;
        }
}

}  // namespace chain
