#include "app/editor/controls/radio_button_view.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

namespace app {

TRadioButtonView::TRadioButtonView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), button_(new QRadioButton(this))
{
    button_->setObjectName(QString::fromStdString(name + "Button"));
    button_->setText(QString::fromStdString(Control().Caption));
    // Alone in its view, the button keeps its check when clicked again; the
    // model keeps the group exclusive.
    button_->setAutoExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(button_);
    connect(button_, &QRadioButton::toggled, this, [this](bool checked) {
        if (!ShowingModel() && checked) Controls().SetChecked(Name(), true, chain::TWriter::User);
    });
    UpdateFromModel();
}

void TRadioButtonView::UpdateFromModel()
{
    TShowing showing(*this);
    const QSignalBlocker block(button_);
    // An auto-exclusive button alone in its parent cannot be unchecked
    // directly; switch exclusivity off for the program's write.
    button_->setAutoExclusive(false);
    button_->setChecked(Control().Checked);
    button_->setAutoExclusive(true);
}

std::string TRadioButtonView::ShownValue() const { return button_->isChecked() ? "1" : "0"; }

}  // namespace app
