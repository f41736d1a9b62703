// The view of a radio button ("RadioButton..."). The group is the model's:
// checking one writes the model as a user write, and the model unchecks the
// others of its group (each view then shows its own state). A click on the
// button that is already checked changes nothing.
#pragma once

#include "app/editor/controls/control_view.h"

class QRadioButton;

namespace app {

class TRadioButtonView : public TControlView {
    Q_OBJECT
public:
    TRadioButtonView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QRadioButton* Button() const { return button_; }

private:
    QRadioButton* button_;
};

}  // namespace app
