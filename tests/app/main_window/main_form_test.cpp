// The main window's picture commands and view with a real window
// (offscreen): open keeps everything when the file does not decode, the
// working copy and FlagResize, save and copy at the delivered size, paste,
// remove, the enabling rules, before/after, the menu pop-up, Apply's view,
// help through the open tool, the dialogs' folder and the stop note.
#include "app/main_window/base_main_form.h"
#include "app/main_window/icon_turn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QClipboard>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>

#include "app/data/paths.h"
#include "app/main_window/status_texts.h"
#include "app/program/application_host.h"
#include "app/common/program_codes.h"
#include "app/services/service_settings.h"
#include "chain/executor.h"
#include "pixel/services.h"
#include "platform/files/zip_archive.h"
#include "platform/hooks.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        form = std::make_unique<app::TBaseMainForm>();
        form->LoadWaitMs = 0;
        for (app::TIconTurn* turn : {form->OpenTurn, form->RemoveTurn, form->ExploreTurn}) turn->DurationMs = 0;
        form->ShowError = [this](const std::string& text) { errors.push_back(text); };
        form->resize(1000, 700);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        pixel::FlagOutEdit = 0;
        app::FlagFromHost = app::FlagFromHostMac = false;
    }
    std::string Picture(const std::string& name, int w, int h, QColor colour = QColor(200, 40, 90))
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = home.Root() + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    app_test::TempHome home;
    std::unique_ptr<app::TBaseMainForm> form;
    std::vector<std::string> errors;
};

TEST_F(MainFormTest, FailedOpenKeepsThePictureAndSaysWhy)
{
    ASSERT_TRUE(form->OpenPicture(Picture("a.png", 40, 30)));
    EXPECT_EQ(form->SavWidth, 40);
    app_test::WriteFile(home.Root() + "/broken.jpg", "no picture here");
    form->RunFileDialog = [&](QFileDialog&) { return home.Root() + "/broken.jpg"; };
    form->ButtonTakePhotoFromLibraryClick();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.jpg"), std::string::npos);
    EXPECT_EQ(form->FRawBitmap.Width(), 40);
    EXPECT_EQ(form->ImageContainer->Bitmap().Width(), 40);
    EXPECT_EQ(form->SavWidth, 40);
    EXPECT_EQ(form->SavHeight, 30);
    // ".VRXBP" is a picture (and fails to decode); ".vrxbp" installs a pack.
    std::string installed;
    form->InstallBonusPack = [&](const std::string& path) { installed = path; };
    app_test::WriteFile(home.Root() + "/pack.VRXBP", "zip");
    form->RunFileDialog = [&](QFileDialog&) { return home.Root() + "/pack.VRXBP"; };
    form->ButtonTakePhotoFromLibraryClick();
    EXPECT_EQ(installed, "");
    EXPECT_EQ(errors.size(), 2u);
    form->RunFileDialog = [&](QFileDialog&) { return home.Root() + "/pack.vrxbp"; };
    form->ButtonTakePhotoFromLibraryClick();
    EXPECT_EQ(installed, home.Root() + "/pack.vrxbp");
}

TEST_F(MainFormTest, OpenIsNotReenteredDuringItsWait)
{
    form->LoadWaitMs = 50;
    int dialogs = 0;
    const std::string first = Picture("first.png", 20, 10);
    form->RunFileDialog = [&](QFileDialog&) {
        ++dialogs;
        return first;
    };
    // A second open and a paste arriving while the first waits are ignored.
    form->HideDialogHost = [&] {
        form->ButtonTakePhotoFromLibraryClick();
        form->lbPasteClick();
    };
    form->ButtonTakePhotoFromLibraryClick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(form->FRawBitmap.Width(), 20);
}

// Clicks that come while an open's message serves events (its wait) find
// the commands on the picture off and refusing: nothing removes, saves,
// copies or browses the picture being replaced.
TEST_F(MainFormTest, PictureCommandsWaitForTheIncomingPicture)
{
    ASSERT_TRUE(form->OpenPicture(Picture("old.png", 40, 30)));
    const auto pause = platform::Pause;
    platform::Pause = &app::TApplicationHost::PauseServingEvents;
    form->LoadWaitMs = 30;
    int dialogs = 0, palettes = 0, explorers = 0;
    form->RunFileDialog = [&](QFileDialog&) {
        ++dialogs;
        return std::string();
    };
    form->ShowToolPalette = [&] { ++palettes; };
    form->ShowExplorer = [&] { ++explorers; };
    QGuiApplication::clipboard()->setText("before");
    bool clicked = false;
    QTimer::singleShot(0, form.get(), [&] {
        for (QToolButton* b : {form->ButtonRemovePhoto, form->btnSavePicture, form->btnToolpalette, form->btnExplore}) {
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
            b->click();
        }
        form->ActionClearImageExecute();
        form->btnSavePictureClick();
        form->lbCopyClick();
        form->btnToolpaletteClick();
        form->btnExploreClick();
        clicked = true;
    });
    ASSERT_TRUE(form->OpenPicture(Picture("new.png", 64, 48)));
    platform::Pause = pause;
    ASSERT_TRUE(clicked);
    EXPECT_EQ(form->FRawBitmap.Width(), 64);
    EXPECT_EQ(form->ImageContainer->Bitmap().Width(), 64);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(palettes, 0);
    EXPECT_EQ(explorers, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // Afterwards the commands are back.
    EXPECT_TRUE(form->btnSavePicture->isEnabled());
    EXPECT_TRUE(form->ButtonRemovePhoto->isEnabled());
}

// A bonus pack: once the question is answered, the install runs before
// anything else the user clicked (the window is repainted, events wait).
TEST_F(MainFormTest, BonusPackInstallsBeforeTheNextClick)
{
    const std::string pack = home.Root() + "/good.vrxbp";
    ASSERT_TRUE(platform::WriteZipArchive(pack, {{"Pack/", ""}, {"Pack/Glow@Light@Ann.vrx", "preset"}}));
    const std::string installed = app::GetPathMyBonusPacks() + "Pack/Glow@Light@Ann.vrx";
    form->EndApplication = [] {};
    int seenInstalled = -1;
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* yes = modal->findChild<QPushButton*>("mbYes")) {
            yes->click();
            // A click that comes right after the answer.
            QTimer::singleShot(0, form.get(), [&] { seenInstalled = std::filesystem::exists(installed); });
        } else if (auto* ok = modal->findChild<QPushButton*>("mbOK")) {
            ok->click();
        }
    });
    answers.start(10);
    form->InstallBonusPackCommand(pack);
    answers.stop();
    ASSERT_TRUE(std::filesystem::exists(installed));
    EXPECT_EQ(seenInstalled, 1) << "a click ran between the answer and the install";
}

TEST_F(MainFormTest, LargePictureWorkedOnReducedAndSavedAtItsSize)
{
    ASSERT_TRUE(form->OpenPicture(Picture("big.png", 5000, 4000)));
    EXPECT_TRUE(form->FlagResize);
    EXPECT_EQ(form->ImageContainer->Bitmap().Width(), 3500);
    EXPECT_EQ(form->ImageContainer->Bitmap().Height(), 2800);
    EXPECT_EQ(form->FRawBitmap2.Width(), 3500);
    EXPECT_EQ(form->FRawBitmap.Width(), 5000);
    ASSERT_TRUE(form->SavePicture(home.Root() + "/out.png"));
    ASSERT_TRUE(form->SavePicture(home.Root() + "/out"));  // no extension: JPEG
    for (const char* name : {"/out.png", "/out.jpg"}) {
        QImageReader reader(QString::fromStdString(home.Root() + name));
        EXPECT_EQ(reader.size(), QSize(5000, 4000)) << name;
    }
    // A small picture afterwards clears FlagResize.
    ASSERT_TRUE(form->OpenPicture(Picture("small.png", 300, 200)));
    EXPECT_FALSE(form->FlagResize);
    EXPECT_EQ(form->ImageContainer->Bitmap().Width(), 300);
    // No encoder for ".jp2": an error, nothing written.
    EXPECT_FALSE(form->SavePicture(home.Root() + "/x.jp2"));
    EXPECT_FALSE(std::filesystem::exists(home.Root() + "/x.jp2"));
    EXPECT_FALSE(errors.empty());
}

TEST_F(MainFormTest, CopyPasteRemoveAndEnabling)
{
    form->ActionListUpdate();
    EXPECT_FALSE(form->btnSavePicture->isEnabled());
    EXPECT_FALSE(form->btnToolpalette->isEnabled());
    EXPECT_FALSE(form->btnExplore->isEnabled());
    EXPECT_FALSE(form->btnFilterEdit->isEnabled());
    ASSERT_TRUE(form->OpenPicture(Picture("c.png", 64, 48)));
    EXPECT_TRUE(form->btnSavePicture->isEnabled());
    EXPECT_TRUE(form->btnToolpalette->isEnabled());
    form->lbCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
    form->ActionClearImageExecute();
    EXPECT_TRUE(form->FRawBitmap.IsEmpty());
    EXPECT_FALSE(form->btnSavePicture->isEnabled());
    EXPECT_FALSE(form->ButtonRemovePhoto->isEnabled());
    EXPECT_EQ(form->SavWidth, 64);  // kept by remove

    // Text on the clipboard: nothing happens, no error.
    QGuiApplication::clipboard()->setText("just text");
    form->lbPasteClick();
    EXPECT_TRUE(form->FRawBitmap.IsEmpty());
    EXPECT_TRUE(errors.empty());

    // A picture with transparent areas becomes fully opaque.
    QImage clip(30, 20, QImage::Format_ARGB32);
    clip.fill(QColor(10, 20, 30, 0));
    QGuiApplication::clipboard()->setImage(clip);
    form->lbPasteClick();
    ASSERT_EQ(form->FRawBitmap.Width(), 30);
    EXPECT_EQ(form->SavWidth, 30);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(form->FRawBitmap.Pixel(x, y) >> 24, 0xFFu);
    EXPECT_TRUE(form->btnSavePicture->isEnabled());
}

TEST_F(MainFormTest, ViewZoomDoubleClickAndMenu)
{
    ASSERT_TRUE(form->OpenPicture(Picture("v.png", 4000, 3000)));
    form->FormResize();
    const QSize area = form->Layout->size();
    EXPECT_EQ(form->ImageContainer->size(), area);
    form->ImageContainerDblClick();
    EXPECT_EQ(form->ImageContainer->size(), QSize(4000, 3000));  // one picture pixel per point
    // Pan: the picture follows the pointer.
    const QPoint before = form->ImageContainer->pos();
    form->ImageContainerMouseDown(QPoint(100, 100));
    form->ImageContainerMouseMove(QPoint(130, 90));
    form->ImageContainerMouseUp();
    EXPECT_EQ(form->ImageContainer->pos(), before + QPoint(30, -10));
    form->ImageContainerDblClick();
    EXPECT_EQ(form->ImageContainer->size(), area);
    // Pan does nothing when the picture fits.
    form->ImageContainerMouseDown(QPoint(100, 100));
    form->ImageContainerMouseMove(QPoint(130, 90));
    form->ImageContainerMouseUp();
    EXPECT_EQ(form->ImageContainer->pos(), QPoint(0, 0));
    for (int i = 0; i < 40; ++i) form->ImageContainerMouseWheel(-120);
    EXPECT_EQ(form->ImageContainer->size(), QSize(50, 50));
    // Nothing during an apply run.
    pixel::FlagOutEdit = 1;
    form->ImageContainerMouseWheel(1200);
    EXPECT_EQ(form->ImageContainer->size(), QSize(50, 50));
    pixel::FlagOutEdit = 0;

    // Menu: a second press during the animation does nothing.
    EXPECT_TRUE(form->PopupClosed());
    form->btnMenuClick();
    form->btnMenuClick();
    EXPECT_FALSE(form->PopupClosed());
    for (int i = 0; i < 100 && !form->PopupOpen(); ++i) app::TApplicationHost::PauseServingEvents(10);
    EXPECT_TRUE(form->PopupOpen());
}

TEST_F(MainFormTest, PinchAndBeforeAfter)
{
    ASSERT_TRUE(form->OpenPicture(Picture("p.png", 400, 300)));
    form->FormResize();
    const QSize start = form->ImageContainer->size();
    // The first event only records its distance; the others add the change.
    form->PinchGesture(200, true, false);
    form->PinchGesture(260, false, false);
    form->PinchGesture(240, false, false);
    form->PinchGesture(400, false, true);
    EXPECT_EQ(form->ImageContainer->size(), start + QSize(40, 40));
    EXPECT_EQ(form->FLastDistance, 400);

    // Holding the button after an apply run shows the picture before the effect.
    pixel::ParamsPath = home.Params() + "/";  // the undo manager's folder
    std::filesystem::create_directories(home.Params());
    chain::TStepRegistry registry;
    chain::TEngineHost host;
    chain::TExecutor engine(registry, host);
    form->Engine = &engine;
    *engine.Internals().FSourceEdit = platform::TBitmap(4, 4);
    form->ImageContainerMouseDown(QPoint(5, 5));
    EXPECT_FALSE(form->ImageContainer->ShowingInstead());  // no result waits
    form->ImageContainerMouseUp();
    engine.Internals().FlagDrawOK = true;
    form->ActionListUpdate();
    EXPECT_TRUE(form->btnValidPicture->isEnabled());
    form->ImageContainerMouseDown(QPoint(5, 5));
    EXPECT_TRUE(form->ImageContainer->ShowingInstead());
    form->ImageContainerMouseUp();
    EXPECT_FALSE(form->ImageContainer->ShowingInstead());
    EXPECT_EQ(form->ImageContainer->Bitmap().Width(), 400);  // the displayed picture is untouched
    form->Engine = nullptr;
    pixel::ParamsPath.clear();
}

}  // namespace

// Explore turns its icon first and waits for the turn; a click meanwhile is
// ignored, so the explorer opens once.
TEST_F(MainFormTest, ExploreWaitsForItsIconTurnAndIgnoresClicksMeanwhile)
{
    form->FRawBitmap = platform::TBitmap(8, 8);
    form->ActionListUpdate();
    int shown = 0, shownDuringTurn = -1;
    form->ShowExplorer = [&] { ++shown; };
    form->ExploreTurn->DurationMs = 300;
    QTimer::singleShot(50, form.get(), [&] {
        EXPECT_TRUE(form->ExploreTurn->Running());
        form->btnExploreClick();
        shownDuringTurn = shown;
    });
    form->btnExploreClick();
    EXPECT_EQ(shownDuringTurn, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form->ExploreTurn->Running());
}

// Apply fits the picture control to the area for the run; the run's end
// gives the user's zoom back, centred, once.
TEST_F(MainFormTest, ApplyFitsTheViewAndTheRunsEndGivesTheZoomBack)
{
    ASSERT_TRUE(form->OpenPicture(Picture("z.png", 800, 600)));
    form->FormResize();
    form->ImageContainerMouseWheel(-240);
    const QSize zoom = form->ImageContainer->size();
    const QSize area = form->Layout->size();
    ASSERT_NE(zoom, area);
    form->FitViewForApply();
    EXPECT_EQ(form->ImageContainer->geometry(), QRect(QPoint(0, 0), area));
    app::TApplicationHost host;
    host.SetMainForm(form.get());
    host.RunEnded(chain::TRunMode::Apply);
    EXPECT_EQ(form->ImageContainer->size(), zoom);
    EXPECT_EQ(form->ImageContainer->geometry().center(), QRect(QPoint(0, 0), area).center());
    // Nothing saved any more: a second restore changes nothing.
    form->ImageContainerMouseWheel(120);
    const QRect now = form->ImageContainer->geometry();
    host.RunEnded(chain::TRunMode::Apply);
    EXPECT_EQ(form->ImageContainer->geometry(), now);
}

// Help: the page goes to the open tool, which is not waited for. A tool
// that cannot be started, or that fails (xdg-open with no program to open
// the page with ends with status 3), leaves the user a message naming the
// page and the tool tried; the package hint only for the default tool.
TEST_F(MainFormTest, HelpGoesToTheOpenToolOrSaysWhereThePageIs)
{
    const std::string log = home.Root() + "/opened.txt";
    const std::string opens = home.Root() + "/open-tool";
    const std::string fails = home.Root() + "/failing-tool";
    const std::string emptyPath = home.Root() + "/no-tools";
    std::filesystem::create_directories(emptyPath);
    // Written aside and renamed, so the log is whole once it exists.
    app_test::WriteFile(opens, "#!/bin/sh\nprintf '%s' \"$1\" > '" + log + ".part' && mv '" + log + ".part' '" + log + "'\n");
    app_test::WriteFile(fails, "#!/bin/sh\nsleep 1\necho 'xdg-open: no method available' >&2\nexit 3\n");
    for (const std::string& tool : {opens, fails})
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const struct {
        std::string Tool;
        std::string Path;  // PATH while it runs ("" unchanged)
        std::string Says;  // in the message ("" no message)
        bool PackageHint;
    } cases[] = {
        {opens, "", "", false},
        {fails, "", "ended with status 3", false},
        {home.Root() + "/missing-tool", "", "cannot be started", false},
        {"xdg-open", emptyPath, "cannot be started", true},
    };
    const std::string savedPath = qEnvironmentVariable("PATH").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tool);
        app::TServiceSettings s;
        s.OpenTool = c.Tool;
        ASSERT_TRUE(app::SaveServiceSettings(s));
        if (!c.Path.empty()) qputenv("PATH", QByteArray::fromStdString(c.Path));
        errors.clear();
        std::filesystem::remove(log);
        const auto start = std::chrono::steady_clock::now();
        form->lbHomeClick();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
            << "the tool was waited for";
        qputenv("PATH", QByteArray::fromStdString(savedPath));
        for (int i = 0; i < 300 && errors.empty() && !std::filesystem::exists(log); ++i)
            app::TApplicationHost::PauseServingEvents(10);
        if (c.Says.empty()) {
            std::ifstream in(log);
            const std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(given, app::HelpPath()) << "the page without the quotes";
            app::TApplicationHost::PauseServingEvents(100);  // the tool's end is seen, and it is a success
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("The help page cannot be shown: the program \"" + c.Tool + "\"", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.Says), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(app::HelpPath()), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find("xdg-utils") != std::string::npos, c.PackageHint) << errors[0];
    }
}

// The Open and Save dialogs start in the folder of the picture last opened
// or saved, also after a new start; a folder that is gone gives the home.
TEST_F(MainFormTest, DialogsStartInTheLastPictureFolder)
{
    const std::string a = home.Root() + "/pictures a", b = home.Root() + "/pictures b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    std::filesystem::create_directories(home.Params());  // the settings file's folder
    EXPECT_EQ(form->PictureFolder(), QDir::homePath().toStdString());
    ASSERT_TRUE(form->OpenPicture(Picture("pictures a/one.png", 40, 30)));
    QString started;
    form->RunFileDialog = [&](QFileDialog& dialog) {
        started = dialog.directory().absolutePath();
        EXPECT_TRUE(dialog.nameFilters().isEmpty() || dialog.nameFilters() == QStringList{"All Files (*)"});
        return std::string();
    };
    form->ButtonTakePhotoFromLibraryClick();
    EXPECT_EQ(started.toStdString(), a);
    ASSERT_TRUE(form->SavePicture(b + "/two.png"));
    form->btnSavePictureClick();
    EXPECT_EQ(started.toStdString(), b);
    // A new start.
    form = std::make_unique<app::TBaseMainForm>();
    EXPECT_EQ(form->PictureFolder(), b);
    std::filesystem::remove_all(b);
    EXPECT_EQ(form->PictureFolder(), QDir::homePath().toStdString());
}

// A stopped preset's note shows in the status panel until the next run
// (the host's hook of every accepted run).
TEST_F(MainFormTest, StopNoteStaysUntilTheNextRun)
{
    form->ShowStopNote("Filter <X> stopped. ", "Stopped at step 2 of 3: texture pack 28 is not installed");
    QApplication::processEvents();
    EXPECT_TRUE(form->PanelStatut->isVisible());
    EXPECT_EQ(form->LabelTool->text(), "Stopped at step 2 of 3: texture pack 28 is not installed");
    app::TApplicationHost host;
    host.SetMainForm(form.get());
    host.RunStarted(chain::TRunMode::Preview);
    EXPECT_FALSE(form->PanelStatut->isVisible());
    EXPECT_FALSE(form->StopNoteShown());
    EXPECT_TRUE(form->LabelTool->text().isEmpty());
}

TEST(StatusTexts, WhyAndWhereARunStopped)
{
    struct {
        std::string code;
        bool ai, bokeh;
        std::string reason;
    } cases[] = {
        {"TP28", false, false, "texture pack 28 is not installed"},
        {"TP22", false, false, "texture pack 22 is not installed"},
        {"TP28", true, false, "the Texture AI texture \"Fractal 2\" is not installed"},
        {"", false, true, "the Bokeh texture \"Fractal 2\" is not installed"},
        {"", false, false, "a download is missing"},
        {"TP", false, false, "a download is missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::MissingDownloadReason(c.code, c.ai, c.bokeh, "Fractal 2"), c.reason) << c.code;
    EXPECT_EQ(app::StoppedAtText(2, 3, "texture pack 28 is not installed"),
              "Stopped at step 2 of 3: texture pack 28 is not installed");
    EXPECT_EQ(app::StoppedAtText(0, 0, "a download is missing"), "Stopped: a download is missing");
}
