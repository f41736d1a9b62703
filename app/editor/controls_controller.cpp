#include "app/editor/controls_controller.h"

#include <algorithm>

#include "app/editor/gradients/gradient_stops.h"

namespace app {

TControlsController::TControlsController(chain::TControls& controls, bool& flagTimer1Stop, TControllerHooks hooks)
    : controls_(controls), flagTimer1Stop_(flagTimer1Stop), hooks_(std::move(hooks))
{
    Timer1.OnTimer = [this] { Timer1Timer(); };
    handler_ = controls_.Connect([this](const chain::TControl& c, chain::TWriter w) { Changed(c, w); });
}

TControlsController::~TControlsController()
{
    controls_.Disconnect(handler_);
    Timer1.SetEnabled(false);
}

void TControlsController::Changed(const chain::TControl& c, chain::TWriter writer)
{
    const bool user = chain::TControls::MayRequestRun(writer);
    // ADD-CONTROL-KIND: one case per kind, no default.
    switch (c.Kind) {
        case chain::TControlKind::TrackBar:  // SliderChange (the caption is the view's)
            if (user) RestartTimer();
            break;
        case chain::TControlKind::CheckBox:  // CheckBoxChange
            if (user && !flagTimer1Stop_ && c.Name != "CheckBox47" && c.Name != "CheckBox48") RequestNow();
            break;
        case chain::TControlKind::RadioButton:
            // One run per click: the button the user checked asks, the one
            // its group unchecks does not.
            if (user && c.Checked) RequestNow();
            break;
        case chain::TControlKind::ColorButton:     // cbChange
        case chain::TControlKind::GradientEditor:  // GradientEditorChange
        case chain::TControlKind::BrushPicker:     // ListBox1ItemClick, ListBox2ItemClick
            if (user && !flagTimer1Stop_) RestartTimer();
            break;
        case chain::TControlKind::List:  // cbgChange, cbwpChange
            if (user && !flagTimer1Stop_) RequestNow();
            break;
        case chain::TControlKind::SpinBox:  // SpinBox1Change
            if (user) RestartTimer();
            break;
        case chain::TControlKind::PreviewBox:  // AutoPreviewChange
            if (!c.Checked && !(hooks_.OutRunActive && hooks_.OutRunActive()) && hooks_.StopPreview)
                hooks_.StopPreview();
            break;
    }
}

bool TControlsController::Request()
{
    const std::string name = hooks_.ChosenFilter ? hooks_.ChosenFilter() : std::string();
    if (name.empty() || !hooks_.ExeFilter) return false;
    ++requests_;
    const bool accepted = hooks_.ExeFilter(name);
    if (accepted) {
        // What the engine does when it accepts a run.
        Timer1.SetEnabled(false);
        flagTimer1Stop_ = false;
    }
    return accepted;
}

void TControlsController::RequestNow()
{
    CloseColorPanel();
    flagTimer1Stop_ = true;  // no timer restart can follow
    if (Request()) return;
    // Refused (a run still going, which the request asked to stop; controls
    // being set by the program): the change is not lost, the re-run timer
    // asks again.
    flagTimer1Stop_ = false;
    if (hooks_.ChosenFilter && !hooks_.ChosenFilter().empty()) RestartTimer();
}

void TControlsController::SliderClick() { RequestNow(); }

void TControlsController::RestartTimer()
{
    Timer1.SetEnabled(false);
    if (!flagTimer1Stop_) Timer1.SetEnabled(true);
}

void TControlsController::InitTimer1()
{
    if (Timer1.Interval() != 1000) Timer1.SetInterval(1000);
    if (hooks_.EndColorPick) hooks_.EndColorPick();
}

void TControlsController::Timer1Timer()
{
    // While the program writes controls the timer stays enabled and ticks
    // again one interval later.
    if (flagTimer1Stop_) return;
    InitTimer1();
    Request();
}

void TControlsController::ScheduleRun(int ms)
{
    Timer1.SetInterval(ms);
    Timer1.SetEnabled(true);
}

void TControlsController::CloseColorPanel()
{
    cbName_.clear();
    gradientStop_ = -1;
    panelShown_ = false;
    if (hooks_.HideColorPanel) hooks_.HideColorPanel();
}

void TControlsController::cbClick(const std::string& name, QPoint position)
{
    if (cbName_ == name) {
        CloseColorPanel();
        return;
    }
    const chain::TControl* c = controls_.Find(name);
    if (!c || c->Kind != chain::TControlKind::ColorButton) return;
    cbName_ = name;
    gradientStop_ = -1;
    panelPosition_ = position + QPoint(-100, 50);
    panelColor_ = c->Color;
    panelShown_ = true;
    if (hooks_.ShowColorPanel) hooks_.ShowColorPanel(panelPosition_, panelColor_);
}

void TControlsController::GradientEditorSelectPoint(const std::string& name, QPoint position, int stop)
{
    if (cbName_ == name) {
        CloseColorPanel();
        return;
    }
    const chain::TControl* c = controls_.Find(name);
    if (!c || c->Kind != chain::TControlKind::GradientEditor) return;
    platform::TGradient g;
    if (!ReadGradientText(c->GradientText, g) || stop < 0 || stop >= g.Count()) return;
    cbName_ = name;
    gradientStop_ = stop;
    panelPosition_ = position + QPoint(20, 80);
    const chain::TAlphaColor color = g.Points[static_cast<size_t>(stop)].Color;
    if (color != 0) {
        panelColor_ = color;
        panelShown_ = true;
        if (hooks_.ShowColorPanel) hooks_.ShowColorPanel(panelPosition_, panelColor_);
    } else if (panelShown_) {
        // A transparent stop does not open the panel; one still open for
        // another control must not write into this stop.
        panelShown_ = false;
        if (hooks_.HideColorPanel) hooks_.HideColorPanel();
    }
}

void TControlsController::ColorPanel1Change(chain::TAlphaColor color)
{
    if (cbName_.empty()) return;
    panelColor_ = color;
    const chain::TControl* c = controls_.Find(cbName_);
    if (!c) return;
    if (c->Kind == chain::TControlKind::GradientEditor) {
        platform::TGradient g;
        if (!ReadGradientText(c->GradientText, g) || gradientStop_ < 0 || gradientStop_ >= g.Count()) return;
        g.Points[static_cast<size_t>(gradientStop_)].Color = color;
        controls_.SetGradientText(cbName_, WriteGradientText(g), chain::TWriter::User);
    } else if (c->Kind == chain::TControlKind::ColorButton) {
        controls_.SetColor(cbName_, color, chain::TWriter::User);
    }
}

int TControlsController::Timer2Timer(int value, int maximum, const std::function<void()>& processMessages)
{
    value = std::min(value + 5, maximum);
    if (processMessages) processMessages();
    return value == maximum ? 0 : value;
}

}  // namespace app
