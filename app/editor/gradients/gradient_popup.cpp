/*
 * Runs the copy, paste and randomize menu for the gradient editor that belongs to the chosen
 * filter. Each command asks EditorName for its target at the moment of the click and stops if the
 * name is empty. Gradients travel as text between the controls model, the clipboard and the
 * randomize hook. Paste and randomize write the model first and then request a run through
 * ExeFilter.
 */
#include "app/editor/gradients/gradient_popup.h"

#include <QAction>
#include <QMenu>
#include <QWidget>


namespace app {

TGradientPopup::TGradientPopup(chain::TControls& controls, TGradientClipboard& clipboard, TGradientPopupHooks hooks,
                               QObject* parent)
    : QObject(parent), controls_(controls), clipboard_(clipboard), hooks_(std::move(hooks))
{
    // Created without a parent, so the destructor deletes it; the actions belong to the menu and
    // go with it.
    GradientPopupMenu = new QMenu;
    GradientPopupMenu->setObjectName("GradientPopupMenu");
    PopupCopy = GradientPopupMenu->addAction("Copy Gradient");
    PopupCopy->setObjectName("PopupCopy");
    PopupPaste = GradientPopupMenu->addAction("Paste Gradient");
    PopupPaste->setObjectName("PopupPaste");
    PopupPaste->setEnabled(false);
    PopupEdit = GradientPopupMenu->addAction("Randomize");
    PopupEdit->setObjectName("PopupEdit");
    connect(GradientPopupMenu, &QMenu::aboutToShow, this, [this] { GradientPopupMenuPopup(); });
    connect(PopupCopy, &QAction::triggered, this, [this] { PopupCopyClick(); });
    connect(PopupPaste, &QAction::triggered, this, [this] { PopupPasteClick(); });
    connect(PopupEdit, &QAction::triggered, this, [this] { PopupEditClick(); });
}

TGradientPopup::~TGradientPopup() { delete GradientPopupMenu; }

// Builds the control name from the filter's editor number: 5 gives "GradientEditor5", while 0
// means the filter has none.
std::string TGradientPopup::EditorName() const
{
    const int n = GradientEditorOfFilter(hooks_.ChosenFilter ? hooks_.ChosenFilter() : std::string());
    return n == 0 ? std::string() : "GradientEditor" + std::to_string(n);
}

void TGradientPopup::Button1Click(QWidget* sender)
{
    if (!sender) return;
    QWidget* window = sender->window();
    const QPoint inWindow = sender->mapTo(window, QPoint(0, 0)) + QPoint(-100, 30);
    // popup returns at once, and its aboutToShow signal updates the paste entry before the menu
    // appears. A button at (300, 200) in the window puts the menu at (200, 230).
    GradientPopupMenu->popup(window->mapToGlobal(inWindow));
}

void TGradientPopup::GradientPopupMenuPopup()
{
    // Only ever switches the entry on; once enabled it stays so for the life of the menu.
    if (clipboard_.PasteEnabled()) PopupPaste->setEnabled(true);
}

void TGradientPopup::PopupCopyClick()
{
    const std::string editor = EditorName();
    if (editor.empty()) return;
    std::string error;
    if (!clipboard_.Copy(controls_.GradientText(editor), &error) && hooks_.ShowError) hooks_.ShowError(error);
}

void TGradientPopup::PopupPasteClick()
{
    const std::string editor = EditorName();
    if (editor.empty()) return;
    const std::optional<std::string> text = clipboard_.Paste();
    if (!text || text->empty()) return;
    {
        chain::TControls::TProgramWrite write(controls_);
        controls_.SetGradientText(editor, *text, chain::TWriter::Program);
    }
    if (hooks_.ExeFilter) hooks_.ExeFilter(hooks_.ChosenFilter());
}

void TGradientPopup::PopupEditClick()
{
    const std::string editor = EditorName();
    if (editor.empty() || !hooks_.Randomize) return;
    // The hook starts from the editor's current gradient. No result means the user cancelled, and
    // the model is left untouched.
    const std::optional<std::string> text = hooks_.Randomize(controls_.GradientText(editor));
    if (!text) return;
    {
        chain::TControls::TProgramWrite write(controls_);
        controls_.SetGradientText(editor, *text, chain::TWriter::Program);
    }
    if (hooks_.ExeFilter) hooks_.ExeFilter(hooks_.ChosenFilter());
}


}  // namespace app
