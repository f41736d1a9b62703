// The main window TBaseMainForm: created first, so closing it ends the
// program. Its creation (FormCreate) restores its geometry, picks ExtTmp,
// sets up the settings and data folders, installs the data archive when the
// recorded data version is lower than the program's, and builds the preset
// lists. Its first show closes the splash and arms the welcome page; closing
// it saves the geometry of the main window and of the filter editor. A close
// request that arrives while a chain runs stops the run and is carried out
// after the run has ended.
//
// Its picture commands: open (decoded completely before anything changes; a
// failure is told and keeps the current picture), paste, remove, save and
// copy at the delivered size SavWidth x SavHeight (pictures over 3500 pixels
// are worked on at reduced size, FlagResize); its view: the picture area
// `Layout` with the picture control `ImageContainer` zoomed by wheel and
// pinch, double-click, pan, and the picture before the effect while the
// button is held; the menu pop-up `rcPopup`; the enabling rules
// (ActionListUpdate, see app/main_window/picture_rules.h).
//
// It is also the live view of the progress hook: `ImageContainer`, the status
// panel `PanelStatut` with `ProgressBar1` (maximum 50), `ProgressBar2`,
// `LabelTool` and `LabelFilter`.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/data_install.h"
#include "app/main_window/image_view.h"
#include "app/main_window/picture_rules.h"
#include "app/common/progress_hook.h"
#include "app/data/settings_file.h"
#include "app/common/timer.h"
#include "app/services/execute_file.h"
#include "platform/bitmap.h"

class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

namespace chain {
class TExecutor;
}

namespace app {

class TIconTurn;
class TSettingsForm;
class TValidPictureForm;

class TBaseMainForm : public QMainWindow, public TLiveView {
    Q_OBJECT
public:
    explicit TBaseMainForm(QWidget* parent = nullptr);
    ~TBaseMainForm() override;

    // The creation handler: the data archive to install is given (the
    // program passes the built-in one).
    void FormCreate(const QByteArray& archive);
    void ShowWelcome();
    void SaveForm();
    void RestoreForm();

    // Picture commands.
    void ButtonTakePhotoFromLibraryClick();
    // The open command after its dialog: the chosen file. False when nothing
    // changed (a decode failure is shown to the user).
    bool OpenPicture(const std::string& path);
    void lbPasteClick();
    void ActionClearImageExecute();
    void SetImageSource();
    void MessageLoadImage();
    void btnSavePictureClick();
    // The save command after its dialog. False with the error shown.
    bool SavePicture(const std::string& dialogFile);
    void lbCopyClick();
    // Dst := ResizeDstImage.
    void FillDst();

    // Other commands.
    void ActionListUpdate();
    void btnMenuClick();
    void ShowPopup();
    void HidePopup();
    bool PopupClosed() const;
    bool PopupOpen() const;
    void lbQuitClick();
    void lbHomeClick();
    void lbSchoolClick();
    void lbAboutClick();
    void btnToolpaletteClick();
    void btnExploreClick();
    void btnFilterEditClick();

    // View.
    void FormResize();
    void ImageContainerDblClick();
    // Wheel delta in eighths of a degree as Qt gives it (120 a notch).
    void ImageContainerMouseWheel(int delta);
    // A pinch event's distance; first and last events only set FLastDistance.
    void PinchGesture(int distance, bool first, bool last);
    void ImageContainerMouseDown(const QPoint& globalPos);
    void ImageContainerMouseMove(const QPoint& globalPos);
    void ImageContainerMouseUp();
    // Apply: the picture control is fitted to the area for the run and its
    // size kept in ViewSavWidth x ViewSavHeight; the run's end gives that
    // size back, centred (the user's zoom returns).
    void FitViewForApply();
    void RestoreViewSize();
    int ViewSavWidth = 0;
    int ViewSavHeight = 0;

    // A run stopped for a missing download: the status panel says where and
    // why until the next run begins (ClearStopNote).
    void ShowStopNote(const std::string& filter, const std::string& tool);
    void ClearStopNote();
    bool StopNoteShown() const { return stopNote_; }

    // What the program and the engine host ask of the window.
    // The working picture: the reduced FRawBitmap2 when FlagResize, else
    // FRawBitmap.
    const platform::TBitmap& WorkingPicture() const;
    // ImageContainer shows a copy of picture; ShowPictureFitted fits it to
    // the picture area for an apply run (FitViewForApply).
    void ShowPicture(const platform::TBitmap& picture);
    void ShowPictureFitted(const platform::TBitmap& picture);
    // The status panel PanelStatut.
    void ShowStatus();
    void HideStatus();
    // ProgressBar1 := bar1; ProgressBar2 := bar2 of bar2Max (at least 1).
    void SetProgress(int bar1, int bar2, int bar2Max);
    // The wait cursor over the picture.
    void SetBusyCursor(bool busy);
    // btnFilterEdit's enabled state (the preset browser's picks).
    void SetFilterEditEnabled(bool enabled);
    // The library update check is due no more (TimerUpdate off).
    void StopUpdateTimer();
    // The windows the main window opens or reads (set by the program block).
    void SetDialogHost(TSettingsForm* settings) { Settings = settings; }
    void SetValidPictureForm(TValidPictureForm* form) { ValidPictureForm = form; }
    void SetEngine(chain::TExecutor* engine) { Engine = engine; }

    // The folder the Open and Save dialogs start in: that of the picture last
    // opened or saved (settings file, "Settings"/"PictureFolder", kept
    // across starts), the home folder before any or when it is gone.
    std::string PictureFolder() const;
    void RememberPictureFolder(const std::string& file);
    static constexpr const char* kPictureFolderKey = "PictureFolder";

    // Components.
    QWidget* ToolBarTop = nullptr;
    QWidget* ToolBarBottom = nullptr;
    QWidget* Layout = nullptr;
    TImageView* ImageContainer = nullptr;
    QWidget* PanelStatut = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QLabel* LabelTool = nullptr;
    QLabel* LabelFilter = nullptr;
    QToolButton* btnMenu = nullptr;
    QToolButton* btnToolpalette = nullptr;
    QToolButton* btnExplore = nullptr;
    QToolButton* btnFilterEdit = nullptr;
    QToolButton* ButtonSendImage = nullptr;
    QToolButton* ButtonTakePhotoFromLibrary = nullptr;
    QToolButton* btnSavePicture = nullptr;
    QToolButton* btnValidPicture = nullptr;
    QToolButton* btnCancelPicture = nullptr;
    QToolButton* ButtonRemovePhoto = nullptr;
    QFrame* rcPopup = nullptr;
    // The icon turns of open, remove and explore (TIconTurn::DurationMs).
    TIconTurn* OpenTurn = nullptr;
    TIconTurn* RemoveTurn = nullptr;
    TIconTurn* ExploreTurn = nullptr;
    QPropertyAnimation* PopupAnimation = nullptr;
    TTimer Timer1{50, false};
    TTimer TimerUpdate{100, false};
    TTimer TimerClose{1, false};
    TTimer ActionTimer{150, true};  // the idle passes of ActionListUpdate

    platform::TBitmap FRawBitmap;
    platform::TBitmap FRawBitmap2;
    platform::TBitmapPtr Dst;
    bool FlagResize = false;
    int SavWidth = 0;
    int SavHeight = 0;
    std::string FileNameOpen;     // the command-line file
    std::string OpenDialogFile;   // the last file chosen in the open dialog
    TInstallResult Installation;
    // The opening message's wait (ms).
    int LoadWaitMs = 1000;

    // View state.
    bool MouseDragging = false;
    QPoint OldMousePos;
    int FLastDistance = 0;

    // Set by the program block.
    std::function<void()> CloseSplash;                         // stops and closes the splash
    std::function<void(const std::string& message)> SendBugReport;  // a failed start's report (bounded in time)
    TSettingsForm* Settings = nullptr;
    chain::TExecutor* Engine = nullptr;
    std::function<TGeometry()> EditorGeometry;  // the filter editor window's bounds
    std::function<void()> SaveToolPalette;      // the preset browser's state save
    std::function<void()> OnUpdateCheck;        // the library update check (TimerUpdate)
    std::function<void()> OnWelcomeShown;       // for the scenario test
    std::function<void()> ShowToolPalette;      // the preset browser
    std::function<void()> ShowExplorer;         // the effect explorer
    std::function<void()> ShowFilterEditor;     // the filter editor window
    std::function<void()> CloseFilterEditor;
    std::function<void()> HideDialogHost;
    // Installs a bonus pack (".vrxbp"); the default tells it is not here.
    std::function<void(const std::string& path)> InstallBonusPack;
    // Runs a file dialog modally and returns the chosen file ("" when
    // cancelled); the default runs OpenDialog1 / SaveDialog1.
    std::function<std::string(QFileDialog& dialog)> RunFileDialog;
    // Shows an error with one OK (a message box by default).
    std::function<void(const std::string& text)> ShowError;
    // Ends the application once the main window closed at the end of host
    // mode (QCoreApplication::exit(0) by default). A test gives its own: an
    // exit leaves Qt's event loops quitting for the rest of the process.
    std::function<void()> EndApplication;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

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

    // --- Command line, host mode and hand-back (base_main_form_host.cpp) ---
    // The idle handler: handles the command-line argument once (a bonus
    // pack, or a picture that puts the program into host mode). Armed as a
    // zero-delay timer when the window first shows, so it runs before the
    // welcome timer; it waits while an apply run is in progress.
    void Idle();
    void btnValidPictureClick();
    void btnCancelPictureClick();
    // The bonus-pack installation (the InstallBonusPack hook calls it).
    void InstallBonusPackCommand(const std::string& path);
    // A question with "Yes" and "No"; an information with "OK" (object names
    // "MessageDlg", buttons "mbYes", "mbNo", "mbOK").
    bool AskYesNo(const std::string& text);
    void ShowInformation(const std::string& text);
    TValidPictureForm* ValidPictureForm = nullptr;        // set by the program block
    std::function<std::vector<std::string>()> Arguments;  // the program's arguments (none by default)
    TTimer IdleTimer{0, false};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateHostControls();
    void CreateIconTurns();
    void EndProgram();
    void FormShow();
    void Timer1Timer();
    void FormClose();
    void BuildPopup(QWidget* parent);
    void Centre();
    bool RunBusy() const;  // an apply run targets the main picture
    bool HostMode() const;
    void ClearPictureFlags();
    // A failed open of `what` goes to ShowError while this window lives.
    TOpenWatch OpenWatch(const std::string& what, const std::string& fallback = "");
    void SetControlRect(const TViewRect& rect);
    TViewRect ControlRect() const;
    bool shownOnce_ = false;
    bool closeDeferred_ = false;
    bool closed_ = false;
    bool loading_ = false;  // open or paste is under way
    bool stopNote_ = false;
};

// The single main window (null before it exists).
extern TBaseMainForm* BaseMainForm;

}  // namespace app
