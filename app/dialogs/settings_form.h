// The dialog host TSettingsForm: one modal dialog whose body is a stack of
// pages switched only by code. A caller selects a page and a caption
// (SelectPage), shows the dialog modally and reads what the page left. The
// pages here: about, welcome and review; the download page (TDownloadPage,
// app/dialogs/download_page.h) and the random-gradient page (TRandomGradientPage,
// app/dialogs/random_gradient_page.h) and the submission wizard (TSubmissionWizard,
// app/dialogs/submission_wizard.h) are parts of their own; the wizard knows
// this dialog only as its TSubmissionHost. The author fields of the
// submission pages are read from the settings file at creation and written
// on every close. Every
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
#include "app/dialogs/submission_host.h"
#include "app/services/execute_file.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace chain {
class TExecutor;
}

namespace platform {
class THttpJob;
}

namespace app {

class TRandomGradientPage;
class TSubmissionWizard;

class TSettingsForm : public QDialog, private TSubmissionHost {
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
    // The author fields: on the wizard's details page, kept by the host.
    QLineEdit* AuthorEdit = nullptr;
    QLineEdit* EmailEdit = nullptr;
    QLineEdit* SiteEdit = nullptr;

    bool FlagStop = false;      // a running download is to be abandoned
    bool FlagGradEdit = false;  // the random gradient was accepted
    bool FlagReviewGo = false;  // the review invitation was taken up
    bool IfConnect = false;     // the web-service probe succeeded
    bool FlagUpDateOk = false;  // a library update was installed (the update check reads it)
    // The flags as the program reads and clears them.
    bool ReviewGo() const { return FlagReviewGo; }
    void ClearReviewGo() { FlagReviewGo = false; }
    bool Connected() const { return IfConnect; }
    bool UpdateOk() const { return FlagUpDateOk; }
    void ClearUpdateOk() { FlagUpDateOk = false; }

    // The download page (TabLoad), the random-gradient page (TabGrad) and
    // the submission wizard (TabSheet1 to TabSheet3).
    TDownloadPage* Load = nullptr;
    TRandomGradientPage* Grad = nullptr;
    TSubmissionWizard* Submission = nullptr;
    // What the download page is prepared from on every show (the engine's
    // CodeTPack and texture flags, the preset browser's last pick).
    std::function<TDownloadInputs()> DownloadInputs;
    // Inputs for the next show only, in place of DownloadInputs (the library
    // update names its download itself, whatever texture flags a run left).
    std::optional<TDownloadInputs> PendingInputs;
    // A texture was installed (the preview runs again; the program sets it).
    std::function<void()> OnTextureInstalled;
    // The download page for the next show only: its inputs and caption.
    void PrepareNextDownload(const TDownloadInputs& inputs, const QString& caption);
    // The submission wizard: the engine it renders with and the preset
    // browser's rescan after a filter was saved; its opening (the filter
    // editor's library button).
    void AttachSubmission(chain::TExecutor* engine, std::function<void()> rescanMyFilters);
    void OpenSubmission();

    // The web-service probe runs off the user-interface thread from the
    // creation on; `then` runs once its answer is known (at once when it is).
    bool ProbeRunning() const { return probeRunning_; }
    void AfterProbe(std::function<void()> then);

    void done(int result) override;

    // The random-gradient page as the gradient pop-up's Randomize: loads the
    // text into the page, shows "Randomize Gradient" modally, and returns the
    // page's gradient when it was accepted (FlagGradEdit, cleared again here).
    std::optional<std::string> RandomizeGradient(const std::string& gradientText);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // TSubmissionHost: the sheets are TabSheet1 to TabSheet3.
    QDialog& Dialog() override { return *this; }
    QWidget* Sheet(TSheet sheet) const override;
    void ShowSheet(TSheet sheet) override;
    void OpenOnTerms(const QString& caption) override;
    // Shows a message through ShowMessage (or a message box).
    void Tell(const std::string& text);
    // A failed open of `what` is told while this window lives.
    TOpenWatch OpenWatch(const std::string& what, const std::string& fallback = "");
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
