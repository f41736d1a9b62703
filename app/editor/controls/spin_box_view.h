// The view of a spin box ("SpinBox1", the shader time): stepping it writes
// the model as a user write.
#pragma once

#include "app/editor/controls/control_view.h"

class QLabel;
class QSpinBox;

namespace app {

class TSpinBoxView : public TControlView {
    Q_OBJECT
public:
    TSpinBoxView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QSpinBox* Box() const { return box_; }

private:
    QSpinBox* box_;
    QLabel* label_;
};

}  // namespace app
