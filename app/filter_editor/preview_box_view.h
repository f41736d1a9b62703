// The view of the editor's own "Preview" check box ("AutoPreview"). It is
// not on a page: the window places it under the page control. A step line of
// page 97 carries and sets its state.
#pragma once

#include "app/filter_editor/control_view.h"

class QCheckBox;

namespace app {

class TPreviewBoxView : public TControlView {
    Q_OBJECT
public:
    TPreviewBoxView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QCheckBox* Box() const { return box_; }

private:
    QCheckBox* box_;
};

}  // namespace app
