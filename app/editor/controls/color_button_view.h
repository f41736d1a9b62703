// The view of a colour button ("cb" + a number): a swatch of the model's
// colour with its caption. A click emits ColorClicked (the controller opens
// or closes the colour panel); the colour itself is changed through the
// panel, which writes the model.
#pragma once

#include "app/editor/controls/control_view.h"

class QLabel;
class QToolButton;

namespace app {

class TColorButtonView : public TControlView {
    Q_OBJECT
public:
    TColorButtonView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QToolButton* Button() const { return button_; }

private:
    QToolButton* button_;
    QLabel* label_;
    chain::TAlphaColor shown_ = 0;
};

}  // namespace app
