// The download page "TabLoad" of the dialog host: the picture of what is
// fetched (a texture pack's picture or a preset's hint picture), the install
// button whose caption names it, Cancel, and the progress strip ("Download
// In Progress..." with a percent bar) shown while a download runs.
//
// The download itself is a TDownloadJob (app/services/downloads.h): it runs off the
// user-interface thread, so the window keeps answering; its progress and its
// result come back on the event loop. Cancel, and every close of the dialog
// host, cancels a running download: nothing is installed and nothing is said.
// A failure shows the one error message and leaves the page ready for another
// try; a success shows "Installation Successfull!", and its OK closes the
// dialog host and tells OnInstalled (the library update or a texture).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/services/downloads.h"
#include "app/services/service_settings.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

// What the page reads when it is prepared (owned by the engine and the
// preset browser).
struct TDownloadInputs {
    std::string CodeTPack;
    bool FlagTextureAI = false;
    bool FlagBokehTex = false;
    std::string ClickHint;
    std::string FilterAIFileName;
    std::string FilterBokehFileName;
};

class TDownloadPage : public QWidget {
    Q_OBJECT
public:
    explicit TDownloadPage(QWidget* parent = nullptr);
    ~TDownloadPage() override;

    // Page preparation (every show of the dialog host): the picture and the
    // install button's caption from the inputs; the progress strip hidden and
    // the install button enabled when no download runs.
    void Prepare(const TDownloadInputs& inputs);
    // The caption the library update sets itself.
    void SetCaption(const QString& caption);

    // Download and install (the install button).
    void Button2Click();
    // Cancel: FlagStop, the running transfer is dropped. The dialog host
    // calls it on every close; the Cancel button closes the dialog host,
    // which comes back here.
    void Cancel();

    bool Downloading() const { return job_ && job_->Running(); }
    bool FlagStop = false;

    // Where the page's work goes; the defaults are the user's service
    // settings and folders, and modal message boxes.
    std::function<TServiceSettings()> Settings = [] { return LoadServiceSettings(); };
    std::function<TDownloadFolders()> Folders = [] { return DefaultDownloadFolders(); };
    std::function<std::string()> HintImagesPath;
    // Shows an information (error = false) or error message with one OK and
    // calls `ok` once it is pressed.
    std::function<void(bool error, const std::string& text, std::function<void()> ok)> ShowMessage;
    // Closes the dialog host (the Cancel button and the OK of the success).
    std::function<void()> CloseHost;
    // A download was installed and its success message acknowledged.
    std::function<void(bool isUpdate)> OnInstalled;

    QLabel* Image10 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
    QWidget* RectangleProgress = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // The request of the last preparation.
    const TDownloadRequest& Request() const { return request_; }

private:
    void Finished(const TDownloadResult& result);
    void ResetIdle();

    TDownloadInputs inputs_;
    TDownloadRequest request_;
    std::unique_ptr<TDownloadJob> job_;
};

}  // namespace app
