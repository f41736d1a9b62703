// What the chain engine does to windows and to the user, as one narrow
// interface: the application implements it with its widgets, tests with a
// recording host, tools/chainrun with a console host. Every member has a
// harmless default, so the engine runs headless with a plain TEngineHost.
//
// The engine calls these only on the user-interface thread. Post is the
// hand-over of a run to the next pass of the event loop; the default runs
// the task at once (a headless run then completes inside ExeFilter).
#pragma once

#include <functional>
#include <string>

#include "platform/bitmap.h"

namespace chain {

using platform::TBitmap;

// Buttons whose enabled state follows a run.
enum class TEngineButton { Generate, Library, FUndo, FRedo, New, Delete, Up, Down };

class TEngineHost {
public:
    virtual ~TEngineHost() = default;

    // Event loop: queue a task for the next pass; pump pending messages once.
    virtual void Post(std::function<void()> task) { task(); }
    virtual void ProcessMessages() {}

    // Buttons, indicators, status texts and progress bars around a run.
    virtual void SetButtonEnabled(TEngineButton /*button*/, bool /*enabled*/) {}
    virtual void SetGenerateText(const std::string& /*text*/) {}  // btnGenerate's caption
    virtual void SetTileAreaEnabled(bool /*enabled*/) {}          // the preset browser's tiles
    virtual void SetBusyIndicator(bool /*shownAndEnabled*/) {}    // AniIndicator1 over the preview
    virtual void SetStatusPanel(bool /*shown*/) {}                // PanelStatut
    virtual void SetStatusLabels(const std::string& /*tool*/, const std::string& /*filter*/) {
    }                                                                         // LabelTool, LabelFilter
    virtual void SetProgress(int /*bar1*/, int /*bar2*/, int /*bar2Max*/) {}  // ProgressBar1, ProgressBar2
    // The busy cursor over the main window's picture view (ImageContainer).
    virtual void SetBusyCursor(bool /*busy*/) {}
    // The editor's re-run timer: reset (InitTimer1) and switched off.
    virtual void StopRerunTimer() {}

    // Pictures.
    virtual void ShowPreview(const TBitmap& /*preview*/) {}      // the editor's Preview image changed
    virtual void ShowMainPicture(const TBitmap& /*picture*/) {}  // the main window's picture := copy
    virtual void SetDst(const TBitmap& /*picture*/) {}           // the main window's output bitmap Dst := copy
    virtual void RestoreViewSize() {}                            // the image view's size saved by Apply
    virtual void ShowLiveCanvas(const TBitmap& /*canvas*/) {}    // the Painterly step's live canvas
    // For ResizeDstImage: the picture shown in the main window, whether it is
    // worked on at reduced size, and the full-size picture.
    virtual const TBitmap* DisplayedPicture() const { return nullptr; }
    virtual bool FlagResize() const { return false; }
    virtual const TBitmap* FRawBitmap() const { return nullptr; }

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
    // A close of the editor that was deferred past a run is carried out now.
    virtual void CarryOutClose() {}
};

}  // namespace chain
