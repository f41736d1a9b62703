// The main window TBaseMainForm: created first, so closing it ends the
// program. Its creation (FormCreate) restores its geometry, picks ExtTmp,
// sets up the settings and data folders, installs the data archive when the
// recorded data version is lower than the program's, and builds the preset
// lists. Its first show closes the splash and arms the welcome page; closing
// it saves the geometry of the main window and of the filter editor. A close
// request that arrives while a chain runs stops the run and is carried out
// after the run has ended.
//
// It is also the live view of the progress hook: the picture area
// `ImageContainer`, the status panel `PanelStatut` with `ProgressBar1`
// (maximum 50), `ProgressBar2`, `LabelTool` and `LabelFilter`.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/data_install.h"
#include "app/image_view.h"
#include "app/progress_hook.h"
#include "app/settings_file.h"
#include "app/timer.h"
#include "platform/bitmap.h"

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace chain {
class TExecutor;
}

namespace app {

class TSplash;
class TSettingsForm;

class TBaseMainForm : public QMainWindow, public TLiveView {
    Q_OBJECT
public:
    explicit TBaseMainForm(QWidget* parent = nullptr);
    ~TBaseMainForm() override;

    // The creation handler: the data archive to install is given (the
    // program passes the built-in one).
    void FormCreate(const QByteArray& archive);
    void ShowWelcome();
    void lbQuitClick();
    void lbHomeClick();
    void lbAboutClick();
    void SaveForm();
    void RestoreForm();

    // Components.
    TImageView* ImageContainer = nullptr;
    QWidget* PanelStatut = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QLabel* LabelTool = nullptr;
    QLabel* LabelFilter = nullptr;
    QToolButton* btnMenu = nullptr;
    QToolButton* btnFilterEdit = nullptr;
    QToolButton* ButtonSendImage = nullptr;
    QMenu* rcPopup = nullptr;
    TTimer Timer1{50, false};
    TTimer TimerUpdate{100, false};
    TTimer TimerClose{1, false};

    platform::TBitmap FRawBitmap;
    platform::TBitmap FRawBitmap2;
    platform::TBitmapPtr Dst;
    bool FlagResize = false;
    TInstallResult Installation;

    // Set by the program block.
    TSplash* Splash = nullptr;
    TSettingsForm* Settings = nullptr;
    chain::TExecutor* Engine = nullptr;
    std::function<TGeometry()> EditorGeometry;  // the filter editor window's bounds
    std::function<void()> SaveToolPalette;      // the preset browser's state save
    std::function<void()> OnUpdateCheck;        // the library update check (TimerUpdate)
    std::function<void()> OnWelcomeShown;       // for the scenario test

    // TLiveView.
    void ProcessMessages() override;
    platform::TBitmap* DisplayedPicture() override;
    void SetProgressBar1(int value) override;
    void SetStatusLabels(const std::string& tool, const std::string& filter) override;
    void PictureChanged() override;
    void Wait(int milliseconds) override;

    // How often the welcome page was shown and the update check armed.
    int WelcomeCount = 0;
    int UpdateArmedCount = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();
    void FormClose();
    bool shownOnce_ = false;
    bool closeDeferred_ = false;
    bool closed_ = false;
};

// The single main window (null before it exists).
extern TBaseMainForm* BaseMainForm;

}  // namespace app
