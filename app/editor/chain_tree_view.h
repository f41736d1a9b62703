// The edit tree (`EditTree`) and its tool bar (`TreeToolBar`): a view of the
// chain model. One checkable row per step, a multiple selection with one
// current row; the user's click makes a row current (Ctrl adds it to the
// selection) and loads its step, a tick switches the step on or off. The
// tool bar's buttons and the chain menu (`ETPopupMenu`) call the model's
// commands; after every command the view is rebuilt from the model.
// Refresh() rebuilds it after the program changed the model.
#pragma once

#include <QWidget>

#include "chain/chain_model.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;

namespace app {

class TChainTreeView : public QWidget {
    Q_OBJECT
public:
    explicit TChainTreeView(chain::TChainModel& model, QWidget* parent = nullptr);

    void Refresh();
    QListWidget* List() const { return list_; }
    QToolButton* Button(const char* name) const;
    QMenu* Menu() const { return menu_; }

    // Runs a model command and shows its result; errors of the command are
    // reported through the model's host.
    void Command(void (chain::TChainModel::*command)());

Q_SIGNALS:
    // The chain changed through the view (a command, a tick, a click).
    void Changed();

private:
    void ItemClicked(QListWidgetItem* item);
    void ItemChanged(QListWidgetItem* item);

    chain::TChainModel& model_;
    QListWidget* list_;
    QMenu* menu_;
    bool refreshing_ = false;
};

}  // namespace app
