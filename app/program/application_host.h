// The program's part of the engine host, done with Qt: a run is handed to
// the next pass of the event loop (a queued call), messages are pumped with
// processEvents, and the engine's pauses are real sleeps that keep serving
// events (installed as platform::Pause). The status panel, status texts,
// progress and whole-picture results go to the main window, the tiles to
// the preset browser (through the tile action); questions and messages are
// message boxes. The filter editor adds its own part (its preview and
// buttons) to the engine's hosts.
#pragma once

#include <functional>

#include "chain/engine_host.h"

namespace app {

class TBaseMainForm;

class TApplicationHost : public chain::TEngineHost {
public:
    void SetMainForm(TBaseMainForm* form) { main_ = form; }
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

    // Every accepted run: the tiles are disabled, a stop note of the run
    // before goes, and an apply run shows the status panel.
    void RunStarted(chain::TRunMode mode) override;
    // The status panel is hidden, the picture view of an apply run gets its
    // size back, the tiles are enabled.
    void RunEnded(chain::TRunMode mode) override;
    void SetStatusLabels(const std::string& tool, const std::string& filter) override;
    void SetProgress(int bar1, int bar2, int bar2Max) override;
    void SetBusyCursor(bool busy) override;

    void ShowMainPicture(const platform::TBitmap& picture) override;
    // The Painterly step's canvas of an apply run paints the main picture.
    void ShowLiveCanvas(const platform::TBitmap& canvas) override;

    void Confirm(const std::string& text, std::function<void(bool yes)> answer) override;
    void ShowMessage(const std::string& text) override;
    void RequestDownload(const std::string& caption) override;

    // Waits `milliseconds` while the event loop keeps running.
    static void PauseServingEvents(int milliseconds);

private:
    void SetTileAreaEnabled(bool enabled);

    TBaseMainForm* main_ = nullptr;
    bool applyRun_ = false;
    std::function<void(const std::string&)> downloadAction_;
    std::function<void(bool)> tileAreaAction_;
};

}  // namespace app
