/*
 * Runs the main window: the constructor builds the bars, picture area, sliding menu and dialogs,
 * FormCreate installs the data and loads the preset lists, and the first show starts the timers
 * that lead to the welcome page. A loaded picture stays at full size in FRawBitmap, with a reduced
 * copy in FRawBitmap2 when ReducedSize asks for one. Saving and copying rebuild Dst from the shown
 * bitmap. Most picture commands test loading_, the host flags or pixel::FlagOutEdit first, because
 * waits and modal dialogs serve events while a command is still under way.
 */
#include "app/main_window/base_main_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGestureEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QWheelEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/main_window/icon_turn.h"
#include "app/main_window/status_texts.h"
#include "app/services/execute_file.h"
#include "app/data/paths.h"
#include "app/common/program_codes.h"
#include "app/services/service_settings.h"
#include "app/dialogs/settings_form.h"
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/undo.h"
#include "pixel/services.h"

#include "platform/hooks.h"
namespace app {

// Points at the form constructed last; it does not own it, and the destructor clears it.
TBaseMainForm* BaseMainForm = nullptr;

TBaseMainForm::TBaseMainForm(QWidget* parent) : QMainWindow(parent)
{
    BaseMainForm = this;
    setObjectName("BaseMainForm");
    setWindowTitle("Corvanta Solvendra");

    auto* body = new QWidget(this);
    body->setObjectName("MainBody");
    body->setStyleSheet("#MainBody { background: black; }");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto button = [](QWidget* bar, const char* name, const QString& text) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    // A tool bar across the body, 44 pixels high, and its row of buttons.
    auto toolBar = [body](const char* name, QHBoxLayout*& row) {
        auto* bar = new QWidget(body);
        bar->setObjectName(name);
        bar->setFixedHeight(44);
        row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 4, 8, 4);
        return bar;
    };

    QHBoxLayout* row = nullptr;
    ToolBarTop = toolBar("ToolBarTop", row);
    btnMenu = button(ToolBarTop, "btnMenu", "Menu");
    btnToolpalette = button(ToolBarTop, "btnToolpalette", "   Select one Filter");
    btnExplore = button(ToolBarTop, "btnExplore", "Explore");
    btnExplore->setToolTip("Filters Explorer");
    btnFilterEdit = button(ToolBarTop, "btnFilterEdit", "Filter Editor");
    ButtonSendImage = button(ToolBarTop, "ButtonSendImage", "Send");
    ButtonTakePhotoFromLibrary = button(ToolBarTop, "ButtonTakePhotoFromLibrary", "Open");
    row->addWidget(btnMenu);
    row->addWidget(btnToolpalette);
    row->addWidget(btnExplore);
    row->addWidget(btnFilterEdit);
    row->addWidget(ButtonSendImage);
    row->addStretch(1);

    PanelStatut = new QWidget(ToolBarTop);
    PanelStatut->setObjectName("PanelStatut");
    auto* status = new QHBoxLayout(PanelStatut);
    status->setContentsMargins(10, 0, 10, 0);
    auto* texts = new QVBoxLayout();
    LabelTool = new QLabel(PanelStatut);
    LabelTool->setObjectName("LabelTool");
    LabelTool->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelFilter = new QLabel(PanelStatut);
    LabelFilter->setObjectName("LabelFilter");
    LabelFilter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(LabelTool);
    texts->addWidget(LabelFilter);
    auto* bars = new QVBoxLayout();
    ProgressBar1 = new QProgressBar(PanelStatut);
    ProgressBar1->setObjectName("ProgressBar1");
    // The load message moves this bar to 15 and then 30 of these 50 units.
    ProgressBar1->setRange(0, 50);
    ProgressBar1->setFixedSize(160, 8);
    ProgressBar1->setTextVisible(false);
    ProgressBar2 = new QProgressBar(PanelStatut);
    ProgressBar2->setObjectName("ProgressBar2");
    ProgressBar2->setFixedSize(160, 8);
    ProgressBar2->setTextVisible(false);
    bars->addWidget(ProgressBar1);
    bars->addWidget(ProgressBar2);
    status->addLayout(texts, 1);
    status->addLayout(bars);
    row->addWidget(PanelStatut);
    row->addWidget(ButtonTakePhotoFromLibrary);
    column->addWidget(ToolBarTop);

    Layout = new QWidget(body);
    Layout->setObjectName("Layout");
    Layout->setMinimumSize(200, 150);
    // Without this grab Layout gets no gesture events, and the pinch branch of eventFilter would
    // not run.
    Layout->grabGesture(Qt::PinchGesture);
    // The view is a plain child of Layout with no layout manager, so zooming, dragging and
    // centring can set its geometry by hand, even beyond Layout's edges.
    ImageContainer = new TImageView(Layout);
    ImageContainer->setCursor(Qt::ArrowCursor);
    column->addWidget(Layout, 1);

    QHBoxLayout* bottom = nullptr;
    ToolBarBottom = toolBar("ToolBarBottom", bottom);
    btnSavePicture = button(ToolBarBottom, "btnSavePicture", "Save");
    btnValidPicture = button(ToolBarBottom, "btnValidPicture", "Validate");
    btnCancelPicture = button(ToolBarBottom, "btnCancelPicture", "Cancel");
    ButtonRemovePhoto = button(ToolBarBottom, "ButtonRemovePhoto", "Remove");
    bottom->addWidget(btnSavePicture);
    bottom->addWidget(btnValidPicture);
    bottom->addWidget(btnCancelPicture);
    bottom->addStretch(1);
    bottom->addWidget(ButtonRemovePhoto);
    column->addWidget(ToolBarBottom);
    setCentralWidget(body);
    // The pop-up is a child of the body but not part of the column, so it can slide over the bars
    // and the picture.
    BuildPopup(body);

    OpenDialog1 = new QFileDialog(this, "Open a picture");
    OpenDialog1->setObjectName("OpenDialog1");
    // Qt's own dialog is asked for because RunFileDialog looks for QCompleter children, which a
    // native dialog would not offer.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    SaveDialog1 = new QFileDialog(this, "Save the picture");
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setDefaultSuffix("jpg");
    // Held as a replaceable function; an empty string stands for a cancelled dialog, and callers
    // treat an unset function the same way.
    RunFileDialog = [](QFileDialog& dialog) {
        const int result = dialog.exec();
        // The name field's completion list is a pop-up of its own that the
        // dialog's closing leaves open: it would swallow the user's next
        // click in the main window.
        for (QCompleter* completer : dialog.findChildren<QCompleter*>())
            if (completer->popup()) completer->popup()->hide();
        if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().first().toStdString();
    };
    ShowError = [this](const std::string& text) { QMessageBox::critical(this, "Solvendra", QString::fromStdString(text)); };
    InstallBonusPack = [this](const std::string&) { ShowError("Bonus packs cannot be installed by this version."); };

    // The turns must exist before the first click, since the open, remove and explore handlers ask
    // them whether they are running.
    CreateIconTurns();
    connect(btnMenu, &QToolButton::clicked, this, [this] { btnMenuClick(); });
    connect(btnToolpalette, &QToolButton::clicked, this, [this] { btnToolpaletteClick(); });
    connect(btnExplore, &QToolButton::clicked, this, [this] { btnExploreClick(); });
    connect(btnFilterEdit, &QToolButton::clicked, this, [this] { btnFilterEditClick(); });
    connect(ButtonTakePhotoFromLibrary, &QToolButton::clicked, this, [this] { ButtonTakePhotoFromLibraryClick(); });
    connect(btnSavePicture, &QToolButton::clicked, this, [this] { btnSavePictureClick(); });
    connect(ButtonRemovePhoto, &QToolButton::clicked, this, [this] { ActionClearImageExecute(); });
    Layout->installEventFilter(this);
    ImageContainer->installEventFilter(this);
    // The wheel zooms over the whole window: what the bars do not take
    // reaches the body.
    body->installEventFilter(this);

    // The constructor's own part: the pictures start empty, the filter
    // editor button waits for a loaded preset, the send button is hidden.
    btnFilterEdit->setEnabled(false);
    // The send button keeps its place in the row but takes no space while hidden.
    ButtonSendImage->hide();
    // FillDst assigns through this pointer, so a bitmap, even an empty one, has to exist before
    // the first save or copy.
    Dst = platform::MakeBitmap();

    Timer1.OnTimer = [this] { Timer1Timer(); };
    TimerUpdate.OnTimer = [this] {
        if (OnUpdateCheck) OnUpdateCheck();
    };
    TimerClose.OnTimer = [this] { close(); };
    ActionTimer.OnTimer = [this] { ActionListUpdate(); };
    ActionTimer.SetEnabled(true);
    // Sets the buttons at once, without waiting for the first tick of ActionTimer.
    ActionListUpdate();
    CreateHostControls();
}

// Gives three buttons an icon beside their text and creates the turn object for each, stored in
// the matching member.
void TBaseMainForm::CreateIconTurns()
{
    const std::pair<QToolButton*, QStyle::StandardPixmap> buttons[] = {
        {ButtonTakePhotoFromLibrary, QStyle::SP_DialogOpenButton},
        {ButtonRemovePhoto, QStyle::SP_TrashIcon},
        {btnExplore, QStyle::SP_FileDialogContentsView},
    };
    // Parallel to the buttons array by index: a new entry needs its place in both, in the same
    // order.
    TIconTurn** turns[] = {&OpenTurn, &RemoveTurn, &ExploreTurn};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i].first->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        buttons[i].first->setIconSize(QSize(20, 20));
        *turns[i] = new TIconTurn(buttons[i].first, style()->standardIcon(buttons[i].second));
    }
}

// Builds the menu as a frame parked above the window's top edge, to be slid in and out by
// animating its position.
void TBaseMainForm::BuildPopup(QWidget* parent)
{
    rcPopup = new QFrame(parent);
    rcPopup->setObjectName("rcPopup");
    rcPopup->setStyleSheet(
        "#rcPopup { background: #3A3A3A; border-bottom-left-radius: 10px; border-bottom-right-radius: 10px; }"
        "#rcPopup QPushButton { text-align: left; padding: 8px 14px; color: white; background: transparent; border: none; }"
        "#rcPopup QPushButton:hover { background: #505050; }");
    auto* shadow = new QGraphicsDropShadowEffect(rcPopup);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    rcPopup->setGraphicsEffect(shadow);
    auto* items = new QVBoxLayout(rcPopup);
    items->setContentsMargins(0, 6, 0, 10);
    items->setSpacing(0);
    const std::pair<const char*, const char*> entries[] = {
        {"lbHome", "Help Topics..."},          {"lbSchool", "Corvanta School Training"},
        {"lbCopy", "Copy Image to Clipboard"}, {"lbPaste", "Paste Image from Clipboard"},
        {"lbAbout", "About"},                  {"lbQuit", "Quit"},
    };
    // Matched to entries by index, as are the cases of the click switch below; reordering one list
    // means reordering all three.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DialogHelpButton, QStyle::SP_FileDialogInfoView,
                                            QStyle::SP_DialogSaveButton, QStyle::SP_DialogOpenButton,
                                            QStyle::SP_MessageBoxInformation, QStyle::SP_DialogCloseButton};
    for (size_t i = 0; i < std::size(entries); ++i) {
        auto* entry = new QPushButton(style()->standardIcon(icons[i]), entries[i].second, rcPopup);
        entry->setObjectName(entries[i].first);
        entry->setFlat(true);
        items->addWidget(entry);
        // The index is captured by value because the loop variable is gone when the click comes;
        // index 5, Quit, falls to the default case.
        connect(entry, &QPushButton::clicked, this, [this, i] {
            switch (i) {
            case 0: lbHomeClick(); break;
            case 1: lbSchoolClick(); break;
            case 2: lbCopyClick(); break;
            case 3: lbPasteClick(); break;
            case 4: lbAboutClick(); break;
            default: lbQuitClick(); break;
            }
        });
    }
    rcPopup->setFixedWidth(320);
    rcPopup->adjustSize();
    // Closed means y equal to minus the height, so the size must be settled first. A pop-up 250
    // high is parked at -250 and, when open, stands at 44, just under the top bar.
    rcPopup->move(8, -rcPopup->height());
    rcPopup->raise();
    PopupAnimation = new QPropertyAnimation(rcPopup, "pos", this);
    PopupAnimation->setObjectName("PopupAnimation");
    PopupAnimation->setDuration(200);
}

TBaseMainForm::~TBaseMainForm()
{
    // FormDestroy: the ramp and the output bitmap go with the window.
    pixel::Ramp.reset();
    // Releases the output bitmap while the rest of the form still exists.
    Dst.reset();
    // A form constructed later may have taken over the pointer, in which case it is left alone.
    if (BaseMainForm == this) BaseMainForm = nullptr;
}

// Start-up work that needs the data folder. Bounds come first, then the installation, and only
// then the paths and preset lists that read what was installed.
void TBaseMainForm::FormCreate(const QByteArray& archive)
{
    cp.Add("100");
    RestoreForm();
    FlagResize = false;
    ExtTmp = MakeExtTmp();
    // The chain layer gets the same temporary extension as the form, so both name their files
    // alike.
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
    options.BeforeExtract = [] {
        cp.Add("104");
        // The splash paints before the data is unpacked (start-up: no
        // window takes clicks yet).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The view covers the archive's bytes without copying them, and the explicit size keeps zero
    // bytes inside the data from ending it early.
    Installation = InstallDataIfNeeded(std::string_view(archive.constData(), static_cast<size_t>(archive.size())), options);
    Version = Installation.Version;
    // Start-up goes on after a failed installation; the user is told later, in Timer1Timer, once
    // the window is up.
    if (Installation.Failed) qWarning("Solvendra: %s", Installation.Error.c_str());
    pixel::ParamsPath = ParamsPath();
    // The chain layer's path carries a closing slash, while BuildPresetLists below is given the
    // folder without one.
    chain::ToolsPath = ToolsPath() + "/";

    cp.Add("106");
    // Built after the installation, so that newly extracted presets are found.
    TPresetLists lists = BuildPresetLists(ToolsPath(), GetPathMyBonusPacks());
    FiltersList = std::move(lists.FiltersList);
    MyBonusPacksList = std::move(lists.MyBonusPacksList);
    BonusPacksHintImages = std::move(lists.BonusPacksHintImages);
    cp.Add("107");
    pixel::Ramp = platform::MakeBitmap(256, 5);
    Dst = platform::MakeBitmap();
}

// Applies the saved bounds if RestoreGeometry accepts them for the available screen area, and a
// centred default otherwise.
void TBaseMainForm::RestoreForm()
{
    cp.Add("119");
    try {
        pixel::ParamsPath = ParamsPath();
        const platform::TMemIniFile ini = ReadSettings(SettingsFilePath());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen a 1920x1080 area is assumed, so the saved bounds can still be
        // checked.
        const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
        if (const auto g = RestoreGeometry(ini, "", area.width(), area.height())) {
            setGeometry(g->Left, g->Top, g->Width, g->Height);
        } else {
            resize(1128, 696);
            // On a 1920x1080 area at the origin, the centre (959, 539) less the window's own
            // centre (563, 347) puts the corner at (396, 192).
            if (screen) move(screen->availableGeometry().center() - rect().center());
        }
    } catch (const std::exception& e) {
        // The report is bounded in time and its failure is dropped.
        if (SendBugReport) SendBugReport(e.what());
        QMessageBox::critical(nullptr, "Erreur", QString::fromStdString(FatalErrorMessage(e.what())));
    }
}

// Writes the bounds of both windows in a single settings update. A failure is logged and does not
// hold up the closing.
void TBaseMainForm::SaveForm()
{
    const QRect main = geometry();
    const TGeometry mine{main.y(), main.x(), main.height(), main.width()};
    // With no editor to ask, its default bounds are saved: top 150, left 150, height 630, width
    // 1030, the same rectangle the editor window gives itself.
    const TGeometry editor = EditorGeometry ? EditorGeometry() : TGeometry{150, 150, 630, 1030};
    std::string error;
    if (!UpdateSettings(SettingsFilePath(), [&](platform::TMemIniFile& ini) { SaveGeometry(ini, mine, editor); }, &error))
        qWarning("Solvendra: %s", error.c_str());
}

void TBaseMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window reappears, for instance after being hidden; the
    // start-up work must run on the first one alone.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TBaseMainForm::FormShow()
{
    UpdateSettings(SettingsFilePath(), [](platform::TMemIniFile& ini) { ini.WriteString("User", "Start", "0"); });
    // The splash goes away only now, when the main window is there to take its place.
    if (CloseSplash) {
        CloseSplash();
    }
    // The idle handler (the command line) runs before the welcome timer,
    // once the event loop runs.
    IdleTimer.SetEnabled(true);
    Timer1.SetEnabled(true);
}

void TBaseMainForm::Timer1Timer()
{
    // Switched off before anything modal opens, because the message box and the welcome dialog run
    // their own event loops, in which the timer could fire again.
    Timer1.SetEnabled(false);
    // A data installation that failed left the old data (or none) in place;
    // the next start tries again.
    if (Installation.Failed)
        QMessageBox::warning(this, "Solvendra",
                             QString::fromStdString(Installation.Error +
                                                    "\nThe data will be installed again at the next start."));
    ShowWelcome();
}

// Opens the welcome page and then arms the update check. When a host started the program, both are
// skipped.
void TBaseMainForm::ShowWelcome()
{
    if (FlagFromHost || FlagFromHostMac) return;
    if (Settings) {
        ++WelcomeCount;
        Settings->SelectPage(TSettingsForm::TPage::TabWelcome, "Welcome to Corvanta Solvendra.");
        // Queued before exec, which blocks: the callback then runs inside the dialog's event loop,
        // with the dialog open.
        if (OnWelcomeShown) QTimer::singleShot(0, this, [this] { OnWelcomeShown(); });
        Settings->exec();
    }
    // Reached after the welcome dialog has closed, or straight away when there is no settings
    // form.
    ++UpdateArmedCount;
    TimerUpdate.SetEnabled(true);
}

void TBaseMainForm::lbQuitClick()
{
    HidePopup();
    // The close is left to TimerClose's handler, so it does not happen inside the click on a
    // pop-up entry.
    TimerClose.SetEnabled(true);
}

// Bundles what a failed launch needs: the name of the thing opened, a fallback text, a way to
// report, and this form as the context. ShowError is looked up when the report comes, so a later
// replacement is used.
TOpenWatch TBaseMainForm::OpenWatch(const std::string& what, const std::string& fallback)
{
    return {what, fallback,
            [this](const std::string& text) {
                if (ShowError) ShowError(text);
            },
            this};
}

void TBaseMainForm::lbHomeClick()
{
    HidePopup();
    // An open tool that cannot be started, or that fails, leaves the user
    // the page's place.
    const std::string page = HelpPath();
    // The quotes keep a path with spaces together as one argument.
    ExecuteFile("\"" + page + "\"", OpenWatch("The help page"));
}

void TBaseMainForm::lbAboutClick()
{
    HidePopup();
    if (!Settings) return;
    Settings->SelectPage(TSettingsForm::TPage::TabAbout, "About");
    Settings->exec();
}

void TBaseMainForm::closeEvent(QCloseEvent* event)
{
    // No window goes away under a running pass: the run is asked to stop and
    // the close is carried out once it has ended.
    if (Engine && Engine->Busy()) {
        event->ignore();
        // Further close attempts during the same run are ignored but not queued, so one stop
        // request and one callback are registered.
        if (!closeDeferred_) {
            closeDeferred_ = true;
            Engine->RequestStop();
            Engine->AfterRun([this] {
                // Posted to the event loop so that the window is not closed from within the
                // engine's own callback.
                QTimer::singleShot(0, this, [this] {
                    // Cleared first: if another run has begun by then, close() comes back here and
                    // may defer again.
                    closeDeferred_ = false;
                    close();
                });
            });
        }
        return;
    }
    // A second close event must not save the settings and the tool palette again.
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

// User input is served as well, so commands can arrive in the middle of a run; this is why the
// handlers test RunBusy.
void TBaseMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

// Hands out the view's own bitmap, not a copy. Code that writes through the pointer must call
// PictureChanged for the change to be painted.
platform::TBitmap* TBaseMainForm::DisplayedPicture() { return &ImageContainer->Bitmap(); }

void TBaseMainForm::SetProgressBar1(int value) { ProgressBar1->setValue(value); }

void TBaseMainForm::SetStatusLabels(const std::string& tool, const std::string& filter)
{
    LabelTool->setText(QString::fromStdString(tool));
    LabelFilter->setText(QString::fromStdString(filter));
}

void TBaseMainForm::PictureChanged() { ImageContainer->update(); }

void TBaseMainForm::Wait(int milliseconds) { platform::Pause(milliseconds); }


// ---------------------------------------------------------------------------
// Picture commands.

bool TBaseMainForm::RunBusy() const { return pixel::FlagOutEdit != 0; }

bool TBaseMainForm::HostMode() const { return FlagFromHost || FlagFromHostMac; }

// Ends what belonged to the previous picture: the engine's applied result, the host flags and an
// open filter editor.
void TBaseMainForm::ClearPictureFlags()
{
    if (Engine) Engine->AppliedResultDone();
    FlagFromHost = false;
    FlagFromHostMac = false;
    if (CloseFilterEditor) CloseFilterEditor();
}

void TBaseMainForm::ButtonTakePhotoFromLibraryClick()
{
    // Not re-entered while an open or paste waits for its message.
    if (RunBusy() || HostMode() || loading_ || OpenTurn->Running()) return;
    // Held through the modal dialog, so that ActionTimer's ticks and other commands see the form
    // as busy until the choice is made.
    loading_ = true;
    ActionListUpdate();
    ClearPictureFlags();
    OpenTurn->Turn(true);
    OpenDialog1->setDirectory(QString::fromStdString(PictureFolder()));
    const std::string path = RunFileDialog ? RunFileDialog(*OpenDialog1) : std::string();
    if (!path.empty()) {
        // A bonus pack is chosen through the same dialog but goes to the installer, and the
        // current picture stays.
        if (IsBonusPackFile(path)) {
            if (InstallBonusPack) InstallBonusPack(path);
        } else {
            OpenDialogFile = path;
            OpenPicture(path);
        }
    }
    loading_ = false;
    ActionListUpdate();
}

// Returns false with the old picture untouched if decoding fails; otherwise replaces the raw
// picture, the shown one and the engine's state together.
bool TBaseMainForm::OpenPicture(const std::string& path)
{
    // Decoded completely first: a file no codec reads keeps everything.
    platform::TBitmap picture;
    std::string message;
    if (!OpenPictureFile(path, picture, message)) {
        if (ShowError) ShowError(message);
        return false;
    }
    // MessageLoadImage sets loading_ too, so the old value is kept here. Called from the open
    // button it stays true until that handler ends; called directly it drops back to false.
    const bool wasLoading = loading_;
    loading_ = true;
    MessageLoadImage();
    if (Engine) Engine->NewPictureLoaded();
    // The full size is read before the move, which may leave the local bitmap empty. SavePicture
    // uses it later as the output size.
    SavWidth = picture.Width();
    SavHeight = picture.Height();
    FRawBitmap = std::move(picture);
    RememberPictureFolder(path);
    Centre();
    ImageContainer->SetBitmap(FRawBitmap);
    // Must follow SetBitmap: it replaces the shown bitmap only for pictures that need reducing and
    // otherwise relies on the raw one being on display.
    SetImageSource();
    loading_ = wasLoading;
    ActionListUpdate();
    return true;
}

void TBaseMainForm::lbPasteClick()
{
    HidePopup();
    if (RunBusy() || HostMode() || loading_) return;
    ClearPictureFlags();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    const QImage image = clipboard->image();
    // A clipboard without a picture yields a null image, and the current picture is kept.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    loading_ = true;
    MessageLoadImage();
    if (Engine) Engine->NewPictureLoaded();
    SavWidth = image.width();
    SavHeight = image.height();
    FRawBitmap = platform::TBitmap::FromQImage(image);
    // Forces each pixel opaque, since clipboard images may come with an empty alpha channel:
    // 0x00336699 becomes 0xFF336699.
    for (int y = 0; y < FRawBitmap.Height(); ++y) {
        platform::TAlphaColor* row = FRawBitmap.ScanLine(y);
        for (int x = 0; x < FRawBitmap.Width(); ++x) row[x] |= 0xFF000000u;
    }
    ImageContainer->SetBitmap(FRawBitmap);
    SetImageSource();
    Centre();
    loading_ = false;
    ActionListUpdate();
}

// Drops the full picture, the reduced copy and the shown bitmap together, so that none outlives
// the others.
void TBaseMainForm::ActionClearImageExecute()
{
    if (RunBusy() || loading_ || HostMode() || RemoveTurn->Running()) return;
    RemoveTurn->Turn(false);
    FRawBitmap = platform::TBitmap();
    FRawBitmap2 = platform::TBitmap();
    ImageContainer->SetBitmap(platform::TBitmap());
    ActionListUpdate();
}

// Decides whether work is done on a reduced copy. If so, the copy is both shown and kept in
// FRawBitmap2, while FRawBitmap stays at full size for the output.
void TBaseMainForm::SetImageSource()
{
    if (const auto reduced = ReducedSize(FRawBitmap.Width(), FRawBitmap.Height())) {
        FlagResize = true;
        ImageContainer->SetBitmap(ReduceWorkingCopy(FRawBitmap, *reduced));
        FRawBitmap2 = ImageContainer->Bitmap();
    } else {
        FlagResize = false;
    }
    // Takes down the message that MessageLoadImage put up.
    LabelFilter->setText(QString());
    PanelStatut->hide();
    ProgressBar1->setValue(0);
}

void TBaseMainForm::MessageLoadImage()
{
    // The picture is being replaced: the commands on it are off (and refuse)
    // until the caller ends the load, before the wait serves events. The
    // message itself is painted at once.
    loading_ = true;
    ActionListUpdate();
    LabelFilter->setText("An image is opening. Please wait.");
    LabelTool->setText(QString());
    PanelStatut->show();
    // repaint draws immediately; update would wait for an event loop that this handler has not yet
    // returned to.
    repaint();
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
    ProgressBar1->setValue(ProgressBar1->value() + 15);
    PanelStatut->repaint();
    // Events can be served during this wait, which is why loading_ was raised and the buttons
    // updated beforehand.
    if (LoadWaitMs > 0) platform::Pause(LoadWaitMs);
    if (HideDialogHost) HideDialogHost();
    ProgressBar1->setValue(ProgressBar1->value() + 15);
    PanelStatut->repaint();
}

// Recomputes the output from what is on display, with the full-size original and the resize flag
// as further input. It has to run before each use of Dst, which otherwise holds the previous
// result.
void TBaseMainForm::FillDst() { *Dst = ResizeDstImage(ImageContainer->Bitmap(), FlagResize, FRawBitmap); }

void TBaseMainForm::btnSavePictureClick()
{
    if (RunBusy() || loading_) return;
    cp.Add("117");
    SaveDialog1->setDirectory(QString::fromStdString(PictureFolder()));
    SaveDialog1->selectFile(QString::fromStdString(ProposeSaveName(OpenDialogFile, FileNameOpen)));
    const std::string chosen = RunFileDialog ? RunFileDialog(*SaveDialog1) : std::string();
    if (chosen.empty()) return;
    SavePicture(chosen);
}

// Builds the output, writes it and remembers the folder on success; a failed write reports its
// message and leaves the remembered folder as it was.
bool TBaseMainForm::SavePicture(const std::string& dialogFile)
{
    FillDst();
    std::string message;
    // The size recorded at loading wins over that of Dst. For a 4000x3000 photo, 4000 and 3000 are
    // passed on even if the work was done on a reduced copy; with nothing recorded, Dst's own size
    // serves.
    const int w = SavWidth > 0 ? SavWidth : Dst->Width(), h = SavHeight > 0 ? SavHeight : Dst->Height();
    if (!SavePictureFile(*Dst, w, h, SaveTarget(dialogFile), message)) {
        if (ShowError) ShowError(message);
        return false;
    }
    RememberPictureFolder(SaveTarget(dialogFile));
    return true;
}

std::string TBaseMainForm::PictureFolder() const
{
    const std::string folder = ReadSettings(SettingsFilePath()).ReadString("Settings", kPictureFolderKey, "");
    // A remembered folder may have been deleted or unplugged since, in which case the home folder
    // is offered.
    if (!folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir()) return folder;
    return QDir::homePath().toStdString();
}

void TBaseMainForm::RememberPictureFolder(const std::string& file)
{
    // Keeps the folder without the file name: /pictures/trip/a.jpg gives /pictures/trip.
    const std::string folder = QFileInfo(QString::fromStdString(file)).absolutePath().toStdString();
    std::string error;
    // Failing to store the folder is logged and changes nothing about the open or save that caused
    // it.
    if (!UpdateSettings(SettingsFilePath(),
                        [&](platform::TMemIniFile& ini) { ini.WriteString("Settings", kPictureFolderKey, folder); },
                        &error))
        qWarning("Solvendra: %s", error.c_str());
}

void TBaseMainForm::lbCopyClick()
{
    HidePopup();
    if (RunBusy() || loading_) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    FillDst();
    // Tested after FillDst, because Dst is stale until then; an empty result leaves the
    // clipboard's content alone.
    if (Dst->IsEmpty()) return;
    const int w = SavWidth > 0 ? SavWidth : Dst->Width(), h = SavHeight > 0 ? SavHeight : Dst->Height();
    clipboard->setImage(DeliveredImage(*Dst, w, h));
}

// ---------------------------------------------------------------------------
// Other commands.

void TBaseMainForm::ActionListUpdate()
{
    TMainState state;
    state.DisplayedEmpty = ImageContainer->Bitmap().IsEmpty();
    state.RawEmpty = FRawBitmap.IsEmpty();
    // Without an engine no result can be waiting.
    state.FlagDrawOK = Engine && Engine->Status().ResultWaits;
    state.HostMode = HostMode();
    state.Loading = loading_;
    const TMainEnabling e = ActionListRules(state);
    ButtonRemovePhoto->setEnabled(e.Remove);
    btnSavePicture->setEnabled(e.Save);
    btnToolpalette->setEnabled(e.ToolPalette);
    btnExplore->setEnabled(e.Explore);
    btnValidPicture->setEnabled(e.Valid);
    // Cancel disappears when it does not apply, while the other buttons are greyed.
    btnCancelPicture->setVisible(e.CancelVisible);
}

// While the animation runs the pop-up is neither fully open nor closed.
bool TBaseMainForm::PopupClosed() const
{
    // The exact comparison holds because both the initial placement and the closing animation end
    // at this very value.
    return PopupAnimation->state() != QAbstractAnimation::Running && rcPopup->y() == -rcPopup->height();
}

bool TBaseMainForm::PopupOpen() const
{
    return PopupAnimation->state() != QAbstractAnimation::Running && rcPopup->y() >= ToolBarTop->height();
}

// During the 200 ms slide neither PopupClosed nor PopupOpen is true, so the click goes to
// HidePopup, which does nothing.
void TBaseMainForm::btnMenuClick()
{
    if (RunBusy()) return;
    if (PopupClosed())
        ShowPopup();
    else
        HidePopup();
}

// Slides from just above the window to just below the top bar, keeping x; anything but a fully
// closed pop-up is left as it is.
void TBaseMainForm::ShowPopup()
{
    if (!PopupClosed()) return;
    rcPopup->raise();
    PopupAnimation->stop();
    PopupAnimation->setStartValue(QPoint(rcPopup->x(), -rcPopup->height()));
    PopupAnimation->setEndValue(QPoint(rcPopup->x(), ToolBarTop->height()));
    PopupAnimation->start();
}

// Handlers call this freely at their start, since it has no effect unless the pop-up is fully
// open.
void TBaseMainForm::HidePopup()
{
    if (!PopupOpen()) return;
    PopupAnimation->stop();
    PopupAnimation->setStartValue(rcPopup->pos());
    PopupAnimation->setEndValue(QPoint(rcPopup->x(), -rcPopup->height()));
    PopupAnimation->start();
}

void TBaseMainForm::lbSchoolClick()
{
    HidePopup();
    // The welcome page's school button and this entry share one handler.
    if (Settings) Settings->Button27Click();
}

void TBaseMainForm::btnToolpaletteClick()
{
    if (RunBusy() || loading_) return;
    if (ShowToolPalette) ShowToolPalette();
}

void TBaseMainForm::btnExploreClick()
{
    // A turn still running means the last click is being answered, so a second one is dropped.
    if (RunBusy() || loading_ || ExploreTurn->Running()) return;
    ExploreTurn->Turn(true);
    if (ShowExplorer) ShowExplorer();
}

void TBaseMainForm::btnFilterEditClick()
{
    if (ShowFilterEditor) ShowFilterEditor();
}

// ---------------------------------------------------------------------------
// View.

TViewRect TBaseMainForm::ControlRect() const
{
    // Coordinates are relative to Layout, the view's parent; doubles let the zoom arithmetic work
    // with fractions.
    const QRect g = ImageContainer->geometry();
    return TViewRect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void TBaseMainForm::SetControlRect(const TViewRect& rect)
{
    // Rounds to the nearest pixel: 100.6 becomes 101, where a plain cast would cut it to 100 and
    // make the view drift towards smaller values.
    ImageContainer->setGeometry(static_cast<int>(std::lround(rect.X)), static_cast<int>(std::lround(rect.Y)),
                                static_cast<int>(std::lround(rect.Width)), static_cast<int>(std::lround(rect.Height)));
}

// Keeps the view's size and shares out the spare room. In a Layout 1000 wide, a view of 800 goes
// to x 100, and one of 1400 goes to -200, overlapping both sides equally.
void TBaseMainForm::Centre()
{
    const TViewRect rect = ControlRect();
    SetControlRect(
        TViewRect{(Layout->width() - rect.Width) / 2, (Layout->height() - rect.Height) / 2, rect.Width, rect.Height});
}

// Notes the zoomed size and then fills Layout with the view. RestoreViewSize is its counterpart.
void TBaseMainForm::FitViewForApply()
{
    const TViewRect r = ControlRect();
    ViewSavWidth = static_cast<int>(r.Width);
    ViewSavHeight = static_cast<int>(r.Height);
    FormResize();
}

void TBaseMainForm::RestoreViewSize()
{
    if (ViewSavWidth <= 0 || ViewSavHeight <= 0) return;
    const double w = ViewSavWidth, h = ViewSavHeight;
    // The saved size is used once: zeroing it turns a second restore into a no-op. The position is
    // not saved, so the view comes back centred.
    ViewSavWidth = ViewSavHeight = 0;
    SetControlRect(TViewRect{(Layout->width() - w) / 2, (Layout->height() - h) / 2, w, h});
}

void TBaseMainForm::ShowStopNote(const std::string& filter, const std::string& tool)
{
    stopNote_ = true;
    // The parameters here are filter then tool, while SetStatusLabels takes tool then filter.
    SetStatusLabels(tool, filter);
    ProgressBar1->hide();
    ProgressBar2->hide();
    PanelStatut->show();
}

void TBaseMainForm::ClearStopNote()
{
    // Does nothing unless a stop note is standing, so that the status of a load or a run is not
    // wiped.
    if (!stopNote_) return;
    stopNote_ = false;
    SetStatusLabels("", "");
    ProgressBar1->show();
    ProgressBar2->show();
    PanelStatut->hide();
}

// Returns the picture that filters should start from, by reference; the next load replaces its
// content.
const platform::TBitmap& TBaseMainForm::WorkingPicture() const { return FlagResize ? FRawBitmap2 : FRawBitmap; }

void TBaseMainForm::ShowPicture(const platform::TBitmap& picture) { ImageContainer->SetBitmap(picture); }

void TBaseMainForm::ShowPictureFitted(const platform::TBitmap& picture)
{
    ShowPicture(picture);
    FitViewForApply();
}

void TBaseMainForm::ShowStatus() { PanelStatut->setVisible(true); }

void TBaseMainForm::HideStatus() { PanelStatut->setVisible(false); }

void TBaseMainForm::SetProgress(int bar1, int bar2, int bar2Max)
{
    ProgressBar1->setValue(bar1);
    // A maximum of 0 would turn the bar into Qt's endless busy indicator, so at least 1 is set.
    ProgressBar2->setMaximum(std::max(1, bar2Max));
    // QProgressBar ignores values outside its range, so an overshoot is capped: 12 of 10 shows as
    // 10.
    ProgressBar2->setValue(std::min(bar2, std::max(1, bar2Max)));
}

void TBaseMainForm::SetBusyCursor(bool busy) { ImageContainer->setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor); }

void TBaseMainForm::SetFilterEditEnabled(bool enabled) { btnFilterEdit->setEnabled(enabled); }

void TBaseMainForm::StopUpdateTimer() { TimerUpdate.SetEnabled(false); }

// Makes the view fill Layout, which also discards any zoom or drag offset.
void TBaseMainForm::FormResize() { ImageContainer->setGeometry(0, 0, Layout->width(), Layout->height()); }

void TBaseMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Deferred to the event loop so that the layout has given Layout its new size before the view
    // is fitted to it.
    QTimer::singleShot(0, this, [this] { FormResize(); });
}

// The pop-up closes even during a run, but the view then stays as it is. The new rectangle depends
// on the full picture's size, not the reduced one's.
void TBaseMainForm::ImageContainerDblClick()
{
    HidePopup();
    if (RunBusy()) return;
    SetControlRect(DoubleClickRect(ControlRect(), Layout->width(), Layout->height(), FRawBitmap.Width(),
                                   FRawBitmap.Height()));
}

void TBaseMainForm::ImageContainerMouseWheel(int delta)
{
    if (RunBusy()) return;
    // Qt reports 120 for one ordinary wheel notch, positive when turned away from the user.
    SetControlRect(ZoomBy(ControlRect(), delta));
}

void TBaseMainForm::PinchGesture(int distance, bool first, bool last)
{
    // The first and last events merely record the distance. In between, the change is used as a
    // wheel delta: from 200 to 220 zooms by 20.
    if (!first && !last) SetControlRect(ZoomBy(ControlRect(), distance - FLastDistance));
    FLastDistance = distance;
}

void TBaseMainForm::ImageContainerMouseDown(const QPoint& globalPos)
{
    if (RunBusy()) return;
    // While a result waits, holding the button down shows the engine's working picture in its
    // place, for comparison; releasing the button takes it away.
    if (Engine && Engine->Status().ResultWaits) ImageContainer->ShowInstead(&Engine->WorkingPicture());
    // Global coordinates are used because the view moves under the pointer during a drag, which
    // would shift local ones.
    OldMousePos = globalPos;
    MouseDragging = true;
}

void TBaseMainForm::ImageContainerMouseMove(const QPoint& globalPos)
{
    if (!MouseDragging || RunBusy()) return;
    ImageContainer->setCursor(Qt::SizeAllCursor);
    // Old minus new, subtracted again below: moving the pointer from 300 to 310 gives -10 and
    // shifts the view by +10.
    const QPoint d = OldMousePos - globalPos;
    OldMousePos = globalPos;
    // The view can be dragged once it exceeds Layout in at least one direction; a view that fits
    // stays put.
    if (ImageContainer->width() > Layout->width() || ImageContainer->height() > Layout->height())
        ImageContainer->move(ImageContainer->pos() - d);
}

void TBaseMainForm::ImageContainerMouseUp()
{
    if (RunBusy()) return;
    MouseDragging = false;
    ImageContainer->setCursor(Qt::ArrowCursor);
    // A null pointer brings the view back to its own bitmap.
    ImageContainer->ShowInstead(nullptr);
}

// Routes mouse, wheel and pinch events to the handlers above. Returning true consumes the event,
// so a wheel turn handled on the picture does not travel up to the body and zoom twice.
bool TBaseMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Wheel) {
        ImageContainerMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    if (watched != Layout && watched != ImageContainer) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        ImageContainerDblClick();
        return true;
    case QEvent::MouseButtonPress: {
        HidePopup();
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Any button press closes the pop-up, but only a left press on the view itself starts a
        // drag.
        if (watched == ImageContainer && mouse->button() == Qt::LeftButton)
            ImageContainerMouseDown(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        ImageContainerMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        // Layout's own releases count as well while a drag is on, so that it cannot stay stuck.
        if (watched == ImageContainer || MouseDragging) ImageContainerMouseUp();
        return true;
    case QEvent::Wheel:
        ImageContainerMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    case QEvent::Gesture: {
        auto* gesture = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
            // Scales the pinch to a wheel-like distance: factor 1.0 is 200 and 1.1 is 220.
            const int distance = static_cast<int>(std::lround(pinch->totalScaleFactor() * 200));
            PinchGesture(distance, pinch->state() == Qt::GestureStarted, pinch->state() == Qt::GestureFinished);
            return true;
        }
        // Gestures other than a pinch are passed on to the base class.
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
