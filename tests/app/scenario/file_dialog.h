// Answering a file dialog as a user typing into its name field.
#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>

namespace app {

// Typing into the focused name field deselects the files chosen last time;
// under Xvfb with no window manager the field may not have the focus, and a
// file still selected in the list would win over the typed name.
inline void ClearFileSelection(QWidget& dialog)
{
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
}

}  // namespace app
