/*
 * The control's Items are split once, at construction, into list rows, so a row's number is also
 * the item's index in the model. A click on a row writes that index to the model, while the
 * selector's labels and tag_ are taken from the model in UpdateFromModel.
 */
#include "app/editor/controls/brush_picker_view.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "chain/painter_lists.h"

namespace app {

TBrushPickerView::TBrushPickerView(chain::TControls& controls, const std::string& name, QWidget* parent)
    : TControlView(controls, name, parent),
      selector_(new QPushButton(this)),
      painter_(new QLabel(selector_)),
      stroke_(new QLabel(selector_)),
      list_(new QListWidget(this))
{
    const bool second = name == "cbbs2";
    selector_->setObjectName(QString::fromStdString(name + "Selector"));
    selector_->setMinimumHeight(44);
    painter_->setObjectName(second ? "LabelPainter2" : "LabelPainter");
    stroke_->setObjectName(second ? "LabelStroke2" : "LabelStroke");
    auto* selectorLayout = new QVBoxLayout(selector_);
    selectorLayout->setContentsMargins(6, 2, 6, 2);
    selectorLayout->setSpacing(0);
    selectorLayout->addWidget(painter_);
    selectorLayout->addWidget(stroke_);
    // Mouse events pass through the labels to the button beneath, so a click on the text works the
    // selector.
    painter_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stroke_->setAttribute(Qt::WA_TransparentForMouseEvents);

    list_->setObjectName(second ? "ListBox2" : "ListBox1");
    for (const std::string& entry : Control().Items) {
        const chain::TPainterEntry e = chain::SplitPainterEntry(entry);
        // The row shows the source, its detail line the title.
        auto* item = new QListWidgetItem(QString::fromStdString(e.Source + "\n" + e.Title), list_);
        item->setData(Qt::UserRole, QString::fromStdString(e.Code));
        item->setSizeHint(QSize(0, 41));
    }
    list_->setMinimumHeight(200);
    list_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(selector_);
    layout->addWidget(list_);
    connect(selector_, &QPushButton::clicked, this, &TBrushPickerView::SelectorClick);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ChooseRow(list_->row(item)); });
    UpdateFromModel();
}

void TBrushPickerView::SelectorClick()
{
    // The arrow keys can move the list's current row without choosing anything. This puts it back
    // on the chosen row; with -1 there is none to return to.
    if (tag_ != -1) {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(tag_);
    }
    // isVisibleTo ignores whether the view itself is on screen. With isVisible, a list under a
    // hidden parent would count as hidden, and the toggle could not close it.
    list_->setVisible(!list_->isVisibleTo(this));
}

void TBrushPickerView::ChooseRow(int row)
{
    if (ShowingModel()) return;
    Controls().SetItemIndex(Name(), row, chain::TWriter::User);
}

void TBrushPickerView::UpdateFromModel()
{
    TShowing showing(*this);
    const chain::TControl& c = Control();
    tag_ = c.ItemIndex;
    {
        const QSignalBlocker block(list_);
        // An index of -1 leaves the list without a current row.
        list_->setCurrentRow(tag_);
    }
    const chain::TPainterEntry e = chain::SplitPainterEntry(c.ItemText());
    painter_->setText(QString::fromStdString(e.Source));
    stroke_->setText(QString::fromStdString(e.Title));
}

std::string TBrushPickerView::ShownValue() const
{
    const int row = list_->currentRow();
    const auto& items = Control().Items;
    // Gives the whole catalogue entry, not the split text in the row. With three items, rows 0 to
    // 2 give their entry and -1 gives an empty string.
    return row >= 0 && row < static_cast<int>(items.size()) ? items[static_cast<size_t>(row)] : std::string();
}

}  // namespace app
