/*
 * Sets a fixed text once the base constructor has made the box.
 */
#include "app/editor/controls/preview_box_view.h"

#include <QCheckBox>

namespace app {

TPreviewBoxView::TPreviewBoxView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TCheckBoxView(controls, name, parent)
{
    Box()->setText("Preview");
}

}  // namespace app
