/*
 * Clicks, ticks and tool bar commands go to the chain model inside a try block, and the list is
 * then cleared and filled again from what the model holds. A row's number is its index in
 * model_.Items, so both must keep the same order. While refreshing_ is set, the list's own signals
 * are not taken for user edits. Changed follows the rebuild, even when the model threw.
 */
#include "app/editor/chain_tree_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace app {

TChainTreeView::TChainTreeView(chain::TChainModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list_ = new QListWidget(this);
    list_->setObjectName("EditTree");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->addWidget(list_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName("TreeToolBar");
    bar->setFixedHeight(27);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    menu_ = new QMenu(this);
    menu_->setObjectName("ETPopupMenu");
    const struct {
        const char* text;
        void (chain::TChainModel::*command)();
    } items[] = {{"&Show All", &chain::TChainModel::mnShowAllClick}, {"&Hide All", &chain::TChainModel::mnHideAllClick},
                 {"Clear &All", &chain::TChainModel::mnClearClick},  {"&Copy All", &chain::TChainModel::mnCopyAllClick},
                 {"&Cut", &chain::TChainModel::mnCutClick},          {"&Copy", &chain::TChainModel::mnCopyClick},
                 {"&Paste", &chain::TChainModel::mnPasteClick}};
    for (const auto& item : items) {
        // The lambda outlives the table, so it captures a copy of the member pointer rather than a
        // reference to the entry.
        auto command = item.command;
        menu_->addAction(item.text, this, [this, command] { Command(command); });
    }
    const struct {
        const char* name;
        const char* text;
        void (chain::TChainModel::*command)();
    } buttons[] = {{"btnNew", "+", &chain::TChainModel::btnNewClick},
                   {"btnDelete", "-", &chain::TChainModel::btnDeleteClick},
                   {"btnUp", "\u2191", &chain::TChainModel::btnUpClick},
                   {"btnDown", "\u2193", &chain::TChainModel::btnDownClick},
                   {"btnMenu", "\u2261", nullptr},
                   {"btnFUndo", "\u21b6", &chain::TChainModel::btnFUndoClick},
                   {"btnFRedo", "\u21b7", &chain::TChainModel::btnFRedoClick}};
    for (const auto& b : buttons) {
        auto* button = new QToolButton(bar);
        button->setObjectName(b.name);
        button->setText(QString::fromUtf8(b.text));
        button->setFixedSize(27, 27);
        row->addWidget(button);
        // The entry without a command opens the menu instead. The menu's height is subtracted from
        // the button's top edge, so a menu 180 high starts 180 above the button and ends at it.
        if (b.command) {
            auto command = b.command;
            connect(button, &QToolButton::clicked, this, [this, command] { Command(command); });
        } else {
            // btnMenuClick: the chain menu over the tool bar.
            connect(button, &QToolButton::clicked, this,
                    [this, button] { menu_->popup(button->mapToGlobal(QPoint(1, -menu_->sizeHint().height()))); });
        }
    }
    row->addStretch(1);
    column->addWidget(bar);

    connect(list_, &QListWidget::itemClicked, this, &TChainTreeView::ItemClicked);
    connect(list_, &QListWidget::itemChanged, this, &TChainTreeView::ItemChanged);
}

// Searches the child widgets by object name; an unknown name gives null.
QToolButton* TChainTreeView::Button(const char* name) const { return findChild<QToolButton*>(name); }

void TChainTreeView::Refresh()
{
    // The items below are created inside the list, so setting their flags and check state emits
    // itemChanged. Without the flag each rebuilt row would come back through ItemChanged.
    refreshing_ = true;
    list_->clear();
    for (size_t i = 0; i < model_.Items.size(); ++i) {
        const chain::TEditItem& e = model_.Items[i];
        auto* item = new QListWidgetItem(QString::fromStdString(e.Text), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(e.IsChecked ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(QString::fromStdString(e.TagString));
        item->setSelected(e.IsSelected);
    }
    // NoUpdate makes the row current without touching the selection restored in the loop. A
    // Selected outside the list, such as -1, is skipped.
    if (model_.Selected >= 0 && model_.Selected < list_->count())
        list_->setCurrentRow(model_.Selected, QItemSelectionModel::NoUpdate);
    refreshing_ = false;
}

void TChainTreeView::Command(void (chain::TChainModel::*command)())
{
    // An exception must not escape into Qt's event loop. ReportError may be unset, and the error
    // is then dropped. The rebuild runs in either case, because a command can have changed part of
    // the chain before it threw.
    try {
        (model_.*command)();
    } catch (const std::exception& e) {
        if (model_.Host.ReportError) model_.Host.ReportError(e.what());
    }
    Refresh();
    Q_EMIT Changed();
}

void TChainTreeView::ItemClicked(QListWidgetItem* item)
{
    if (refreshing_ || !item) return;
    // The row is read first because Refresh deletes the item.
    const int row = list_->row(item);
    // Ctrl and Shift count alike here: either one makes extend true. The model decides the
    // resulting selection, and Refresh replaces the one the widget made itself.
    const bool extend = QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    try {
        model_.ClickItem(row, extend);
    } catch (const std::exception& e) {
        if (model_.Host.ReportError) model_.Host.ReportError(e.what());
    }
    Refresh();
    Q_EMIT Changed();
}

void TChainTreeView::ItemChanged(QListWidgetItem* item)
{
    if (refreshing_ || !item) return;
    const int row = list_->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    // itemChanged reports other changes than ticks too, so only a state that differs from the
    // model goes on. Ticking row 2 while its IsChecked is false calls SetItemChecked(2, true); a
    // repeated signal then finds both equal and stops here.
    if (row < 0 || row >= static_cast<int>(model_.Items.size()) || model_.Items[row].IsChecked == checked) return;
    try {
        model_.SetItemChecked(row, checked);
    } catch (const std::exception& e) {
        if (model_.Host.ReportError) model_.Host.ReportError(e.what());
    }
    // Rebuilt after the event has been handled: the item is still in use.
    QMetaObject::invokeMethod(this, [this] { Refresh(); Q_EMIT Changed(); }, Qt::QueuedConnection);
}

}  // namespace app
