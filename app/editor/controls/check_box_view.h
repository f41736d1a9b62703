// The view of a check box ("CheckBox..."): toggling it writes the model as a
// user write.
#pragma once

#include "app/editor/controls/control_view.h"

class QCheckBox;

namespace app {

class TCheckBoxView : public TControlView {
    Q_OBJECT
public:
    TCheckBoxView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QCheckBox* Box() const { return box_; }

private:
    QCheckBox* box_;
};

}  // namespace app
