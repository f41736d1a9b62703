/*
 * Keeps the box and the model's Checked in step: a toggle is written to the model, and
 * UpdateFromModel sets the box from it.
 */
#include "app/editor/controls/check_box_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace app {

TCheckBoxView::TCheckBoxView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), box_(new QCheckBox(this))
{
    box_->setObjectName(QString::fromStdString(name + "Box"));
    box_->setText(QString::fromStdString(Control().Caption));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(box_);
    // toggled also fires when code changes the box, so the write depends on ShowingModel.
    connect(box_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!ShowingModel()) Controls().SetChecked(Name(), checked, chain::TWriter::User);
    });
    UpdateFromModel();
}

void TCheckBoxView::UpdateFromModel()
{
    TShowing showing(*this);
    // Holds back toggled for every receiver, not just the handler above.
    const QSignalBlocker block(box_);
    box_->setChecked(Control().Checked);
}

std::string TCheckBoxView::ShownValue() const { return box_->isChecked() ? "1" : "0"; }

}  // namespace app
