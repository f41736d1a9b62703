// The filter-submission wizard TSubmissionWizard, a part of the dialog host:
// TabSheet1 the terms, TabSheet2 author and filter details, TabSheet3 the
// summary with the preview rendered by a submission run, the icon and the
// send button (preset written, mail sent). It builds its pages into the
// host's sheets, knowing the host only as a TSubmissionHost
// (app/dialogs/submission_host.h), and holds the engine in submission mode
// while it is open; every close of the host gives the editor its picture
// back.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "app/common/timer.h"
#include "app/dialogs/submission_host.h"
#include "app/dialogs/submission_view.h"
#include "platform/bitmap.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace chain {
class TExecutor;
}

namespace app {

class TSubmissionWizard : public QObject {
    Q_OBJECT
public:
    using TSheet = TSubmissionHost::TSheet;
    // Builds the three pages into the host's sheets.
    explicit TSubmissionWizard(TSubmissionHost& host);

    QScrollArea* ScrollBox1 = nullptr;
    QLabel* ImageWeb = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* btnCancel1 = nullptr;
    QPushButton* Button4 = nullptr;
    // The author fields, on the details page (the host keeps them in the
    // settings file).
    QLineEdit* AuthorEdit = nullptr;
    QLineEdit* EmailEdit = nullptr;
    QLineEdit* SiteEdit = nullptr;
    QLineEdit* FilterNameEdit = nullptr;
    QComboBox* ComboBox = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* btnCancel2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QLabel* Image1 = nullptr;  // the 256 x 256 preview
    QLabel* Image2 = nullptr;  // the 120 x 120 icon
    QLabel* AniIndicator1 = nullptr;
    QLabel* FilterNameLabel = nullptr;
    QLabel* FilterGroupLabel = nullptr;
    QLabel* AuteurLabel = nullptr;
    QLabel* EmailLabel = nullptr;
    QLabel* SiteLabel = nullptr;
    QPlainTextEdit* DescriptionMemo = nullptr;
    QPushButton* SendButton = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QWidget* PanelImage = nullptr;
    QListWidget* ListBox1 = nullptr;
    QMenu* ImagePopupMenu = nullptr;  // on the preview: full size or zoomed
    QAction* mn100 = nullptr;
    QAction* mnHalf = nullptr;
    TSourceView View;                 // the preview's view rectangle

    platform::TBitmap ImageSource;    // the 800 x 800 source picture
    platform::TBitmap Image1Bitmap;   // the preview as drawn
    platform::TBitmap Image2Bitmap;   // the icon as drawn
    bool FlagImageOk = false;         // the preview is rendered
    bool FlagSavOk = false;           // the engine's picture is set aside
    int Count = 0;                    // the icon's quarter
    TTimer Timer5{50, false};         // the render of the submission picture
    chain::TExecutor* Engine = nullptr;      // set by the program block
    std::function<void()> RescanMyFilters;   // the preset browser's rescan

    // The library button of the filter editor: borrows the engine's picture
    // and opens the wizard on its terms page (modal).
    void OpenSubmission();
    void Button5Click();
    void ListBoxItemClick(int k);
    void Button9Click();
    void Image2Click();
    // A long tap on the preview: the other view (full size or zoomed).
    void Image1Gesture();
    // Typing into the group box: its text goes back to "Misc Effects".
    void ComboBoxTyping();
    // Switches itself off and renders the preview (a submission run).
    void Timer5Timer();
    // The summary while a render is pending or under way: the busy
    // indicator instead of the preview and the icon, and Send, the source
    // picker and Before/After disabled until the render's end.
    void ShowRenderPending();
    void SetImage();
    void SetIcon();
    void InitSourceRect();
    void SendButtonClick();
    // Writes the preset; false when the submission is to stop here (`keepOpen`:
    // on the summary page, for a correction).
    bool SaveFilter(const std::string& filterFileName, bool& keepOpen);

    // Every close of the host: with the wizard open, its timer stops, the
    // engine leaves submission mode and gets the editor's picture back.
    void SubmissionClosed();

private:
    void CreateSubmissionPages();
    TSubmissionHost& host_;
};

}  // namespace app
