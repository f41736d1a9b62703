// The view of a track bar ("Slider..."/"TrackBar..."): a horizontal slider
// with its label in a small rectangle. The label shows the caption rule
// SetCaption with the value, for user and program changes alike. Moving the
// slider writes the model as a user write (the controller then restarts the
// re-run timer); releasing it emits Released (the immediate re-run).
#pragma once

#include <QString>

#include "app/editor/controls/control_view.h"

class QLabel;
class QSlider;

namespace app {

// The slider caption rule: C with up to 10 characters deleted starting at the
// character just before its first ":" (none when C holds no ":"), then
// " : ", v in decimal and " %" when C contains "%", else "°" when it contains
// "°", else " px" when it contains "px". "Size : %" with 5 gives
// "Size : 5 %"; "Angle : °" with 90 gives "Angle : 90°".
QString SetCaption(const QString& caption, int value);

class TTrackBarView : public TControlView {
    Q_OBJECT
public:
    TTrackBarView(chain::TControls& controls, const std::string& name, QWidget* parent = nullptr);

    void UpdateFromModel() override;
    std::string ShownValue() const override;
    void SetControlEnabled(bool enabled) override;
    void SetLabelEnabled(bool enabled) override;

    QSlider* Slider() const { return slider_; }
    QLabel* Label() const { return label_; }

private:
    void UserMoved(int value);
    QSlider* slider_;
    QLabel* label_;
};

}  // namespace app
