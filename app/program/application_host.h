// The engine host of the application: what the chain engine does to the
// windows, done with Qt. A run is handed to the next pass of the event loop
// (a queued call), messages are pumped with processEvents, and the engine's
// pauses are real sleeps that keep serving events (installed as
// platform::Pause). Pictures, status texts and progress go to the main
// window; questions and messages are message boxes.
#pragma once

#include <functional>

#include "chain/engine_host.h"

namespace app {

class TBaseMainForm;

class TApplicationHost : public chain::TEngineHost {
public:
    void SetMainForm(TBaseMainForm* form) { main_ = form; }
    // What a close deferred past a run does when the run has ended.
    void SetCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }
    // What a download request of a step does (the program opens the dialog
    // host's download page with the caption).
    void SetDownloadAction(std::function<void(const std::string& caption)> action)
    {
        downloadAction_ = std::move(action);
    }

    // What enabling and disabling the preset browser's tile area does (the
    // program sets the browser's scroll box).
    void SetTileAreaAction(std::function<void(bool enabled)> action) { tileAreaAction_ = std::move(action); }

    void Post(std::function<void()> task) override;
    void ProcessMessages() override;

    void SetTileAreaEnabled(bool enabled) override;
    void SetStatusPanel(bool shown) override;
    void SetStatusLabels(const std::string& tool, const std::string& filter) override;
    void SetProgress(int bar1, int bar2, int bar2Max) override;
    void SetBusyCursor(bool busy) override;
    // Every accepted run: a stop note of the run before goes.
    void StopRerunTimer() override;
    void RestoreViewSize() override;

    void ShowMainPicture(const platform::TBitmap& picture) override;
    void SetDst(const platform::TBitmap& picture) override;
    const platform::TBitmap* DisplayedPicture() const override;
    bool FlagResize() const override;
    const platform::TBitmap* FRawBitmap() const override;

    void Confirm(const std::string& text, std::function<void(bool yes)> answer) override;
    void ShowMessage(const std::string& text) override;
    void CarryOutClose() override;
    void RequestDownload(const std::string& caption) override;

    // Waits `milliseconds` while the event loop keeps running.
    static void PauseServingEvents(int milliseconds);

private:
    TBaseMainForm* main_ = nullptr;
    std::function<void()> closeAction_;
    std::function<void(const std::string&)> downloadAction_;
    std::function<void(bool)> tileAreaAction_;
};

}  // namespace app
