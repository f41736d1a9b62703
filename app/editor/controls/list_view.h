// The view of a list ("cb" + not a number: "cbg", "cbBlendMode1", "cbwp"...):
// a drop-down list of the model's items. Choosing an item writes the model
// as a user write; items filled by the program (the blend modes, the colour
// profiles, the shaders) are shown when the model tells of them.
#pragma once

#include <vector>

#include "app/editor/controls/control_view.h"

class QComboBox;
class QLabel;

namespace app {

class TListView : public TControlView {
    Q_OBJECT
public:
    TListView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;

    QComboBox* Combo() const { return combo_; }

private:
    QComboBox* combo_;
    QLabel* label_;
    std::vector<std::string> shownItems_;
};

}  // namespace app
