// The handlers of the filter editor's parameter controls and its re-run
// timer, without a window: every change of a control makes the preview run
// again with the new value, some controls at once, others 1000 ms after the
// last change (Timer1), so that dragging a slider or stepping through colours
// does not start a run per movement. Runs are requested through the hook
// ExeFilter (the window connects it to chain::TExecutor::ExeFilter) with the
// filter chosen in the editor's combo box.
//
// The controller hears the controls model: only a user's write may schedule
// or request a run; a program write (a step line applied, a list filled)
// schedules, starts and cancels nothing. Which change does what:
//   track bar (SliderChange)        timer restart; release (SliderClick): run now
//   check box (CheckBoxChange)      run now, except CheckBox47 and CheckBox48
//   radio button                    run now, once per click (the button checked)
//   list (cbgChange, cbwpChange)    run now
//   colour button (cbChange)        timer restart
//   gradient editor                 timer restart
//   spin box (SpinBox1Change)       timer restart
//   brush-stroke picker             timer restart
//   "Preview" box (AutoPreviewChange) unchecked: stops a running preview
// FlagTimer1Stop (the editor's flag) holds them back as it always did: while
// it is set, nothing but a release or a radio click requests a run.
//
// It also keeps the colour panel's state (cbName: the control the panel
// edits, empty when closed) and writes the panel's colour into that control.
#pragma once

#include <QPoint>
#include <functional>
#include <string>

#include "app/common/timer.h"
#include "chain/controls.h"

namespace app {

struct TControllerHooks {
    // Requests a run; true when the run was accepted.
    std::function<bool(const std::string& name)> ExeFilter;
    // The filter chosen in the editor's combo box (empty: none chosen, and
    // then nothing is requested).
    std::function<std::string()> ChosenFilter;
    // An apply or submission run is active (FlagOutEdit, FlagOutLibrary).
    std::function<bool()> OutRunActive;
    // Asks a running preview to stop (FlagEnd).
    std::function<void()> StopPreview;
    // Ends colour picking on the preview (cursor, pick picture, FlagPickColor).
    std::function<void()> EndColorPick;
    // The colour panel, shown at a position in window coordinates, or hidden.
    std::function<void(QPoint position, chain::TAlphaColor color)> ShowColorPanel;
    std::function<void()> HideColorPanel;
    // Pumps pending messages once (Timer2Timer).
    std::function<void()> ProcessMessages;
};

class TControlsController {
public:
    // flagTimer1Stop is the editor's FlagTimer1Stop (a run clears it); it
    // must outlive the controller, as must controls.
    TControlsController(chain::TControls& controls, bool& flagTimer1Stop, TControllerHooks hooks);
    ~TControlsController();
    TControlsController(const TControlsController&) = delete;
    TControlsController& operator=(const TControlsController&) = delete;

    // The re-run timer: interval 1000 ms (2500 ms for the re-run after a
    // colour pick); repeating, so a tick whose request was refused asks again
    // one interval later; an accepted run switches it off.
    TTimer Timer1{1000, true};

    // Timer1 := 1000 ms; ends colour picking.
    void InitTimer1();
    // The tick: unless FlagTimer1Stop, InitTimer1 and request a run.
    void Timer1Timer();
    // An accepted run switched the timer off (the engine's RunStarted).
    void StopTimer() { Timer1.SetEnabled(false); }
    // The re-run after a colour pick: Timer1 := ms, restarted.
    void ScheduleRun(int ms);

    // Immediate re-run: close the colour panel, set FlagTimer1Stop and
    // request a run. Also bound to a track bar's release.
    void SliderClick();
    // Timer restart: disable Timer1; enable it unless FlagTimer1Stop.
    void RestartTimer();

    // The colour panel.
    void cbClick(const std::string& name, QPoint positionInWindow);
    void GradientEditorSelectPoint(const std::string& name, QPoint positionInWindow, int stop);
    void ColorPanel1Change(chain::TAlphaColor color);
    void RectangleClick() { CloseColorPanel(); }
    void CloseColorPanel();
    const std::string& cbName() const { return cbName_; }
    bool ColorPanelShown() const { return panelShown_; }
    QPoint ColorPanelPosition() const { return panelPosition_; }
    chain::TAlphaColor ColorPanelColor() const { return panelColor_; }

    // The progress tick: value += 5 (kept within maximum), messages pumped
    // once, and 0 when the value then equals the maximum. Returns the new
    // value.
    static int Timer2Timer(int value, int maximum, const std::function<void()>& processMessages);

    // Runs requested so far (accepted or not).
    int Requests() const { return requests_; }

private:
    void Changed(const chain::TControl& control, chain::TWriter writer);
    void RequestNow();
    bool Request();

    chain::TControls& controls_;
    bool& flagTimer1Stop_;
    TControllerHooks hooks_;
    int handler_ = 0;
    int requests_ = 0;
    std::string cbName_;
    int gradientStop_ = -1;
    bool panelShown_ = false;
    QPoint panelPosition_;
    chain::TAlphaColor panelColor_ = 0;
};

}  // namespace app
