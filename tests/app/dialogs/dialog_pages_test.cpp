// The dialog host's download page and random-gradient page as widgets
// (offscreen), the download against the local HTTPS server: the caption and
// picture of a pack, the progress, the one error of a failure, every close of
// the dialog host cancelling a running download, and the library update
// check of the program block (offer, install, restart; cancel).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <random>

#include "app/common/program_codes.h"
#include "app/common/timer.h"
#include "app/data/app_pictures.h"
#include "app/data/paths.h"
#include "app/data/settings_file.h"
#include "app/dialogs/download_page.h"
#include "app/dialogs/random_gradient_page.h"
#include "app/dialogs/settings_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/gradients/gradient_popup.h"
#include "app/main_window/base_main_form.h"
#include "app/program/engine_holder.h"
#include "app/program/program.h"
#include "app/services/web_service.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/steps/texture_pack_steps.h"
#include "pack_bytes.h"
#include "pixel/gradient.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "platform/files/zip_archive.h"
#include "support/qt_application.h"
#include "temp_home.h"
#include "web_test_server.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

using app_test::Noise;
using app_test::TextureBytes;
using app_test::Zip;

// Runs the event loop for at least the given time. Tests call it after a wait has succeeded, so
// that a late second message or a late file has the chance to show up. The short sleep keeps the
// loop from using a full processor core.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Callers assert the result, so a condition that is not met in time ends the test there instead of
// letting later checks run on a half-finished download.
bool WaitFor(const std::function<bool()>& done, int seconds = 30) { return testing_support::SpinUntil(done, seconds); }

// One recorded call of a ShowMessage hook; the order in the list is the order in which the user
// would have seen the messages.
struct TMessage {
    bool Error;
    std::string Text;
};

// The web server is shared by the whole suite, while the home folder, the download folders and the
// message list belong to one test, since the framework builds a new fixture object for each.
class DialogPagesTest : public ::testing::Test {
protected:
    // The derived fixture below is a suite of its own and inherits this function, so the server is
    // started and stopped once for each of the two suites.
    static void SetUpTestSuite()
    {
        testing_support::EnsureQApplication("test_app");
        web_ = new testing_support::TWebFixtures();
        const std::string tex = TextureBytes(0xFF336699u);
        // About 300 kB: a second and a half on the throttled route.
        web_->Put("TP25.data", Zip({{"TP25.cfg", "TP25"}, {"MO1-1.dvt", tex}, {"NOISE.bin", Noise(300000, 3)}}));
        // Five times the size of the noise in TP25, so about seven seconds on the throttled route.
        // That leaves time to close the dialog in the middle of the download.
        web_->Put("TP26.data", Zip({{"TP26.cfg", "TP26"}, {"BIG-1.dvt", Noise(1500000, 7)}}));
        // The download itself succeeds here, and the failure comes when the bytes are to be
        // unpacked.
        web_->Put("TP22.data", "this is not a ZIP archive");
        web_->Put("CorvantaQX.data",
                  Zip({{"Corvanta QX/Data/new.txt", "new"}, {"Corvanta QX/Help/index1.html", "<p>"}}));
        // The value of v is what the settings file must show as the library version after a
        // completed update.
        web_->Put("ktr.txt", "g=1\r\nd=22-2021\r\nv=99999999\r\n");
    }
    static void TearDownTestSuite()
    {
        delete web_;
        web_ = nullptr;
    }
    void SetUp() override
    {
        // Widgets need a QApplication; a plain QCoreApplication made earlier in the process is not
        // enough.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a QApplication";
        ASSERT_TRUE(web_->Running()) << "the local HTTPS server did not start";
        // The tests close their windows again and again. By default Qt would ask the application
        // to quit when the last one closes.
        QApplication::setQuitOnLastWindowClosed(false);
        // The pixel services and the step codes in cp are shared by the whole process, so they are
        // cleared before and after each test to keep one test's state out of the next.
        pixel::ResetServices();
        cp.Clear();
        folders_.Textures = home_.Params() + "/Textures";
        folders_.Update = home_.Params();
        folders_.Temp = home_.Root() + "/tmp";
        fs::create_directories(folders_.Textures);
        fs::create_directories(folders_.Temp);
        // Stands for data the user already has; the failure test checks that it is still there
        // unchanged.
        app_test::WriteFile(folders_.Textures + "/old.dvt", "old texture");
    }
    void TearDown() override
    {
        pixel::ResetServices();
        cp.Clear();
    }

    // A page that downloads from `prefix` of the server into the test's
    // folders and records its messages, answering each at once.
    void Wire(TDownloadPage& page, const std::string& prefix = "/")
    {
        // The prefix is captured by value because the page calls this after Wire has returned.
        // Wire may be called again on the same page to switch to another route.
        page.Settings = [prefix] { return web_->Settings(prefix); };
        page.Folders = [this] { return folders_; };
        page.ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
            messages_.push_back({error, text});
            // The continuation may be empty, so it is tested first.
            if (ok) ok();
        };
    }

    static inline testing_support::TWebFixtures* web_ = nullptr;
    app_test::TempHome home_;
    TDownloadFolders folders_;
    std::vector<TMessage> messages_;
};

TEST_F(DialogPagesTest, PackPageShowsItsPictureAndCaptionAndInstallsWithRisingPercents)
{
    TDownloadPage page;
    // The slow route spreads the download over time, so the bar passes through values between 0
    // and 100 that the test can record.
    Wire(page, "/throttled/");
    TDownloadInputs inputs;
    inputs.CodeTPack = "TP25";
    page.Prepare(inputs);
    EXPECT_EQ(page.Button2->text().toStdString(), "Download and Install Free Texture Pack 25");
    // A pixmap may keep its pixels in another format than the source picture, so both sides are
    // brought to ARGB32 before they are compared.
    EXPECT_EQ(page.Image10->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              PackPicture(3).scaled(kPackPictureWidth, kPackPictureHeight).convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(page.RectangleProgress->isHidden());

    std::vector<int> shown;
    QObject::connect(page.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    int installed = 0;
    // Starts as true, so the later check for false shows that the callback really passed it.
    bool wasUpdate = true;
    page.OnInstalled = [&](bool isUpdate) {
        ++installed;
        wasUpdate = isUpdate;
    };
    int closes = 0;
    page.CloseHost = [&] { ++closes; };
    page.Button2Click();
    EXPECT_FALSE(page.RectangleProgress->isHidden());
    EXPECT_FALSE(page.Button2->isEnabled());
    EXPECT_EQ(page.Label1->text().toStdString(), kDownloadInProgress);
    // Button2Click returns while the download is still going on, which is why the busy state could
    // be checked just above and the result has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return installed > 0; }));

    EXPECT_FALSE(wasUpdate);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(messages_[0].Error);
    EXPECT_EQ(messages_[0].Text, kInstalledMessage);
    EXPECT_TRUE(fs::exists(folders_.Textures + "/TP25.cfg"));
    EXPECT_TRUE(page.RectangleProgress->isHidden());
    EXPECT_TRUE(page.Button2->isEnabled());
    // The bar rose through values between the ends, never down, to 100.
    ASSERT_FALSE(shown.empty());
    // The last recorded value is left out of the order check, so the bar may drop back once the
    // work is over. For the same reason 100 is looked for as the largest value and not as the
    // last.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }));
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 100);
}

TEST_F(DialogPagesTest, FailureShowsOneErrorKeepsTheDataAndLeavesThePageReady)
{
    TDownloadPage page;
    Wire(page);
    // Three ways to fail: TP22 arrives whole but is no archive, TP27 was never put on the server,
    // and TP25 is a good pack fetched over the truncated route.
    struct TCase {
        const char* Code;
        const char* Prefix;
    } cases[] = {{"TP22", "/"}, {"TP27", "/"}, {"TP25", "/truncated/"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code + std::string(" ") + c.Prefix);
        messages_.clear();
        Wire(page, c.Prefix);
        TDownloadInputs inputs;
        inputs.CodeTPack = c.Code;
        page.Prepare(inputs);
        bool installed = false;
        // Set anew in each round because it refers to a variable that lives for one round.
        page.OnInstalled = [&](bool) { installed = true; };
        page.Button2Click();
        ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
        // Waits a little longer after the first message, so that a second error for the same
        // failure would be counted.
        Pump(50);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_TRUE(messages_[0].Error);
        EXPECT_EQ(messages_[0].Text, kDownloadErrorMessage);
        EXPECT_FALSE(installed);
        EXPECT_TRUE(page.Button2->isEnabled());
        EXPECT_TRUE(page.RectangleProgress->isHidden());
        EXPECT_EQ(app_test::ReadFile(folders_.Textures + "/old.dvt"), "old texture");
        EXPECT_FALSE(fs::exists(folders_.Textures + "/TP25.cfg"));
    }
}

// Every way the dialog host closes cancels the running download: nothing is
// installed and nothing is said.
TEST_F(DialogPagesTest, EveryCloseOfTheDialogHostCancelsTheDownload)
{
    TSettingsForm form;
    Wire(*form.Load, "/throttled/");
    // This global names the pack that the page offers when it is opened without explicit inputs;
    // the caption check below relies on it. It is cleared at the end because it outlives the test.
    chain::CodeTPack = "TP26";
    const std::vector<std::pair<std::string, std::function<void()>>> closes = {
        {"close box", [&] { form.close(); }},
        {"Escape",
         [&] {
             // The key is sent straight to the form, so the test does not depend on which widget
             // has the focus.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&form, &press);
         }},
        {"Cancel button", [&] { form.Load->Button1->click(); }},
        {"a page button", [&] { form.Button12->click(); }},
    };
    // The same form serves all four rounds, so each round also shows that a cancelled download
    // leaves the page fit for the next one.
    for (const auto& [name, close] : closes) {
        SCOPED_TRACE(name);
        form.SelectPage(TSettingsForm::TPage::TabLoad, "Download Texture Pack");
        form.show();
        EXPECT_EQ(form.Load->Button2->text().toStdString(), "Download and Install Free Texture Pack 26");
        form.Load->Button2Click();
        // A bar above zero proves that data is arriving. Closing earlier could cancel a download
        // that had hardly begun and would test less.
        ASSERT_TRUE(WaitFor([&] { return form.Load->ProgressBar1->value() > 0; }));
        ASSERT_TRUE(form.Load->Downloading());
        close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.FlagStop);
        EXPECT_TRUE(form.Load->FlagStop);
        // Closing only asks the download to stop, and it may go on for a moment. The files are
        // checked after it has ended, when nothing can be written any more.
        ASSERT_TRUE(WaitFor([&] { return !form.Load->Downloading(); }));
        Pump(100);
        EXPECT_TRUE(messages_.empty());
        EXPECT_FALSE(fs::exists(folders_.Textures + "/TP26.cfg"));
        EXPECT_FALSE(fs::exists(folders_.Textures + "/BIG-1.dvt"));
        // The next show has the install button ready again.
        form.show();
        EXPECT_TRUE(form.Load->Button2->isEnabled());
        EXPECT_TRUE(form.Load->RectangleProgress->isHidden());
        form.hide();
    }
    chain::CodeTPack.clear();
}

TEST_F(DialogPagesTest, InstalledTextureClosesTheHostAndAsksForTheRerun)
{
    TSettingsForm form;
    Wire(*form.Load);
    int reruns = 0;
    form.OnTextureInstalled = [&] { ++reruns; };
    TDownloadInputs inputs;
    inputs.CodeTPack = "TP25";
    // The inputs are handed over before the page is selected, so this test does not need the
    // global pack code.
    form.PendingInputs = inputs;
    form.SelectPage(TSettingsForm::TPage::TabLoad, "Download Texture Pack");
    form.show();
    form.Load->Button2->click();
    ASSERT_TRUE(WaitFor([&] { return reruns > 0; }));
    EXPECT_FALSE(form.isVisible());
    // A close after a good install must not look like a cancel: FlagStop stays false here, whereas
    // the closes in the test above set it.
    EXPECT_FALSE(form.FlagStop);
    EXPECT_FALSE(form.FlagUpDateOk);
    EXPECT_TRUE(fs::exists(folders_.Textures + "/TP25.cfg"));
    // The step codes of a show and a close.
    const auto& codes = cp.Items();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "304"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "303"), codes.end());
}

TEST_F(DialogPagesTest, RandomGradientPageDrawsWithinItsBoundsAndFollowsPreserveHue)
{
    TRandomGradientPage page;
    ASSERT_TRUE(page.LoadGradient("$FF000000$FFFFFFFF,$0000$2710"));
    EXPECT_EQ(page.GradientText(), "$FF000000$FFFFFFFF,$0000$2710");
    // Text that cannot be read is refused and the gradient loaded before stays as it was.
    EXPECT_FALSE(page.LoadGradient("not gradient text"));
    EXPECT_EQ(page.GradientText(), "$FF000000$FFFFFFFF,$0000$2710");

    // Equal lower and upper limits fix the random number of stops, so each draw must give exactly
    // five points.
    page.Mini->setValue(5);
    page.Maxi->setValue(5);
    // The draw is random, so it is repeated to give a broken bound more chances to show.
    for (int i = 0; i < 10; ++i) {
        page.btnGenerateClick();
        const auto& points = page.GradientEdit.Gradient.Points;
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(page.GradientEditor->Gradient(), page.GradientEdit.Gradient);  // the view follows
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k].Color >> 24, 0xFFu);
            // The first point has no neighbour before it, and k - 1 would wrap round for an
            // unsigned 0. Equal offsets are allowed.
            if (k > 0) {
                EXPECT_LE(points[k - 1].Offset, points[k].Offset);
            }
        }
    }
    // "Preserve Hue" turns the six bounds off and back on.
    page.Hue->setChecked(true);
    for (QSpinBox* s : {page.HM, page.HP, page.SM, page.SP, page.LM, page.LP}) EXPECT_FALSE(s->isEnabled());
    // With a two-colour ramp every stop takes one of the ramp's greys.
    page.btnGenerateClick();
    // Between black and white the three channels are equal, as in FF808080, so comparing red with
    // green and green with blue is enough to prove a grey.
    for (const auto& p : page.GradientEdit.Gradient.Points) {
        const uint32_t c = p.Color;
        EXPECT_EQ((c >> 16) & 0xFF, (c >> 8) & 0xFF);
        EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
    }
    page.Hue->setChecked(false);
    for (QSpinBox* s : {page.HM, page.HP, page.SM, page.SP, page.LM, page.LP}) EXPECT_TRUE(s->isEnabled());
    // The spin boxes keep their ranges.
    page.Maxi->setValue(99);
    // The spin box cuts 99 down to its maximum of 30.
    EXPECT_EQ(page.Maxi->value(), 30);
}

// The gradient pop-up's Randomize over the dialog host: OK hands the drawn
// gradient back once, Cancel after several draws hands nothing back.
TEST_F(DialogPagesTest, RandomizeOnTheDialogHostKeepsOnlyAnAcceptedGradient)
{
    TSettingsForm form;
    const std::string start = "$FF000000$FFFFFFFF,$0000$2710";
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        // RandomizeGradient does not return until the dialog is closed, so the clicks are
        // scheduled before the call and run from the dialog's own event loop.
        QTimer::singleShot(50, &form, [&] {
            ASSERT_TRUE(form.isVisible());
            EXPECT_EQ(form.CurrentPage(), TSettingsForm::TPage::TabGrad);
            EXPECT_EQ(form.windowTitle().toStdString(), "Randomize Gradient");
            // Two draws before the answer: OK must return the gradient then on the page, and
            // Cancel must drop both.
            form.Grad->btnGenerate->click();
            form.Grad->btnGenerate->click();
            (accept ? form.Grad->btnOK : form.Grad->btnCancel)->click();
        });
        const std::optional<std::string> result = form.RandomizeGradient(start);
        // The form is used again in the second round, so the flag has to be back to false
        // whichever button closed it.
        EXPECT_FALSE(form.FlagGradEdit);
        if (accept) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, form.Grad->GradientText());
            EXPECT_NE(*result, start);
        } else {
            EXPECT_FALSE(result.has_value());
        }
    }
}

// The update check of the program block against the local server: the
// offer opens the download page with the library's caption; a completed
// install records "v" and asks for the restart, a cancel records nothing.
class UpdateCheckTest : public DialogPagesTest {
protected:
    void SetUp() override
    {
        DialogPagesTest::SetUp();
        // A skip in the base SetUp leaves that function alone, not this one, so it has to be
        // checked here before going on.
        if (IsSkipped()) return;
        // The program's timers now follow a clock that moves when the test advances it. QTimer
        // objects made by the tests still run on real time.
        SetTimerSource(&clock_);
        FlagFromHost = FlagFromHostMac = false;
        // Saved before a TProgram is created, so the program finds the address of the test server
        // in its settings.
        ASSERT_TRUE(SaveServiceSettings(web_->Settings("/throttled/")));
    }
    void TearDown() override
    {
        // The clock is a member of this fixture, so the timers must let go of it before the
        // fixture is destroyed.
        SetTimerSource(nullptr);
        DialogPagesTest::TearDown();
    }
    // A tiny library for TProgram to install at its start in place of the large built-in one. The
    // file old.txt marks this old state, so a test can tell whether an update replaced it.
    static QByteArray SmallArchive(const app_test::TempHome& home)
    {
        const std::string path = home.Root() + "/small.zip";
        EXPECT_TRUE(platform::WriteZipArchive(path, {{"Corvanta QX/", "", false},
                                                     {"Corvanta QX/Help/index1.html", "<html/>", false},
                                                     {"Corvanta QX/Data/old.txt", "old", false}}));
        const std::string bytes = app_test::ReadFile(path);
        fs::remove(path);
        // QByteArray copies the bytes, so the result stays valid after the local string is gone.
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    TManualClock clock_;
};

TEST_F(UpdateCheckTest, OfferInstallAndRestartOrCancelAndNothing)
{
    // Both rounds share one home and settings file. Cancel goes first and leaves the recorded
    // version alone, so the install round still meets a newer one on the server.
    for (bool install : {false, true}) {
        SCOPED_TRACE(install ? "install" : "cancel");
        messages_.clear();
        TProgram program(SmallArchive(home_));
        program.Start();
        TSettingsForm& form = *program.SettingsForm();
        // Start has recorded the version of the small archive; the cancel round must find this
        // same text again.
        const std::string before = ReadSettings(SettingsFilePath()).ReadString("ToolPalette", "Version", "");
        ASSERT_FALSE(before.empty());
        form.Load->ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
            messages_.push_back({error, text});
            if (ok) ok();
        };
        // The page and the program have separate message hooks. Both write to one list, which
        // shows that the install message comes before the request to restart.
        program.ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
            messages_.push_back({error, text});
            if (ok) ok();
        };
        bool offered = false;
        QTimer poll;
        // Plays the user: it looks every 20 ms whether the dialog is open and answers once, with
        // the offered flag blocking any later click.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!form.isVisible() || offered) return;
            offered = true;
            EXPECT_EQ(form.CurrentPage(), TSettingsForm::TPage::TabLoad);
            EXPECT_EQ(form.windowTitle().toStdString(), kUpdateCaption);
            EXPECT_EQ(form.Load->Button2->text().toStdString(), kUpdateCaption);
            if (install)
                form.Load->Button2->click();
            else
                form.Load->Button1->click();
        });
        poll.start(20);
        // Called directly, since the manual clock stands still and would not fire the program's
        // own timer.
        program.TimerUpdateTimer();
        // The form is hidden and idle at the start as well, so without the offered flag this
        // condition would be met before anything had happened.
        ASSERT_TRUE(WaitFor([&] { return offered && !form.isVisible() && !form.Load->Downloading(); }));
        Pump(100);
        poll.stop();
        EXPECT_TRUE(form.IfConnect);  // the probe reached the server
        const std::string after = ReadSettings(SettingsFilePath()).ReadString("ToolPalette", "Version", "");
        if (install) {
            EXPECT_EQ(after, "99999999");
            ASSERT_EQ(messages_.size(), 2u);
            EXPECT_EQ(messages_[0].Text, kInstalledMessage);
            EXPECT_EQ(messages_[1].Text, kRestartMessage);
            EXPECT_TRUE(fs::exists(home_.Data() + "/Data/new.txt"));
            // The new archive has no old.txt, so its absence shows that the data folder was
            // replaced and not merged.
            EXPECT_FALSE(fs::exists(home_.Data() + "/Data/old.txt"));
            EXPECT_FALSE(program.MainForm()->isVisible());
        } else {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(messages_.empty());
            EXPECT_TRUE(fs::exists(home_.Data() + "/Data/old.txt"));
        }
        const auto& codes = cp.Items();
        EXPECT_NE(std::find(codes.begin(), codes.end(), "115"), codes.end());
        EXPECT_NE(std::find(codes.begin(), codes.end(), "112"), codes.end());
    }
}

// A step that misses its pack stops the run and asks for the download page:
// the page opens once the run has ended, installs the pack, and the
// preview runs again one re-run interval later, now with the pack.
TEST_F(UpdateCheckTest, StepsDownloadRequestOpensThePageAndTheInstallRerunsThePreview)
{
    // Replaces the throttled address from SetUp, as this test does not need to catch the download
    // half-way.
    ASSERT_TRUE(SaveServiceSettings(web_->Settings("/")));
    TProgram program(SmallArchive(home_));
    program.Start();
    TSettingsForm& form = *program.SettingsForm();
    chain::TExecutor& engine = program.FilterGalleryForm()->Engine();
    int completed = 0;
    bool runningWhenShown = true;
    program.Engine().Registry().Add("Needs Pack", [&](chain::TStepRun& run) {
        chain::CodeTPack = "TP25";
        if (chain::steps::PackInstalled("TP25"))
            ++completed;
        else
            run.StopForDownload();
    });
    form.Load->ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
        messages_.push_back({error, text});
        if (ok) ok();
    };
    // With both pauses at zero the step is not held back before or after it runs.
    engine.Internals().PauseBeforeStep = engine.Internals().PauseAfterStep = 0;
    engine.Internals().FSourceEdit = platform::MakeBitmap(16, 16);
    engine.Chain.SourceList = {"Needs Pack=Variant=0", "QX=null"};
    engine.Chain.InitEditTree();
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.isVisible() || shown) return;
        shown = true;
        // Sampled at the moment the page is first seen, because a later check could not tell
        // whether the run had already ended by then. It starts as true, so false has to come from
        // here.
        runningWhenShown = engine.Busy();
        EXPECT_EQ(form.CurrentPage(), TSettingsForm::TPage::TabLoad);
        EXPECT_EQ(form.windowTitle().toStdString(), chain::texts::DownloadCaption);
        EXPECT_EQ(form.Load->Button2->text().toStdString(), "Download and Install Free Texture Pack 25");
        form.Load->Button2->click();
    });
    poll.start(20);
    ASSERT_TRUE(engine.ExeFilter("Needs Pack").Accepted);
    ASSERT_TRUE(WaitFor([&] { return shown && !form.isVisible() && !form.Load->Downloading(); }));
    poll.stop();
    EXPECT_FALSE(runningWhenShown);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Text, kInstalledMessage);
    EXPECT_TRUE(chain::steps::PackInstalled("TP25"));
    // The stop that the step asked for must be taken back, or the new run would end before it
    // reached the step.
    EXPECT_FALSE(engine.Internals().FlagStop);
    EXPECT_EQ(pixel::FlagEnd, 0);
    EXPECT_FALSE(program.FilterGalleryForm()->FlagTimer1Stop);
    EXPECT_FALSE(form.FlagUpDateOk);
    // The pack is installed, but the clock has not moved, so the preview has not run again yet.
    EXPECT_EQ(completed, 0);
    ASSERT_TRUE(program.RerunTimer.Enabled());
    // The interval is 1000 ms: after 999 nothing may have run, and one more millisecond sets off
    // the run.
    clock_.Advance(999);
    EXPECT_EQ(completed, 0);
    clock_.Advance(1);
    // The timer only starts the run, so its end has to be waited for before the error list is
    // read.
    ASSERT_TRUE(WaitFor([&] { return completed == 1 && !engine.Busy(); }));
    EXPECT_TRUE(engine.RunErrors().empty());
    chain::CodeTPack.clear();
}

}  // namespace
