// The base of every parameter control's view on the filter editor's pages.
// A view shows one named control of the controls model (chain/controls.h):
// a change the user makes on the widget is written into the model as a user
// write; a change of the model (a user write from elsewhere or a program
// write, such as a step line applied) is shown by UpdateFromModel, which
// writes nothing back and so can never request a run.
//
// One view class per control kind (chain::TControlKind); TPageBuilder makes
// the view a kind needs (marker ADD-CONTROL-KIND).
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <string>

#include "chain/controls.h"

namespace app {

class TControlView : public QWidget {
    Q_OBJECT
public:
    TControlView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    const std::string& Name() const { return name_; }
    const chain::TControl& Control() const { return controls_.At(name_); }
    chain::TControls& Controls() { return controls_; }

    // Shows the model's current value; never writes the model.
    virtual void UpdateFromModel() = 0;
    // The value the widget shows, in step-line text ("42", "1", "4278190080",
    // the chosen item's text, the gradient text).
    virtual std::string ShownValue() const = 0;

    // View state only (never in a step line): the control, and for a track
    // bar also its label.
    virtual void SetControlEnabled(bool enabled) { setEnabled(enabled); }
    virtual void SetLabelEnabled(bool enabled) { setEnabled(enabled); }

    // The view's top-left corner in its window's coordinates (the "absolute"
    // position that places the colour panel).
    QPoint PositionInWindow() const;

Q_SIGNALS:
    // A track bar released by the user (SliderClick).
    void Released(const QString& name);
    // A colour button clicked (cbClick).
    void ColorClicked(const QString& name, QPoint positionInWindow);
    // A gradient stop selected (GradientEditorSelectPoint).
    void StopSelected(const QString& name, QPoint positionInWindow, int stop);

protected:
    // Writes are made only while the view is not showing the model.
    bool ShowingModel() const { return showing_ > 0; }
    class TShowing {
    public:
        explicit TShowing(TControlView& v) : v_(v) { ++v_.showing_; }
        ~TShowing() { --v_.showing_; }
        TShowing(const TShowing&) = delete;
        TShowing& operator=(const TShowing&) = delete;

    private:
        TControlView& v_;
    };

private:
    chain::TControls& controls_;
    std::string name_;
    int showing_ = 0;
};

// A number as a step line writes it: integral values without a fraction,
// others with at most 15 significant digits, "." as decimal separator.
std::string NumberText(double value);

}  // namespace app
