// The view of a brush-stroke picker ("cbbs" with ListBox1, "cbbs2" with
// ListBox2): a selector that shows the chosen entry's source (LabelPainter)
// and title (LabelStroke), and under it the catalogue's list, which a click
// on the selector shows or hides. Choosing a row writes the model as a user
// write (the controller restarts the re-run timer); the list stays open.
#pragma once

#include "app/editor/controls/control_view.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace app {

class TBrushPickerView : public TControlView {
    Q_OBJECT
public:
    TBrushPickerView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    // What a click on the selector does (cbbsClick): chooses the selector's
    // row in the list, then shows or hides the list.
    void SelectorClick();
    // What a click on a row does (ListBox1ItemClick).
    void ChooseRow(int row);

    // The selector's Tag: the chosen row, -1 before any choice.
    int Tag() const { return tag_; }
    QListWidget* List() const { return list_; }
    QLabel* LabelPainter() const { return painter_; }
    QLabel* LabelStroke() const { return stroke_; }

private:
    QPushButton* selector_;
    QLabel* painter_;
    QLabel* stroke_;
    QListWidget* list_;
    int tag_ = -1;
};

}  // namespace app
