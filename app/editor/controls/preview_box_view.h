// The view of the editor's own "Preview" check box ("AutoPreview"): a check-box
// view captioned "Preview". It is not on a page: the window places it under
// the page control. A step line of page 97 carries and sets its state.
#pragma once

#include "app/editor/controls/check_box_view.h"

namespace app {

class TPreviewBoxView : public TCheckBoxView {
    Q_OBJECT
public:
    TPreviewBoxView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);
};

}  // namespace app
