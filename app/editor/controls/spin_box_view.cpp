/*
 * Pairs a spin box with a caption label and ties it to one numeric control of the model. Steps by
 * the user are written to the model, and UpdateFromModel shows its value rounded to a whole
 * number.
 */
#include "app/editor/controls/spin_box_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "platform/numeric.h"

namespace app {

TSpinBoxView::TSpinBoxView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), box_(new QSpinBox(this)), label_(new QLabel(this))
{
    const chain::TControl& c = Control();
    box_->setObjectName(QString::fromStdString(name + "Box"));
    // Set before the connect: a minimum above 0 moves the box off its initial 0, which would
    // otherwise count as a user write.
    box_->setRange(static_cast<int>(platform::Round(c.Min)), static_cast<int>(platform::Round(c.Max)));
    label_->setText(QString::fromStdString(c.Caption));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label_, 1);
    layout->addWidget(box_);
    connect(box_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!ShowingModel()) Controls().SetValue(Name(), value, chain::TWriter::User);
    });
    UpdateFromModel();
}

void TSpinBoxView::UpdateFromModel()
{
    TShowing showing(*this);
    const QSignalBlocker block(box_);
    box_->setValue(static_cast<int>(platform::Round(Control().Value)));
}

std::string TSpinBoxView::ShownValue() const { return std::to_string(box_->value()); }

}  // namespace app
