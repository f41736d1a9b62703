/*
 * Builds the main window, takes it through start-up and holds back its close while a run is going.
 * The constructor makes the widgets and sets the timer handlers; FormCreate restores the bounds,
 * installs the data and then builds the preset lists. The first show enables Timer1, whose handler
 * reads the install result FormCreate left, goes on to the welcome page and then arms TimerUpdate.
 * Progress calls act on the same widgets and let events through, so a close request can arrive in
 * the middle of a run; closeEvent puts it off until the engine is done.
 */
#include "app/base_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/application_host.h"
#include "app/execute_file.h"
#include "app/paths.h"
#include "app/program.h"
#include "app/program_codes.h"
#include "app/settings_form.h"
#include "app/splash.h"
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/undo.h"
#include "pixel/services.h"

namespace app {

TBaseMainForm* BaseMainForm = nullptr;

TBaseMainForm::TBaseMainForm(QWidget* parent) : QMainWindow(parent)
{
    // Published before the widgets exist: code that reads BaseMainForm during construction finds a
    // window whose component pointers are still null.
    BaseMainForm = this;
    setObjectName("BaseMainForm");
    setWindowTitle("Corvanta Solvendra");

    auto* body = new QWidget(this);
    body->setObjectName("MainBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(body);
    bar->setObjectName("TopBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    btnMenu = new QToolButton(bar);
    btnMenu->setObjectName("btnMenu");
    btnMenu->setText("Menu");
    rcPopup = new QMenu(this);
    rcPopup->setObjectName("rcPopup");
    rcPopup->addAction("Help", this, [this] { lbHomeClick(); });
    rcPopup->addAction("About", this, [this] { lbAboutClick(); });
    rcPopup->addSeparator();
    rcPopup->addAction("Quit", this, [this] { lbQuitClick(); });
    btnMenu->setMenu(rcPopup);
    // With the default popup mode the menu would open only after the button is held down for a
    // while.
    btnMenu->setPopupMode(QToolButton::InstantPopup);
    btnFilterEdit = new QToolButton(bar);
    btnFilterEdit->setObjectName("btnFilterEdit");
    btnFilterEdit->setText("Filter Editor");
    ButtonSendImage = new QToolButton(bar);
    ButtonSendImage->setObjectName("ButtonSendImage");
    ButtonSendImage->setText("Send");
    row->addWidget(btnMenu);
    row->addWidget(btnFilterEdit);
    row->addWidget(ButtonSendImage);
    row->addStretch(1);
    column->addWidget(bar);

    ImageContainer = new TImageView(body);
    // The stretch of 1 gives the picture area all the spare height; the top bar and the status
    // panel keep their own.
    column->addWidget(ImageContainer, 1);

    PanelStatut = new QWidget(body);
    PanelStatut->setObjectName("PanelStatut");
    auto* status = new QHBoxLayout(PanelStatut);
    status->setContentsMargins(10, 6, 10, 6);
    LabelTool = new QLabel(PanelStatut);
    LabelTool->setObjectName("LabelTool");
    LabelFilter = new QLabel(PanelStatut);
    LabelFilter->setObjectName("LabelFilter");
    ProgressBar1 = new QProgressBar(PanelStatut);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 50);
    ProgressBar1->setFixedSize(160, 8);
    ProgressBar2 = new QProgressBar(PanelStatut);
    ProgressBar2->setObjectName("ProgressBar2");
    ProgressBar2->setFixedSize(160, 8);
    status->addWidget(LabelTool);
    status->addWidget(LabelFilter, 1);
    status->addWidget(ProgressBar1);
    status->addWidget(ProgressBar2);
    column->addWidget(PanelStatut);
    setCentralWidget(body);

    // The constructor's own part: the pictures start empty, the filter
    // editor button waits for a loaded preset, the send button is hidden.
    btnFilterEdit->setEnabled(false);
    ButtonSendImage->hide();
    Dst = platform::MakeBitmap();

    // The three timers are created disabled, so setting the handlers here starts nothing.
    // FormShow, ShowWelcome and lbQuitClick enable them later.
    Timer1.OnTimer = [this] { Timer1Timer(); };
    // OnUpdateCheck is looked up at each tick, not now, so the program block may set it after
    // construction.
    TimerUpdate.OnTimer = [this] {
        if (OnUpdateCheck) OnUpdateCheck();
    };
    TimerClose.OnTimer = [this] { close(); };
    CreateHostControls();
}

TBaseMainForm::~TBaseMainForm()
{
    // FormDestroy: the ramp and the output bitmap go with the window.
    pixel::Ramp.reset();
    Dst.reset();
    // Tested first so that a window going away does not clear the pointer to a newer one.
    if (BaseMainForm == this) BaseMainForm = nullptr;
}

// The order matters: the install comes before BuildPresetLists, so that the lists are built from
// the folders as the install left them. A failed install does not stop the creation; the window
// comes up and Timer1Timer tells the user.
void TBaseMainForm::FormCreate(const QByteArray& archive)
{
    cp.Add("100");
    RestoreForm();
    FlagResize = false;
    pixel::FlagRunPlasma = 0;
    ExtTmp = MakeExtTmp();
    // MakeExtTmp is called once and its result shared, so that the window and the chain code hold
    // the same value.
    chain::ExtTmp = ExtTmp;
    cp.Add("101");
    PanelStatut->hide();
    GetVersion();
    r = "Corvanta Team";
    cp.Add("102");

    TInstallOptions options;
    options.ParamsPath = ParamsPath();
    options.CodeVersion = CodeVersion;
    options.FolderReady = [] { cp.Add("103"); };
    // Pending events are handled once before the extraction, so that windows waiting for a repaint
    // get it before the long step.
    options.BeforeExtract = [] {
        cp.Add("104");
        QCoreApplication::processEvents();
    };
    // The view points into the archive's own bytes without copying them, and takes the length from
    // size(), so zero bytes inside the archive do not cut it short.
    Installation = InstallDataIfNeeded(std::string_view(archive.constData(), static_cast<size_t>(archive.size())), options);
    Version = Installation.Version;
    if (Installation.Failed) qWarning("Solvendra: %s", Installation.Error.c_str());
    pixel::ParamsPath = ParamsPath();
    // The chain code gets the folder with a slash at its end, while BuildPresetLists below gets it
    // as ToolsPath() returns it.
    chain::ToolsPath = ToolsPath() + "/";

    cp.Add("106");
    TPresetLists lists = BuildPresetLists(ToolsPath(), GetPathMyBonusPacks());
    FiltersList = std::move(lists.FiltersList);
    MyBonusPacksList = std::move(lists.MyBonusPacksList);
    BonusPacksHintImages = std::move(lists.BonusPacksHintImages);
    cp.Add("107");
    pixel::Ramp = platform::MakeBitmap(256, 5);
    Dst = platform::MakeBitmap();
}

// Uses the stored bounds when RestoreGeometry yields some, else a centred window of 1128 x 696. An
// exception derived from std::exception ends here in a report and a message box, so FormCreate
// goes on with whatever bounds the window has.
void TBaseMainForm::RestoreForm()
{
    cp.Add("119");
    try {
        pixel::ParamsPath = ParamsPath();
        const platform::TMemIniFile ini = ReadSettings(SettingsFilePath());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen a 1920 x 1080 area is assumed, so that the stored bounds can
        // still be checked against something.
        const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
        if (const auto g = RestoreGeometry(ini, "", area.width(), area.height())) {
            setGeometry(g->Left, g->Top, g->Width, g->Height);
        } else {
            resize(1128, 696);
            // Centre minus half the window gives the top left corner: on an area of 1920 x 1040
            // starting at 0,0 that is 959 - 563 = 396 across and 519 - 347 = 172 down.
            if (screen) move(screen->availableGeometry().center() - rect().center());
        }
    } catch (const std::exception& e) {
        // The report is bounded in time and its failure is dropped.
        SendBugReport(e.what());
        QMessageBox::critical(nullptr, "Erreur", QString::fromStdString(FatalErrorMessage(e.what())));
    }
}

void TBaseMainForm::SaveForm()
{
    const QRect main = geometry();
    // TGeometry is filled in the order top, left, height, width, unlike QRect. The editor's
    // fallback below is thus 630 high and 1030 wide.
    const TGeometry mine{main.y(), main.x(), main.height(), main.width()};
    const TGeometry editor = EditorGeometry ? EditorGeometry() : TGeometry{150, 150, 630, 1030};
    std::string error;
    if (!UpdateSettings(SettingsFilePath(), [&](platform::TMemIniFile& ini) { SaveGeometry(ini, mine, editor); }, &error))
        qWarning("Solvendra: %s", error.c_str());
}

void TBaseMainForm::showEvent(QShowEvent* event)
{
    // A window gets a show event each time it is shown again, so shownOnce_ limits FormShow to the
    // first one.
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TBaseMainForm::FormShow()
{
    UpdateSettings(SettingsFilePath(), [](platform::TMemIniFile& ini) { ini.WriteString("User", "Start", "0"); });
    if (Splash) {
        // Stopped before the close, so that the splash's timer does not fire for a window already
        // closed.
        Splash->Timer1.SetEnabled(false);
        Splash->close();
    }
    // The idle handler (the command line) runs before the welcome timer,
    // once the event loop runs.
    IdleTimer.SetEnabled(true);
    Timer1.SetEnabled(true);
}

void TBaseMainForm::Timer1Timer()
{
    // Disabled first: the message box and the welcome page run event loops of their own, in which
    // a timer still enabled could fire again and open a second page.
    Timer1.SetEnabled(false);
    // A data installation that failed left the old data (or none) in place;
    // the next start tries again.
    if (Installation.Failed)
        QMessageBox::warning(this, "Solvendra",
                             QString::fromStdString(Installation.Error +
                                                    "\nThe data will be installed again at the next start."));
    ShowWelcome();
}

void TBaseMainForm::ShowWelcome()
{
    // When started from a host, neither the welcome page nor the update check follows, and both
    // counters stay as they are.
    if (FlagFromHost || FlagFromHostMac) return;
    if (Settings) {
        ++WelcomeCount;
        Settings->SelectPage(TSettingsForm::TPage::TabWelcome, "Welcome to Corvanta Solvendra.");
        // Queued before exec(), which returns only when the page is closed; the callback therefore
        // runs inside the page's own event loop, while it is open.
        if (OnWelcomeShown) QTimer::singleShot(0, this, [this] { OnWelcomeShown(); });
        Settings->exec();
    }
    // Reached after the page is closed, and also when no Settings form is set.
    ++UpdateArmedCount;
    TimerUpdate.SetEnabled(true);
}

void TBaseMainForm::lbQuitClick()
{
    rcPopup->hide();
    // The close goes through a timer, so that the menu action's handler has returned before the
    // window starts to close.
    TimerClose.SetEnabled(true);
}

// Opens the help file, whatever the name suggests. The quotes keep a path with blanks in one
// piece.
void TBaseMainForm::lbHomeClick() { ExecuteFile("\"" + HelpPath() + "\""); }

void TBaseMainForm::lbAboutClick()
{
    if (!Settings) return;
    Settings->SelectPage(TSettingsForm::TPage::TabAbout, "About");
    Settings->exec();
}

void TBaseMainForm::closeEvent(QCloseEvent* event)
{
    // No window goes away under a running pass: the run is asked to stop and
    // the close is carried out once it has ended.
    if (Engine && (pixel::FlagRun || Engine->Running())) {
        event->ignore();
        // Further close requests during the same run are ignored too, but add no second AfterRun
        // callback.
        if (!closeDeferred_) {
            closeDeferred_ = true;
            Engine->RequestStop();
            Engine->AfterRun([this] {
                // Goes back to the event loop first, so that the engine's call to this callback
                // has returned before the window closes. The flag is cleared before close(), so a
                // run started meanwhile can put the close off again.
                QTimer::singleShot(0, this, [this] {
                    closeDeferred_ = false;
                    close();
                });
            });
        }
        return;
    }
    // A second accepted close event does not save the state again.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
}

void TBaseMainForm::FormClose()
{
    cp.Add("118");
    SaveForm();
    if (SaveToolPalette) SaveToolPalette();
}

// Handlers of clicks, timers and close requests run inside this call, so a caller in the middle of
// a run must expect the program's state to change under it.
void TBaseMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

// The bitmap belongs to ImageContainer; the pointer is good only as long as the window lives.
platform::TBitmap* TBaseMainForm::DisplayedPicture() { return &ImageContainer->Bitmap(); }

// QProgressBar ignores values outside its range of 0 to 50: after 40, a call with 60 leaves the
// bar at 40.
void TBaseMainForm::SetProgressBar1(int value) { ProgressBar1->setValue(value); }

void TBaseMainForm::SetStatusLabels(const std::string& tool, const std::string& filter)
{
    LabelTool->setText(QString::fromStdString(tool));
    LabelFilter->setText(QString::fromStdString(filter));
}

// update() only asks for a repaint. During a run the new picture appears when events are next
// served, as by ProcessMessages.
void TBaseMainForm::PictureChanged() { ImageContainer->update(); }

void TBaseMainForm::Wait(int milliseconds) { TApplicationHost::PauseServingEvents(milliseconds); }

}  // namespace app
