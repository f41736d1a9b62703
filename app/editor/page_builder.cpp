/*
 * Turns a page definition from the catalogue into a scroll area filled with control views. For
 * each definition BuildPage looks up the control in the model, asks OnPage whether its kind is
 * placed, and has MakeView create the view that fits the kind. The views are returned next to the
 * page widget, so the caller can register and wire them, including one that has no parent yet.
 */
#include "app/editor/page_builder.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/editor/controls/brush_picker_view.h"
#include "app/editor/controls/check_box_view.h"
#include "app/editor/controls/color_button_view.h"
#include "app/editor/gradients/gradient_editor_view.h"
#include "app/editor/controls/list_view.h"
#include "app/editor/controls/preview_box_view.h"
#include "app/editor/controls/radio_button_view.h"
#include "app/editor/controls/spin_box_view.h"
#include "app/editor/controls/track_bar_view.h"

namespace app {

TControlView* TPageBuilder::MakeView(const chain::TControl& c, QWidget* parent) const
{
    // ADD-CONTROL-KIND: one case per kind, no default.
    switch (c.Kind) {
        case chain::TControlKind::TrackBar:
            return new TTrackBarView(controls_, c.Name, parent);
        case chain::TControlKind::CheckBox:
            return new TCheckBoxView(controls_, c.Name, parent);
        case chain::TControlKind::RadioButton:
            return new TRadioButtonView(controls_, c.Name, parent);
        case chain::TControlKind::ColorButton:
            return new TColorButtonView(controls_, c.Name, parent);
        case chain::TControlKind::List:
            return new TListView(controls_, c.Name, parent);
        case chain::TControlKind::GradientEditor:
            return new TGradientEditorView(controls_, c.Name, parent);
        case chain::TControlKind::SpinBox:
            return new TSpinBoxView(controls_, c.Name, parent);
        case chain::TControlKind::BrushPicker:
            return new TBrushPickerView(controls_, c.Name, parent);
        case chain::TControlKind::PreviewBox:
            return new TPreviewBoxView(controls_, c.Name, parent);
    }
    // Reached only by a value outside the listed enumerators; with no default, a compiler can warn
    // when a new kind lacks its case.
    return nullptr;
}

bool TPageBuilder::OnPage(chain::TControlKind kind)
{
    // ADD-CONTROL-KIND: one case per kind, no default.
    switch (kind) {
        case chain::TControlKind::TrackBar:
        case chain::TControlKind::CheckBox:
        case chain::TControlKind::RadioButton:
        case chain::TControlKind::ColorButton:
        case chain::TControlKind::List:
        case chain::TControlKind::GradientEditor:
        case chain::TControlKind::SpinBox:
        case chain::TControlKind::BrushPicker:
            return true;
        case chain::TControlKind::PreviewBox:
            return false;  // the editor's own box, outside the pages
    }
    return true;
}

TPageBuilder::TPage TPageBuilder::BuildPage(const chain::TPageDef& page, QWidget* parent) const
{
    TPage result;
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString("Page%1").arg(page.Index));
    area->setProperty("pageText", QString::fromStdString(page.Text));
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the horizontal bar off only vertical
    // scrolling is left.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget below hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QString("PageContent%1").arg(page.Index));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    for (const chain::TControlDef& def : page.Controls) {
        // The kind comes from the model's control, found by name, not from the page definition.
        const chain::TControl& control = controls_.At(def.Name);
        const bool onPage = OnPage(control.Kind);
        // An unplaced view gets no parent, so the scroll area does not own it and the receiver of
        // the result must see to its deletion.
        TControlView* view = MakeView(control, onPage ? content : nullptr);
        if (onPage) layout->addWidget(view);
        result.Views.push_back(view);
    }
    // The stretch takes the spare height and keeps the views packed at the top; AddRandomButtons
    // appends after it, which puts its button at the foot.
    layout->addStretch(1);
    area->setWidget(content);
    result.Widget = area;
    return result;
}

}  // namespace app
