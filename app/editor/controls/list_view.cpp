/*
 * Keeps a combo box and one control of the model in step. A user's choice goes to the model as an
 * index, and UpdateFromModel brings the items and index back. While the view is showing the model,
 * index changes are not written back as user writes.
 */
#include "app/editor/controls/list_view.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace app {

TListView::TListView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent), combo_(new QComboBox(this)), label_(new QLabel(this))
{
    combo_->setObjectName(QString::fromStdString(name + "Combo"));
    label_->setText(QString::fromStdString(Control().Caption));
    label_->setVisible(!Control().Caption.empty());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    layout->addWidget(label_);
    layout->addWidget(combo_);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!ShowingModel()) Controls().SetItemIndex(Name(), index, chain::TWriter::User);
    });
    UpdateFromModel();
}

void TListView::UpdateFromModel()
{
    TShowing showing(*this);
    const chain::TControl& c = Control();
    const QSignalBlocker block(combo_);
    // shownItems_ mirrors the combo box, so a change of index alone skips the refill.
    if (c.Items != shownItems_) {
        combo_->clear();
        for (const std::string& item : c.Items) combo_->addItem(QString::fromStdString(item));
        shownItems_ = c.Items;
    }
    // Must follow the refill, as clear() drops the current index; -1 shows no choice.
    combo_->setCurrentIndex(c.ItemIndex);
}

std::string TListView::ShownValue() const
{
    const int i = combo_->currentIndex();
    return i >= 0 && i < static_cast<int>(shownItems_.size()) ? shownItems_[static_cast<size_t>(i)] : std::string();
}

}  // namespace app
