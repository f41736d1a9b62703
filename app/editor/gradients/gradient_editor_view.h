// The view of a gradient editor ("GradientEditor1".."5"): the model's
// gradient as a colour ramp with a marker per stop. Pressing a marker
// selects that stop (StopSelected: the controller opens or closes the colour
// panel on it); dragging it moves the stop between its neighbours, which
// writes the gradient into the model as a user write.
#pragma once

#include "app/editor/controls/control_view.h"
#include "platform/gradient.h"

namespace app {

class TGradientEditorView : public TControlView {
    Q_OBJECT
public:
    TGradientEditorView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    const platform::TGradient& Gradient() const { return gradient_; }
    int CurrentStop() const { return current_; }

    // What a press on a stop's marker does.
    void SelectStop(int stop);
    // What dragging the current stop does: its offset (0..1) moves, kept
    // between its neighbours, and the model takes the new gradient.
    void MoveStop(int stop, double offset);

    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect RampRect() const;
    int StopAt(QPoint p) const;
    platform::TGradient gradient_;
    std::string shownText_;
    int current_ = -1;
    bool dragging_ = false;
};

}  // namespace app
