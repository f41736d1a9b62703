#include "app/program/program.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include "app/browser/explore_form.h"
#include "app/browser/tool_palette.h"
#include "app/common/program_codes.h"
#include "app/common/progress_hook.h"
#include "app/data/data_archive.h"
#include "app/data/paths.h"
#include "app/data/settings_file.h"
#include "app/dialogs/send_progress.h"
#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/gradients/gradient_popup.h"
#include "app/main_window/base_main_form.h"
#include "app/main_window/status_texts.h"
#include "app/main_window/valid_picture_form.h"
#include "app/program/application_host.h"
#include "app/program/engine_holder.h"
#include "app/program/form1.h"
#include "app/program/form3.h"
#include "app/program/form4.h"
#include "app/program/splash.h"
#include "app/program/status_form.h"
#include "app/program/window_order.h"
#include "app/program/window_placement.h"
#include "app/services/bug_report.h"
#include "app/services/execute_file.h"
#include "app/services/service_settings.h"
#include "app/services/web_service.h"
#include "chain/layers.h"
#include "chain/preset_reader.h"
#include "chain/random_state.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/rtl_random.h"

// The style resource lives in an object of the app library that nothing else
// references: registering it keeps it linked (outside any namespace, as the
// registration macro requires).
static void RegisterStyles() { Q_INIT_RESOURCE(styles); }

namespace app {

// Off the window's thread, with a progress window and a cancel, and bounded
// in time (the fatal-error report too).
std::function<void(const std::string& message)> SendBugReport = [](const std::string& message) {
    SendBugReportWithProgress(message);
};
std::function<void(const std::string& message)> ShowFatalMessage = [](const std::string& message) {
    QMessageBox::critical(nullptr, "Erreur", QString::fromStdString(message));
};

QString AquaGraphiteStyle()
{
    RegisterStyles();
    QFile file(":/AquaGraphite");
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

void ApplyStyle(QApplication& application) { application.setStyleSheet(AquaGraphiteStyle()); }

TProgram::TProgram(QByteArray archive) : archive_(std::move(archive)), host_(std::make_unique<TApplicationHost>())
{
    ShowMessage = [this](bool error, const std::string& text, std::function<void()> ok) {
        QWidget* parent = main_.get();
        if (error)
            QMessageBox::critical(parent, "Error", QString::fromStdString(text));
        else
            QMessageBox::information(parent, "Information", QString::fromStdString(text));
        if (ok) ok();
    };
}

TProgram::TProgram() : TProgram(BuiltInDataArchive()) {}

TProgram::~TProgram()
{
    if (updateJob_) updateJob_->Cancel();
    updateJob_.reset();
    RerunTimer.SetEnabled(false);
    hook_.reset();
    platform::Pause = [](int) {};
    if (main_) main_->SetEngine(nullptr);
    // Reverse order of creation.
    settings_.reset();
    if (editor_ && engine_) engine_->Hosts().Remove(editor_->View());
    editor_.reset();
    palette_.reset();
    form4_.reset();
    form3_.reset();
    form1_.reset();
    explore_.reset();
    status_.reset();
    validPicture_.reset();
    main_.reset();
    engine_.reset();
    splash_.reset();
    app::Splash = nullptr;
}

void TProgram::Start()
{
    order_ = std::make_unique<TWindowOrder>();
    splash_ = std::make_unique<TSplash>();
    app::Splash = splash_.get();
    splash_->show();
    // The splash maps and paints; there is nothing else to click yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CreateWindows();
    InstallServices();
}

void TProgram::CreateWindows()
{
    // ADD-WINDOW: a new window is created here, once, in its place in the
    // order, and added to windows_.
    main_ = std::make_unique<TBaseMainForm>();
    windows_.push_back(main_.get());
    main_->CloseSplash = [this] {
        if (!splash_) return;
        splash_->Timer1.SetEnabled(false);
        splash_->close();
    };
    main_->SendBugReport = [](const std::string& message) { SendBugReport(message); };
    main_->FormCreate(archive_);

    validPicture_ = std::make_unique<TValidPictureForm>(main_.get());
    windows_.push_back(validPicture_.get());
    status_ = std::make_unique<TStatusForm>();
    windows_.push_back(status_.get());
    explore_ = std::make_unique<TExploreForm>();
    windows_.push_back(explore_.get());
    form1_ = std::make_unique<TForm1>();
    windows_.push_back(form1_.get());
    form3_ = std::make_unique<TForm3>();
    windows_.push_back(form3_.get());
    form4_ = std::make_unique<TForm4>();
    windows_.push_back(form4_.get());
    palette_ = std::make_unique<TToolPalette>([this](int amount) {
        if (splash_) splash_->AddProgress(amount);
    });
    windows_.push_back(palette_.get());
    // The engine, made once, before the first window that works with it.
    engine_ = std::make_unique<TEngineHolder>(*host_);
    editor_ = std::make_unique<TFilterGalleryForm>(engine_->Engine());
    engine_->Hosts().Add(editor_->View());
    windows_.push_back(editor_.get());
    settings_ = std::make_unique<TSettingsForm>(main_.get());
    windows_.push_back(settings_.get());

    main_->SetDialogHost(settings_.get());
    main_->SetEngine(&engine_->Engine());
    // The filter editor takes the main window's working picture and hides
    // the preset browser.
    editor_->WorkingPicture = [this] { return &main_->WorkingPicture(); };
    editor_->HidePresetBrowser = [this] { palette_->hide(); };
    editor_->EnablePresetBrowser = [this] { palette_->EnablePresetList(true); };
    editor_->FitMainView = [this](const platform::TBitmap& picture) { main_->ShowPictureFitted(picture); };
    editor_->RestoreMainView = [this] {
        main_->HideStatus();
        main_->RestoreViewSize();
    };
    editor_->RandomizeGradient = [this](const std::string& text) { return settings_->RandomizeGradient(text); };
    main_->EditorGeometry = [this] { return editor_->Geometry(); };
    main_->SaveToolPalette = [this] { palette_->SaveForm(); };
    settings_->OnHelp = [this] { main_->lbHomeClick(); };
    // "Submit this filter to the Filter Library." opens the submission wizard.
    editor_->OpenSubmission = [this] {
        if (settings_) settings_->OpenSubmission();
    };

    // The download page reads the engine's request; a texture installed
    // clears the stop of the run that asked for it and runs the preview again.
    settings_->DownloadInputs = [this] {
        const chain::TExecutor& e = engine_->Engine();
        TDownloadInputs inputs;
        inputs.CodeTPack = chain::CodeTPack;
        const chain::TEngineStatus status = e.Status();
        inputs.FlagTextureAI = status.TextureAIMissing;
        inputs.FlagBokehTex = status.BokehTexMissing;
        inputs.ClickHint = status.Preset;
        return inputs;
    };
    settings_->OnTextureInstalled = [this] {
        chain::TExecutor& e = engine_->Engine();
        e.ClearStopRequest();
        e.ForgetUserStop();
        editor_->ReleaseRerunHold();
        RerunTimer.SetEnabled(true);
    };
    RerunTimer.OnTimer = [this] {
        RerunTimer.SetEnabled(false);
        chain::TExecutor& e = engine_->Engine();
        const std::string filter = e.Status().Filter;
        if (!editor_->RerunHeld() && !filter.empty()) e.ExeFilter(filter);
    };
    main_->OnUpdateCheck = [this] { TimerUpdateTimer(); };
    ConnectWindows();
}

void TProgram::ConnectWindows()
{
    // The main window's commands that open other windows.
    // Each opens whole on the main window's screen, in front of it.
    main_->ShowToolPalette = [this] { ShowInFront(palette_.get(), main_.get()); };
    main_->ShowExplorer = [this] { ShowInFront(explore_.get(), main_.get()); };
    main_->ShowFilterEditor = [this] { ShowInFront(editor_.get(), main_.get()); };
    main_->CloseFilterEditor = [this] { editor_->close(); };
    main_->SetValidPictureForm(validPicture_.get());
    main_->Arguments = [this] { return Arguments; };
    settings_->AttachSubmission(&engine_->Engine(), [this] { palette_->UpDateToolPal(true); });
    main_->HideDialogHost = [this] { settings_->hide(); };
    // The preset browser drives the engine and the editor.
    palette_->SetEngine(&engine_->Engine());
    // A shown editor previews the new chain at once, a hidden one when it
    // shows: the editor's own path in both cases.
    palette_->ShowFilterEditor = [this] {
        if (editor_->isVisible())
            editor_->ShowAndPreview();
        else
            main_->ShowFilterEditor();
    };
    palette_->EnableFilterEditButton = [this](bool enabled) { main_->SetFilterEditEnabled(enabled); };
    palette_->ShowReview = [this] {
        settings_->ClearReviewGo();
        settings_->SelectPage(TSettingsForm::TPage::TabReview, "You can visit the Corvanta Blog");
        settings_->exec();
        return settings_->ReviewGo();
    };
    palette_->OpenBlog = [this] {
        const TServiceSettings services = LoadServiceSettings();
        if (!services.WebOff().empty()) return;
        const std::string page = services.WebBase + "blog/";
        TToolPalette* palette = palette_.get();
        ExecuteFile(page, {"The Corvanta Blog", "",
                           [palette](const std::string& text) {
                               if (palette->ShowError) palette->ShowError(text);
                           },
                           palette});
    };
    // The explorer's Find goes into the browser's search.
    explore_->FindInPalette = [this](const std::string& words) {
        palette_->SetSearchText(words);
        ShowInFront(palette_.get(), main_.get());
        palette_->ComboEdit1Change(false);
    };
}

void TProgram::OpenDownloadPage(const std::string& caption)
{
    if (!settings_ || settings_->isVisible()) return;
    settings_->SelectPage(TSettingsForm::TPage::TabLoad, QString::fromStdString(caption));
    settings_->exec();
}

void TProgram::TimerUpdateTimer()
{
    main_->StopUpdateTimer();
    engine_->Engine().ForgetUserStop();
    cp.Add("112");
    // The probe's answer decides whether the check runs; it may still be on
    // its way (it never blocks the start).
    settings_->AfterProbe([this] {
        updateJob_ = StartUpdateCheck(LoadServiceSettings(), settings_->Connected(), DateTPal, Version,
                                      [this](const TUpdateCheck& check) { UpdateAnswered(check); });
    });
}

void TProgram::UpdateAnswered(const TUpdateCheck& check)
{
    updateJob_.reset();
    // A cancel meanwhile (the filter editor's stop) means the answer is no
    // longer wanted.
    if (engine_->Engine().Status().UserStopped) return;
    if (check.Offer == TUpdateOffer::Error) {
        ShowMessage(true, check.Message, {});
        return;
    }
    if (check.Offer != TUpdateOffer::Offer) return;
    settings_->ClearUpdateOk();
    engine_->Engine().SetCodeTPack(kUpdateCode);
    TDownloadInputs inputs;
    inputs.CodeTPack = kUpdateCode;
    settings_->PrepareNextDownload(inputs, kUpdateCaption);
    settings_->SelectPage(TSettingsForm::TPage::TabLoad, kUpdateCaption);
    settings_->exec();
    if (!settings_->UpdateOk()) return;
    const std::string v = check.NewVersion;
    std::string error;
    if (!UpdateSettings(SettingsFilePath(), [&](platform::TMemIniFile& ini) { ini.WriteString("ToolPalette", "Version", v); },
                        &error)) {
        ShowMessage(true, error, {});
        return;
    }
    ShowMessage(false, kRestartMessage, [this] { main_->close(); });
}

void TProgram::InstallServices()
{
    host_->SetMainForm(main_.get());
    // A step that misses its texture pack or texture asks for the download
    // page; it opens once the stopped run has ended.
    host_->SetDownloadAction([this](const std::string& caption) {
        if (!settings_ || !editor_) return;
        // Where the run stops and why, said in the status panel once the page
        // has closed, until the next run (an installed download starts one).
        const chain::TEngineStatus e = engine_->Engine().Status();
        const std::string filter = "Filter <" + e.Preset + "> stopped. ";
        const std::string tool =
            StoppedAtText(e.Step, e.StepCount,
                          MissingDownloadReason(chain::CodeTPack, e.TextureAIMissing, e.BokehTexMissing, e.Preset));
        // The run may still yield (and serve events) before its end: the page
        // opens after the run's tail, on a pass of its own.
        engine_->Engine().AfterRun([this, caption, filter, tool] {
            QTimer::singleShot(0, settings_.get(), [this, caption, filter, tool] {
                OpenDownloadPage(caption);
                if (!engine_->Engine().Busy()) main_->ShowStopNote(filter, tool);
            });
        });
    });
    // The runs disable the preset browser's tiles and enable them again.
    host_->SetTileAreaAction([this](bool enabled) {
        if (palette_) palette_->EnablePresetList(enabled);
    });
    platform::Pause = &TApplicationHost::PauseServingEvents;
    // The user's limit on the memory of a run's picture layers, read when a
    // step adds a layer.
    chain::LayerMemorySetting = [] { return LayerMemoryLimit(ReadSettings(SettingsFilePath())); };
    hook_ = std::make_unique<TProgressHook>(*main_, engine_->Engine());
    hook_->Install();
    pixel::InitRandom = chain::InitRandom;
    pixel::Rnd::Randomize();
    chain::InitRandom();
}

int TProgram::Exec()
{
    main_->show();
    const int result = QApplication::exec();
    FreeSplash();
    return result;
}

void TProgram::FreeSplash()
{
    splash_.reset();
    app::Splash = nullptr;
}

std::string HandleFatalError(const std::string& what, TProgram* program)
{
    if (program) program->FreeSplash();
    const std::string message = FatalErrorMessage(what);
    if (LoadServiceSettings().MailOff().empty()) {
        try {
            SendBugReport(message);
        } catch (...) {
            // A failing report changes nothing: the message is shown all the same.
        }
    }
    ShowFatalMessage(message);
    return message;
}

int ProgramMain(int argc, char** argv, const std::function<void(TProgram&)>& started)
{
    cp.Clear();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Solvendra");
    platform::rtl::Randomize();
    ApplyStyle(application);
    int result = 0;
    std::unique_ptr<TProgram> program;
    std::string fatal;
    bool failed = false;
    try {
        program = std::make_unique<TProgram>();
        for (int i = 1; i < argc; ++i) program->Arguments.emplace_back(argv[i]);
        program->Start();
        if (started) started(*program);
        result = program->Exec();
    } catch (const std::exception& e) {
        failed = true;
        fatal = e.what();
    } catch (...) {
        failed = true;
        fatal = "unknown error";
    }
    if (failed) {
        HandleFatalError(fatal, program.get());
        result = 1;
    }
    program.reset();
    cp.Clear();
    return result;
}

}  // namespace app
