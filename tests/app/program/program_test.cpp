/*
 * Starts the whole program object in a temporary home and checks what the user and the disk would
 * see: installation, splash, welcome page, closing, fatal errors, the settings dialog and the
 * tools it launches. A typical test builds a TProgram from a tiny archive, calls Start, acts on
 * the windows, and then reads widgets, the settings file and the step codes in app::cp, whose
 * order serves as a trace. Timers follow the fixture's clock, which moves only when a test
 * advances it. Child processes and engine runs take real time instead and are awaited with
 * PumpUntil. Much of the state is global, such as app::cp and FlagFromHostMac, so the moment at
 * which a test sets or clears it matters.
 */
#include "app/program/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QProgressBar>
#include <QThread>
#include <filesystem>
#include <regex>

#include "app/common/program_codes.h"
#include "app/data/paths.h"
#include "app/data/settings_file.h"
#include "app/dialogs/settings_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/main_window/base_main_form.h"
#include "app/main_window/valid_picture_form.h"
#include "app/program/application_host.h"
#include "app/program/engine_holder.h"
#include "app/program/splash.h"
#include "app/services/execute_file.h"
#include "app/services/service_settings.h"
#include "chain/step_run.h"
#include "chain/undo.h"
#include "pixel/services.h"
#include "platform/files/zip_archive.h"
#include "program_fixture.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace fs = std::filesystem;
using app_test::ReadFile;
using app_test::TempHome;
using app_test::WriteFile;

namespace {

// Builds the archive a first start installs from: one folder, one help page and one preset in each
// of two tool folders. It is written to a file, read back and deleted, so only the bytes are left
// in the home. QByteArray copies them, which is why the local string may go out of scope.
QByteArray SmallArchive(const TempHome& home)
{
    const std::string path = home.Root() + "/small.zip";
    EXPECT_TRUE(platform::WriteZipArchive(path, {{"Corvanta QX/", "", false},
                                                 {"Corvanta QX/Help/index1.html", "<html/>", false},
                                                 {"Corvanta QX/Data/Tools/Effects/b@g@a.vrx", "p", false},
                                                 {"Corvanta QX/Data/Tools/Library/A@g@a.vrx", "p", false}}));
    const std::string bytes = ReadFile(path);
    fs::remove(path);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class ProgramTest : public app_test::ProgramFixture {
protected:
    // Returns a copy, so a list taken earlier does not change when further codes are added.
    std::vector<std::string> Codes() const { return {app::cp.Items().begin(), app::cp.Items().end()}; }
    // Serves Qt events until the condition holds or about `ms` milliseconds of real time have
    // passed, in rounds of 5 ms (2000 gives at most 400 rounds). It does not move the test clock.
    // A timeout is not reported, so the caller has to check the condition afterwards.
    static void PumpUntil(const std::function<bool()>& done, int ms = 2000)
    {
        for (int i = 0; i < ms / 5 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
};

TEST_F(ProgramTest, WindowsAndCodesInOrderAndAFirstStartInstalls)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    std::vector<std::string> names;
    // The order matters beyond this test: ConfirmationAnswersAndHiddenWindows picks the
    // confirmation form as Windows()[1].
    for (QWidget* w : program.Windows()) names.push_back(w->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"BaseMainForm", "ValidPictureForm", "StatusForm", "ExploreForm", "Form1",
                                               "Form3", "Form4", "ToolPalette", "FilterGalleryForm", "SettingsForm"}));
    // The preset browser's codes come between the main window's and the
    // filter editor's, then the dialog host's.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"100", "119", "101", "102", "103", "104", "106", "107", "200", "207",
                                                 "201", "202", "203", "204", "205", "210", "206", "400", "401",
                                                 "402", "403", "404", "405", "406", "407", "408", "409", "410", "412",
                                                 "413", "411", "300", "301", "115", "302"}));
    EXPECT_TRUE(program.MainForm()->Installation.Installed);
    EXPECT_EQ(app::Version, "10060950");
    EXPECT_EQ(app::ReadSettings(home.Settings()).ReadString("ToolPalette", "Version", ""), "10060950");
    // The Effects preset comes before the Library one although "A" would sort before "b", so the
    // folder decides and not the file name.
    EXPECT_EQ(app::FiltersList, (std::vector<std::string>{home.Data() + "/Data/Tools/Effects/b@g@a.vrx",
                                                          home.Data() + "/Data/Tools/Library/A@g@a.vrx"}));
    EXPECT_EQ(pixel::ParamsPath, home.Params());
    EXPECT_EQ(chain::ToolsPath, home.Data() + "/");
    // A dot and four digits without a leading zero, that is .1000 to .9999. The chain library has
    // a variable of its own, which must hold the same value as the application's.
    EXPECT_TRUE(std::regex_match(app::ExtTmp, std::regex("\\.[1-9][0-9]{3}")));
    EXPECT_EQ(chain::ExtTmp, app::ExtTmp);
    ASSERT_TRUE(pixel::Ramp);
    EXPECT_EQ(pixel::Ramp->Width(), 256);
    EXPECT_EQ(pixel::Ramp->Height(), 5);
    // The main window's constructor: no preset yet, the send button hidden.
    EXPECT_FALSE(program.MainForm()->btnFilterEdit->isEnabled());
    EXPECT_TRUE(program.MainForm()->ButtonSendImage->isHidden());
    // The splash showed first (40) and the preset browser's creation added 40.
    EXPECT_TRUE(program.Splash()->isVisible());
    EXPECT_EQ(program.Splash()->Progress(), 80);
}

TEST_F(ProgramTest, SecondStartInstallsNothing)
{
    {
        app::TProgram first(SmallArchive(home));
        // The block destroys the first program before the second is built, so what the second
        // finds comes from the disk or from globals.
        first.Start();
    }
    const auto stamp = fs::last_write_time(home.Params() + "/Corvanta QX.data");
    const auto ext = app::ExtTmp;
    // Drops the codes of the first start; otherwise its "104" would still be counted below, where
    // it must be absent because nothing is installed.
    app::cp.Clear();
    app::TProgram second(SmallArchive(home));
    second.Start();
    EXPECT_FALSE(second.MainForm()->Installation.Installed);
    EXPECT_EQ(std::count(app::cp.Items().begin(), app::cp.Items().end(), "104"), 0);
    // An unchanged time stamp shows that the data file was not even rewritten with the same
    // content.
    EXPECT_EQ(fs::last_write_time(home.Params() + "/Corvanta QX.data"), stamp);
    // The list is global and already held two presets after the first start. Appending without
    // clearing would make it four.
    EXPECT_EQ(app::FiltersList.size(), 2u);
}

TEST_F(ProgramTest, SplashTicksEvery400MillisecondsAndWraps)
{
    app::TSplash splash;
    splash.show();
    EXPECT_EQ(splash.Progress(), 40);
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
        // Each tick adds 10, and the step that would reach 100 gives 0 instead, so the values run
        // 80, 90, 0, 10.
        clock.Advance(400);
        seen.push_back(splash.Progress());
    }
    EXPECT_EQ(seen, (std::vector<int>{50, 60, 70, 80, 90, 0, 10}));
    splash.AddProgress(95);  // kept within 0..100, then the next tick wraps
    EXPECT_EQ(splash.Progress(), 100);
    clock.Advance(400);
    EXPECT_EQ(splash.Progress(), 0);
}

TEST_F(ProgramTest, FirstShowClosesTheSplashThenWelcomeThenOneUpdateCheck)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    app::TBaseMainForm& main = *program.MainForm();
    int updateChecks = 0;
    // Both hooks are set before show(), because the first show is what starts the chain of timers
    // leading to the welcome page and the update check.
    main.OnUpdateCheck = [&] { ++updateChecks; };
    std::string pageShown;
    main.OnWelcomeShown = [&] {
        pageShown = program.SettingsForm()->PageControl->currentWidget()->objectName().toStdString();
        EXPECT_EQ(program.SettingsForm()->size(), QSize(565, 425));
        // This runs while the welcome page is modal, inside the clock's Advance call. Without the
        // click the dialog would stay open and Advance would not return.
        program.SettingsForm()->Button24->click();  // "I understand"
    };
    main.show();
    EXPECT_FALSE(program.Splash()->isVisible());
    EXPECT_FALSE(program.Splash()->Timer1.Enabled());
    EXPECT_EQ(app::ReadSettings(home.Settings()).ReadString("User", "Start", ""), "0");
    // 49 ms and then 1 ms pin the delay to exactly 50 ms.
    clock.Advance(49);
    EXPECT_EQ(main.WelcomeCount, 0);
    clock.Advance(1);  // Timer1: the welcome page, modal until "I understand"
    EXPECT_EQ(pageShown, "TabWelcome");
    EXPECT_EQ(program.SettingsForm()->windowTitle(), "Welcome to Corvanta Solvendra.");
    EXPECT_EQ(main.WelcomeCount, 1);
    EXPECT_TRUE(program.SettingsForm()->FlagStop);
    // The update check follows the welcome page within 100 ms. The ten seconds after that show
    // that its timer does not repeat.
    clock.Advance(100);
    EXPECT_EQ(updateChecks, 1);
    clock.Advance(10000);
    EXPECT_EQ(updateChecks, 1);
    const std::vector<std::string> codes = Codes();
    // Gives the position of a code, or the size of the list when it is missing. Since 304, 305 and
    // 303 are checked in rising order and the last one against the size, all three must be
    // present.
    const auto at = [&](const char* c) { return std::find(codes.begin(), codes.end(), c) - codes.begin(); };
    EXPECT_LT(at("304"), at("305"));
    EXPECT_LT(at("305"), at("303"));
    EXPECT_LT(at("303"), static_cast<long>(codes.size()));
}

TEST_F(ProgramTest, HostModeShowsNoWelcomeAndArmsNoUpdate)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    int updateChecks = 0;
    program.MainForm()->OnUpdateCheck = [&] { ++updateChecks; };
    // Set after Start but before show(), so the flag only has to be known by the time the window
    // appears. One second is well past the 50 ms of the welcome page and the update check that
    // would follow.
    app::FlagFromHostMac = true;
    program.MainForm()->show();
    clock.Advance(1000);
    EXPECT_EQ(program.MainForm()->WelcomeCount, 0);
    EXPECT_EQ(updateChecks, 0);
}

TEST_F(ProgramTest, QuitClosesOneMillisecondLaterAndSavesBothGeometries)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    app::FlagFromHostMac = true;  // no welcome page in the way
    program.MainForm()->show();
    program.MainForm()->setGeometry(40, 60, 700, 500);
    // Quitting only arms a timer, so the window is still visible right after the click and closes
    // on the next millisecond of the clock.
    program.MainForm()->lbQuitClick();
    EXPECT_TRUE(program.MainForm()->isVisible());
    clock.Advance(1);
    EXPECT_FALSE(program.MainForm()->isVisible());
    // The main window's close (118), then the preset browser's state save (211).
    ASSERT_GE(Codes().size(), 2u);
    EXPECT_EQ(Codes()[Codes().size() - 2], "118");
    EXPECT_EQ(app::cp.Last(), "211");
    const platform::TMemIniFile ini = app::ReadSettings(home.Settings());
    EXPECT_EQ(ini.ReadInteger("Settings", "State", 0), 100);
    EXPECT_EQ(ini.ReadInteger("Settings", "Width", 0), 700);
    EXPECT_EQ(ini.ReadInteger("Settings", "Left", 0), 40);
    // The filter editor was never shown: its bounds are written all the same.
    EXPECT_EQ(ini.ReadInteger("Settings", "fg.Width", 0), 1030);
    EXPECT_EQ(ini.ReadInteger("Settings", "fg.Top", 0), 150);
    EXPECT_EQ(ini.ReadString("User", "Start", ""), "0");

    // The next start restores them.
    app::TProgram again(SmallArchive(home));
    // The first program still exists here, so the restored bounds come from the settings written
    // while closing and not from anything its destructor might do.
    again.Start();
    EXPECT_EQ(again.MainForm()->geometry().width(), 700);
    EXPECT_EQ(again.MainForm()->geometry().x(), 40);
}

TEST_F(ProgramTest, CloseDuringAnApplyRunStopsTheRunFirst)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    app::FlagFromHostMac = true;
    app::TBaseMainForm& main = *program.MainForm();
    chain::TExecutor& engine = program.FilterGalleryForm()->Engine();
    int yields = 0;
    bool codes118InRun = false;
    bool visibleInRun = true;
    // Registers a step that keeps the run busy by serving events in a loop, which lets the close
    // be handled while the step is still on the stack. The loop ends as soon as FlagEnd is set;
    // the limit of 100000 only keeps a failing test from hanging.
    program.Engine().Registry().Add("Hold Open", [&](chain::TStepRun&) {
        // Held open by the test until a stop is asked for.
        for (int i = 0; i < 100000 && !pixel::FlagEnd; ++i) {
            pixel::ApplicationProcessMessages();
            ++yields;
            if (i == 3) main.close();  // the window's close path
        }
        // Both values are sampled after the loop but still inside the step. They show that the
        // close asked for a stop and waited: the window is visible and its code 118 has not been
        // written yet.
        visibleInRun = main.isVisible();
        codes118InRun = app::cp.Last() == "118";
    });
    engine.Internals().PauseBeforeStep = engine.Internals().PauseAfterStep = 0;
    engine.Internals().FSourceEdit = platform::MakeBitmap(16, 16);
    // The text before the first "=" is the name under which the step was registered above.
    engine.Chain.SourceList = {"Hold Open=Variant=0", "QX=null"};
    engine.Chain.InitEditTree();
    main.ImageContainer->SetBitmap(platform::TBitmap(16, 16));
    main.show();
    ASSERT_TRUE(engine.Run(chain::TRunMode::Apply, "Hold Open").Accepted);
    // Accepted says only that the run was taken on. The real end is when the window has closed and
    // the engine no longer counts a run, so both are awaited.
    PumpUntil([&] { return !main.isVisible() && pixel::FlagRun == 0; });

    EXPECT_GT(yields, 3);
    // A close that did not stop the run would let the loop go on to its limit, far above 1000. The
    // lower bound proves the step got past the round in which it closes the window.
    EXPECT_LT(yields, 1000);  // the close asked the run to stop
    EXPECT_TRUE(visibleInRun);
    EXPECT_FALSE(codes118InRun);
    EXPECT_EQ(pixel::FlagRun, 0);
    EXPECT_FALSE(engine.Internals().FlagTaskRun);
    EXPECT_FALSE(engine.Internals().FlagPollRun);
    EXPECT_FALSE(main.isVisible());
    // The main window's close (118), then the preset browser's state save (211).
    ASSERT_GE(Codes().size(), 2u);
    EXPECT_EQ(Codes()[Codes().size() - 2], "118");
    EXPECT_EQ(app::cp.Last(), "211");
    EXPECT_EQ(app::ReadSettings(home.Settings()).ReadInteger("Settings", "State", 0), 100);
}

TEST_F(ProgramTest, StartFailsWhenTheSettingsFolderCannotBeMade)
{
    // A plain file at this path makes it impossible to create a folder there, so Start throws. The
    // last code, 102, tells how far it got, and the fatal message ends with it.
    WriteFile(home.Documents(), "a file where the documents folder should be");
    app::TProgram program(SmallArchive(home));
    EXPECT_THROW(program.Start(), std::runtime_error);
    EXPECT_EQ(app::cp.Last(), "102");
    EXPECT_EQ(app::FatalErrorMessage("boom"), "Error encountered: boom - 102");
    app::cp.Clear();
    EXPECT_EQ(app::FatalErrorMessage("boom"), "Error encountered: boom - ");
}

TEST_F(ProgramTest, FatalErrorAlwaysShowsItsMessageAndReportsOnlyWithMail)
{
    std::vector<std::string> shown, sent;
    // The two hooks are global, and the replacements refer to local vectors of this test, so the
    // saved ones have to be put back before it ends.
    const auto savedShow = app::ShowFatalMessage;
    const auto savedSend = app::SendBugReport;
    app::ShowFatalMessage = [&](const std::string& m) { shown.push_back(m); };
    app::SendBugReport = [&](const std::string& m) {
        sent.push_back(m);
        // Throwing from the sender checks that a failed report neither escapes HandleFatalError
        // nor keeps the message from being shown.
        throw std::runtime_error("the mail server is down");
    };
    WriteFile(home.Documents(), "a file where the documents folder should be");
    {
        app::TProgram program(SmallArchive(home));
        try {
            program.Start();
            ADD_FAILURE() << "the start should have failed";
        } catch (const std::exception& e) {
            app::HandleFatalError(e.what(), &program);
        }
        // Handing the program to HandleFatalError takes the splash down; the pointer is null
        // afterwards, so callers have to expect that.
        EXPECT_EQ(program.Splash(), nullptr);
    }
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(shown[0].rfind("Error encountered: ", 0), 0u);
    EXPECT_EQ(shown[0].substr(shown[0].size() - 6), " - 102");
    EXPECT_TRUE(sent.empty());  // no mail configured: no report

    app::TServiceSettings mail;
    mail.MailHost = "127.0.0.1";
    mail.MailUser = "user";
    mail.MailPassword = "secret";
    mail.MailFrom = "user@example.org";
    mail.MailTo = "maker@example.org";
    // The settings are saved between the two errors without a restart, so the second call has to
    // read them when it needs them. It also passes no program, which must be accepted.
    ASSERT_TRUE(app::SaveServiceSettings(mail));
    app::HandleFatalError("again", nullptr);
    // The code is still 102 because nothing has been added since the failed start.
    EXPECT_EQ(sent, (std::vector<std::string>{"Error encountered: again - 102"}));
    EXPECT_EQ(shown.size(), 2u);  // shown although the report failed
    app::ShowFatalMessage = savedShow;
    app::SendBugReport = savedSend;
}

TEST_F(ProgramTest, DialogHostKeepsAuthorFieldsAndShowsTheRealArchitecture)
{
    // No program is started here, so nobody else creates the folder the form saves into.
    fs::create_directories(home.Params());
    {
        app::TSettingsForm form;
        // The line break is gone when the name is read back, as "AnnLee". The settings file holds
        // one value per line, and a raw break would cut it in two.
        form.AuthorEdit->setText("Ann\nLee");
        form.EmailEdit->setText("ann@example.org");
        form.SelectPage(app::TSettingsForm::TPage::TabAbout, "About");
        form.show();
        EXPECT_EQ(form.size(), QSize(565, 425));
        EXPECT_EQ(form.Label25->text().toStdString(), "Version : 10.6.0  --  " + app::Architecture());
        form.Button12->click();
        EXPECT_FALSE(form.isVisible());
    }
    // The first form is already destroyed, so the fields of this one are filled from what was
    // saved.
    app::TSettingsForm again;
    EXPECT_EQ(again.AuthorEdit->text().toStdString(), "AnnLee");
    EXPECT_EQ(again.EmailEdit->text().toStdString(), "ann@example.org");
    EXPECT_EQ(again.ButtonReview->text().toStdString(),
              "Subscribe now to the Corvanta blog.\r\nGet free gifts and exclusives news.");
#if defined(__x86_64__)
    EXPECT_EQ(app::Architecture(), "X86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(app::Architecture(), "ARM64");
#endif
}

TEST_F(ProgramTest, StepCodesKeepOnlyTheMostRecent)
{
    // The codes run from 100 to 999 and start again at 100, so each has three digits. The last
    // one, for i = 999, is 100 + 99 = 199.
    for (int i = 0; i < 1000; ++i) app::cp.Add(std::to_string(100 + i % 900));
    EXPECT_EQ(app::cp.Items().size(), app::TStepCodes::kMaxCodes);
    EXPECT_EQ(app::cp.Last(), std::to_string(100 + 999 % 900));
    // The oldest code kept belongs to i = 1000 - kMaxCodes. Four characters cover its three digits
    // and the comma, which shows that codes are dropped from the front.
    EXPECT_EQ(app::cp.CommaText().substr(0, 4), std::to_string(100 + (1000 - app::TStepCodes::kMaxCodes) % 900) + ",");
}

// The support address of the About and Welcome pages: a "base64:" value is
// decoded as for mail and shown as a link that opens a "mailto:"; with none
// configured the text says so and is no link.
TEST_F(ProgramTest, SupportAddressIsDecodedAndALinkOnlyWhenConfigured)
{
    fs::create_directories(home.Params());
    const std::string tool = home.Root() + "/record.sh";
    const std::string out = home.Root() + "/args.txt";
    // The script writes to a second name and then renames it. PumpUntil waits for the file to
    // exist, and the rename makes it appear only once its content is complete.
    WriteFile(tool, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    fs::permissions(tool, fs::perms::owner_all);
    app::TServiceSettings s;
    s.OpenTool = tool;
    s.MailTo = "base64:" + QByteArray("help@example.org").toBase64().toStdString();
    ASSERT_TRUE(app::SaveServiceSettings(s));
    app::TSettingsForm form;
    form.SelectPage(app::TSettingsForm::TPage::TabAbout, "About");
    auto expectLabels = [&](const std::string& text, bool link) {
        // The About and Welcome pages have a label each, and both must agree on text, link
        // property and cursor.
        for (QLabel* label : {form.Label29, form.Label41}) {
            EXPECT_EQ(label->text().toStdString(), text);
            EXPECT_EQ(label->property("link").toBool(), link);
            EXPECT_EQ(label->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    };
    form.show();
    expectLabels("help@example.org", true);
    form.Label29Click();
    PumpUntil([&] { return fs::exists(out); });
    EXPECT_EQ(ReadFile(out), app::MailtoLink("help@example.org", "Support Corvanta Solvendra", "Your message : "));
    form.hide();
    // Removes the earlier record, so that a file found later could only come from the second
    // click.
    fs::remove(out);

    s.MailTo.clear();
    ASSERT_TRUE(app::SaveServiceSettings(s));
    // The same form is shown again after the settings changed, so the address has to be read on
    // each show and not just in the constructor.
    form.show();
    expectLabels("Support address not configured", false);
    form.Label29Click();
    // A wait for something that must not happen: the condition stays false and the full 300 ms
    // pass, giving a wrongly started tool time to leave its file.
    PumpUntil([&] { return fs::exists(out); }, 300);
    EXPECT_FALSE(fs::exists(out)) << "no mail link to nobody";
    form.hide();
}

// The support link and the training pages watch the open tool as Help
// does: a tool that fails or cannot be started is told, once, naming the
// page and the tool tried; one that opens says nothing.
TEST_F(ProgramTest, APageWhoseToolFailsIsTold)
{
    fs::create_directories(home.Params());
    const std::string fails = home.Root() + "/failing-tool";
    const std::string opens = home.Root() + "/open-tool";
    WriteFile(fails, "#!/bin/sh\nexit 3\n");
    WriteFile(opens, "#!/bin/sh\nexit 0\n");
    fs::permissions(fails, fs::perms::owner_all);
    fs::permissions(opens, fs::perms::owner_all);
    app::TSettingsForm form;
    std::vector<std::string> told;
    // Replaces the message box, which would otherwise wait for a user, and keeps the texts for
    // checking.
    form.ShowMessage = [&](const std::string& text) { told.push_back(text); };
    const struct {
        std::string Tool;
        const char* Says;  // "" nothing
    } tools[] = {{fails, "ended with status 3"}, {home.Root() + "/missing-tool", "cannot be started"}, {opens, ""}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.Tool);
        // Each round saves a different tool while the form stays the same, so the tool has to be
        // looked up at the click.
        app::TServiceSettings s;
        s.OpenTool = t.Tool;
        s.MailTo = "help@example.org";
        s.WebBase = "https://127.0.0.1:9/";
        ASSERT_TRUE(app::SaveServiceSettings(s));
        const struct {
            std::function<void()> Open;
            std::string Start;
            std::string Fallback;
        } pages[] = {
            {[&] { form.Label29Click(); }, "The support mail cannot be shown: the program \"" + t.Tool + "\"",
             "Write to help@example.org"},
            {[&] { form.Button27Click(); }, "The training pages cannot be shown: the program \"" + t.Tool + "\"",
             "https://127.0.0.1:9/tutorials/"},
        };
        for (const auto& page : pages) {
            told.clear();
            page.Open();
            // A failing tool is reported after the click, once it has ended, so the wait stops at
            // the first message, after 3 seconds at most. For the tool that works there is nothing
            // to wait for, and the whole 500 ms are spent.
            PumpUntil([&] { return !told.empty(); }, *t.Says ? 3000 : 500);
            if (!*t.Says) {
                // The streamed text is evaluated only when the check fails, so told[0] is not
                // touched while the list is empty.
                EXPECT_TRUE(told.empty()) << told[0];
                continue;
            }
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind(page.Start, 0), 0u) << told[0];
            EXPECT_NE(told[0].find(t.Says), std::string::npos) << told[0];
            EXPECT_NE(told[0].find(page.Fallback), std::string::npos) << told[0];
            // The message must name the tool that was configured and not advise installing a
            // package that has nothing to do with it.
            EXPECT_EQ(told[0].find("xdg-utils"), std::string::npos) << told[0];
        }
    }
}

TEST_F(ProgramTest, ExecuteFileStartsTheToolWithOneArgumentAndNoShell)
{
    const std::string tool = home.Root() + "/record.sh";
    const std::string out = home.Root() + "/args.txt";
    // The script records the number of arguments and then each one on its own line, so a target
    // split at its spaces would be noticed.
    WriteFile(tool, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" + out + ".tmp'\nmv '" + out +
                        ".tmp' '" + out + "'\n");
    fs::permissions(tool, fs::perms::owner_all);
    // A shell would split this at the spaces and the semicolon and run the touch command. The
    // recorded text and the missing file prove that it arrives as one literal argument.
    const std::string target = "/a b/c;d $(touch " + home.Root() + "/pwned) `x` & e";
    // The quotes around the target are removed before the start; the record below contains the
    // target without them.
    EXPECT_TRUE(app::ExecuteFileWith(tool, "\"" + target + "\""));
    PumpUntil([&] { return fs::exists(out); });
    EXPECT_EQ(ReadFile(out), "1\n" + target + "\n");
    EXPECT_FALSE(fs::exists(home.Root() + "/pwned"));
    EXPECT_FALSE(app::ExecuteFileWith(tool, ""));
    // A target beginning with a dash would be read by the tool as an option, so it is refused,
    // like an empty one, and nothing is started.
    EXPECT_FALSE(app::ExecuteFileWith(tool, "--help"));
    EXPECT_EQ(app::MailtoLink("", "Support Corvanta Solvendra", "Your message : "),
              "mailto:?subject=Support%20Corvanta%20Solvendra&body=Your%20message%20%3A%20");
    // In the subject and body everything with a meaning in a link is percent-encoded: & becomes
    // %26, = becomes %3D and the line break %0D%0A. The + and @ of the address stay as they are.
    EXPECT_EQ(app::MailtoLink("help+me@example.org", "a&b=c", "x\r\ny"),
              "mailto:help+me@example.org?subject=a%26b%3Dc&body=x%0D%0Ay");
}

}  // namespace

namespace {

TEST_F(ProgramTest, EngineHostHandsRunsToTheEventLoopAndDrivesTheMainWindow)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    app::TApplicationHost& host = program.Host();
    int ran = 0;
    host.Post([&] { ++ran; });
    EXPECT_EQ(ran, 0);  // the next pass of the event loop, not now
    host.ProcessMessages();
    EXPECT_EQ(ran, 1);
    host.Post([&] { ++ran; });
    // The pause runs the event loop while it waits, so the work posted just before is done by the
    // time it returns.
    app::TApplicationHost::PauseServingEvents(20);  // a pause keeps serving events
    EXPECT_EQ(ran, 2);

    app::TBaseMainForm& main = *program.MainForm();
    host.RunStarted(chain::TRunMode::Apply);
    // isHidden() is used because the main window is never shown here. isVisible() would be false
    // for every child of it, whatever the host did.
    EXPECT_FALSE(main.PanelStatut->isHidden());
    host.SetStatusLabels("Perform Stage : Initialize", "Filter <x> is running.");
    EXPECT_EQ(main.LabelTool->text(), "Perform Stage : Initialize");
    EXPECT_EQ(main.LabelFilter->text(), "Filter <x> is running.");
    host.SetProgress(45, 2, 3);
    EXPECT_EQ(main.ProgressBar1->value(), 45);
    EXPECT_EQ(main.ProgressBar2->value(), 2);
    platform::TBitmap picture(4, 3);
    picture.Clear(0xFF336699u);
    host.ShowMainPicture(picture);
    EXPECT_EQ(main.ImageContainer->Bitmap().Width(), 4);
    // Row 2, column 3 is the last pixel of the 4 x 3 picture, so this checks that the copy is
    // complete.
    EXPECT_EQ(main.ImageContainer->Bitmap().ScanLine(2)[3], 0xFF336699u);
    host.RunEnded(chain::TRunMode::Apply);
    EXPECT_TRUE(main.PanelStatut->isHidden());
}

}  // namespace

namespace {

TEST_F(ProgramTest, ConfirmationAnswersAndHiddenWindows)
{
    app::TProgram program(SmallArchive(home));
    program.Start();
    // Created but not shown: only the splash is up before the event loop.
    for (QWidget* w : program.Windows()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();

    auto* valid = qobject_cast<app::TValidPictureForm*>(program.Windows()[1]);
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(valid->size(), QSize(500, 144));
    struct Case {
        QPushButton* button;
        int result;
    } cases[] = {{valid->Button1, 6}, {valid->Button2, 11}, {valid->Button3, 7}};
    for (const Case& c : cases) {
        valid->open();
        // open() returns at once, unlike exec(), so the test can click the button itself and read
        // the result right after.
        c.button->click();
        EXPECT_EQ(valid->result(), c.result) << c.button->text().toStdString();
        EXPECT_FALSE(valid->isVisible());
    }
    valid->open();
    // Callers that look for 6 or 11 therefore cannot mistake the close box for one of those
    // answers.
    valid->close();  // the close box: neither 6 nor 11
    EXPECT_NE(valid->result(), 6);
    EXPECT_NE(valid->result(), 11);
}

}  // namespace

namespace {

TEST_F(ProgramTest, AquaGraphiteStyleIsBuiltIn)
{
    const QString style = app::AquaGraphiteStyle();
    EXPECT_TRUE(style.contains("QPushButton"));
    EXPECT_TRUE(style.contains("QProgressBar::chunk"));
    // Qt accepts it: a widget styled with it takes its colours.
    QWidget w;
    w.setStyleSheet(style);
    // Qt applies a style sheet to the palette when the widget is polished, which normally happens
    // on the first show. Polishing by hand makes the colour readable without showing the widget.
    w.ensurePolished();
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor("#2B2E33"));
}

}  // namespace
