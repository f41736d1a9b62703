// The gradient pop-up of the filter editor: the small button beside each of
// the five gradient editors ("GradientEditor1".."5") opens a menu with "Copy
// Gradient", "Paste Gradient" (enabled once something was copied in this
// run) and "Randomize". The commands act on the editor of the filter chosen
// in the editor's filter list ("Cellular 2" 1, "Brownian Motion" 2, "Wood" 3,
// "Colors Change" 4, "Gradient Sweep" and "Gradient Radial" 5) and do nothing
// for any other filter. They talk to the controls model by the editor's
// name: a paste or an accepted random gradient is written as the program's
// write and the preview of the chosen filter is requested at once.
//
// The copied gradient is kept in memory and in "Grad.data" (app/
// gradient_clipboard.h); a failed write of the file is reported and the copy
// in memory still serves.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "app/data/gradient_clipboard.h"
#include "chain/controls.h"

class QAction;
class QMenu;
class QWidget;

namespace app {


struct TGradientPopupHooks {
    // The filter chosen in the editor's filter list.
    std::function<std::string()> ChosenFilter;
    // Requests a run of the chosen filter (ExeFilter).
    std::function<void(const std::string& name)> ExeFilter;
    // Opens the random-gradient page on the gradient text and returns the
    // accepted gradient, or nothing when the page was cancelled.
    std::function<std::optional<std::string>(const std::string& gradientText)> Randomize;
    // A clipboard file that could not be written.
    std::function<void(const std::string& message)> ShowError;
};

class TGradientPopup : public QObject {
    Q_OBJECT
public:
    TGradientPopup(chain::TControls& controls, TGradientClipboard& clipboard, TGradientPopupHooks hooks,
                   QObject* parent = nullptr);
    ~TGradientPopup() override;

    // Button1Click: opens the menu 100 to the left of and 30 below the
    // button's top-left corner.
    void Button1Click(QWidget* sender);
    // The menu's opening: "Paste Gradient" is enabled once a copy exists.
    void GradientPopupMenuPopup();
    void PopupCopyClick();
    void PopupPasteClick();
    void PopupEditClick();

    // The gradient editor's control name for the chosen filter ("" for none).
    std::string EditorName() const;

    QMenu* GradientPopupMenu = nullptr;
    QAction* PopupCopy = nullptr;
    QAction* PopupPaste = nullptr;
    QAction* PopupEdit = nullptr;

private:
    chain::TControls& controls_;
    TGradientClipboard& clipboard_;
    TGradientPopupHooks hooks_;
};


}  // namespace app
