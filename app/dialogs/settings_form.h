// The dialog host TSettingsForm: one modal dialog whose body is a stack of
// pages switched only by code. A caller selects a page and a caption
// (SelectPage), shows the dialog modally and reads what the page left. The
// pages here: about, welcome and review; the download page (TDownloadPage,
// app/dialogs/download_page.h) and the random-gradient page (TRandomGradientPage,
// app/dialogs/random_gradient_page.h) are classes of their own; the submission pages
// come with their own work. The author fields of the submission pages are
// read from the settings file at creation and written on every close. Every
// close (close box, Escape, a page button) sets FlagStop and cancels a
// running download. The creation starts the web-service probe off the
// user-interface thread (IfConnect once it answers; nothing is sent when no
// address is configured).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/download_page.h"

#include "app/dialogs/submission_view.h"
#include "app/common/timer.h"
#include "platform/bitmap.h"

class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace chain {
class TExecutor;
}

namespace platform {
class THttpJob;
}

namespace app {

class TRandomGradientPage;

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    enum class TPage { TabGrad, TabLoad, TabSheet1, TabSheet2, TabSheet3, TabAbout, TabWelcome, TabReview };

    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;

    void SelectPage(TPage page, const QString& caption);
    TPage CurrentPage() const;
    QWidget* Page(TPage page) const;

    void Button12Click();
    void Label29Click();
    void Button25Click();
    void Button27Click();
    void ButtonReviewClick();
    void RestoreForm();
    void SaveForm();

    // The main window's help command (Button25).
    std::function<void()> OnHelp;
    // Tells the user why a page cannot be opened (a message box when unset).
    std::function<void(const std::string& text)> ShowMessage;

    QStackedWidget* PageControl = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    QLabel* Image5 = nullptr;
    QLabel* Label25 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label29 = nullptr;
    QLabel* Label41 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button24 = nullptr;
    QPushButton* Button25 = nullptr;
    QPushButton* Button26 = nullptr;
    QPushButton* Button27 = nullptr;
    QPushButton* ButtonReview = nullptr;
    QLineEdit* AuthorEdit = nullptr;
    QLineEdit* EmailEdit = nullptr;
    QLineEdit* SiteEdit = nullptr;

    bool FlagStop = false;      // a running download is to be abandoned
    bool FlagGradEdit = false;  // the random gradient was accepted
    bool FlagReviewGo = false;  // the review invitation was taken up
    bool IfConnect = false;     // the web-service probe succeeded
    bool FlagUpDateOk = false;  // a library update was installed (the update check reads it)

    // The download page (TabLoad) and the random-gradient page (TabGrad).
    TDownloadPage* Load = nullptr;
    TRandomGradientPage* Grad = nullptr;
    // What the download page is prepared from on every show (the engine's
    // CodeTPack and texture flags, the preset browser's last pick).
    std::function<TDownloadInputs()> DownloadInputs;
    // Inputs for the next show only, in place of DownloadInputs (the library
    // update names its download itself, whatever texture flags a run left).
    std::optional<TDownloadInputs> PendingInputs;
    // A texture was installed (the preview runs again; the program sets it).
    std::function<void()> OnTextureInstalled;

    // The web-service probe runs off the user-interface thread from the
    // creation on; `then` runs once its answer is known (at once when it is).
    bool ProbeRunning() const { return probeRunning_; }
    void AfterProbe(std::function<void()> then);

    void done(int result) override;

    // The random-gradient page as the gradient pop-up's Randomize: loads the
    // text into the page, shows "Randomize Gradient" modally, and returns the
    // page's gradient when it was accepted (FlagGradEdit, cleared again here).
    std::optional<std::string> RandomizeGradient(const std::string& gradientText);

    // --- Filter-submission wizard (settings_form_submission.cpp) ---
    // TabSheet1 terms, TabSheet2 author and filter details, TabSheet3
    // summary with the preview rendered by a submission run, the icon and
    // the send button.
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* ImageWeb = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* btnCancel1 = nullptr;
    QPushButton* Button4 = nullptr;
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
    void Timer5Timer();
    void SetImage();
    void SetIcon();
    void InitSourceRect();
    void SendButtonClick();
    // Writes the preset; false when the submission is to stop here (`keepOpen`:
    // on the summary page, for a correction).
    bool SaveFilter(const std::string& filterFileName, bool& keepOpen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateSubmissionPages();
    void SubmissionClosed();
    void FormCreate();
    void FormShow();
    void CreateDownloadPage();
    void CreateRandomGradientPage();
    void StartWebProbe();
    std::shared_ptr<platform::THttpJob> probe_;
    bool probeRunning_ = false;
    std::vector<std::function<void()>> afterProbe_;
    QWidget* pages_[8] = {};
};

}  // namespace app
