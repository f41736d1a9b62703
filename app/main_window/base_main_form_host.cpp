// The main window's command line, host mode and hand-back: the idle handler
// that reads the argument, "Validate" and "Cancel" of host mode, and the
// bonus-pack installation. The work without windows is in host_mode.* and
// bonus_pack.*.
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "app/main_window/base_main_form.h"
#include "app/services/bonus_pack.h"
#include "app/services/execute_file.h"
#include "app/main_window/host_mode.h"
#include "app/dialogs/message_dlg.h"
#include "app/data/paths.h"
#include "app/common/program_codes.h"
#include "app/dialogs/settings_form.h"
#include "app/main_window/valid_picture_form.h"
#include "chain/executor.h"
#include "pixel/services.h"
#include "platform/files/image_codec.h"

namespace app {


// Takes the command-line argument to its end: a bonus pack is installed, a picture is loaded for
// editing and later handed back. The idle timer set up here calls Idle, which loads the picture
// and sets FlagFromHost, FlagFromHostMac, FileNameOpen, SavWidth and SavHeight. The Validate and
// Cancel handlers read that state afterwards, so the load has to come first. A successful
// hand-back, a confirmed cancel and a finished pack installation all leave through EndProgram.
void TBaseMainForm::CreateHostControls()
{
    connect(btnValidPicture, &QToolButton::clicked, this, [this] { btnValidPictureClick(); });
    connect(btnCancelPicture, &QToolButton::clicked, this, [this] { btnCancelPictureClick(); });
    InstallBonusPack = [this](const std::string& path) { InstallBonusPackCommand(path); };
    IdleTimer.OnTimer = [this] { Idle(); };
}

bool TBaseMainForm::AskYesNo(const std::string& text) { return app::AskYesNo(this, text); }

void TBaseMainForm::ShowInformation(const std::string& text) { ShowInformationMessage(this, text); }

void TBaseMainForm::Idle()
{
    // An apply run in progress: look again a little later.
    if (pixel::FlagOutEdit) {
        // The timer starts with an interval of 0; 50 ms keeps the waiting from becoming a busy
        // loop during the run.
        IdleTimer.SetInterval(50);
        IdleTimer.SetEnabled(true);
        return;
    }
    const std::vector<std::string> args = Arguments ? Arguments() : std::vector<std::string>{};
    // Both branches below store the argument in FileNameOpen, so a later pass with the same
    // argument returns here and leaves the flags as they are.
    if (args.empty() || args[0] == FileNameOpen) return;
    const std::string argument = args[0];
    FlagFromHost = false;

    auto closeDialogHost = [this] {
        if (Settings && Settings->isVisible()) Settings->done(0);
    };

    if (ArgumentKind(argument) == TArgumentKind::BonusPack) {
        FileNameOpen = argument;
        // The welcome page waits until the question has been answered.
        const bool welcomeArmed = Timer1.Enabled();
        Timer1.SetEnabled(false);
        if (Settings) Settings->hide();
        repaint();
        InstallBonusPackCommand(argument);
        closeDialogHost();
        // A successful installation closes the window, and the welcome page must not be armed for
        // a closed window. After "No" or a failed installation the window is still visible and the
        // page follows.
        if (welcomeArmed && isVisible()) Timer1.SetEnabled(true);
        return;
    }

    // "art.vrqx2" sets both flags; "art.png" sets only FlagFromHostMac. WriteHandBack later takes
    // FlagFromHost as its secondMode, so this choice also decides whether a mask is written.
    if (IsSecondHostMode(argument)) FlagFromHost = true;
    FlagFromHostMac = true;
    closeDialogHost();
    FileNameOpen = argument;
    if (Engine) Engine->NewPictureLoaded();
    MessageLoadImage();

    platform::TBitmap picture;
    std::string error;
    if (!ReadExchangePicture(argument, picture, &error)) {
        // The argument counts as handled; the picture stays empty.
        FRawBitmap = platform::TBitmap();
        // While these stay zero WriteHandBack refuses to write, so Validate cannot replace the
        // file that failed to decode.
        SavWidth = SavHeight = 0;
        ImageContainer->SetBitmap(FRawBitmap);
        SetImageSource();
        loading_ = false;
        ActionListUpdate();
        if (ShowError) ShowError("The picture \"" + argument + "\" cannot be opened.\n\r" + error);
        return;
    }
    // The size is taken before the move, after which picture can no longer be relied on.
    SavWidth = picture.Width();
    SavHeight = picture.Height();
    FRawBitmap = std::move(picture);

    if (FlagFromHost) {
        const std::string mask = MaskFileName(argument);
        if (QFileInfo::exists(QString::fromStdString(mask))) {
            platform::TBitmap grey;
            // The grey picture is used only if it was decoded. When either step fails the error is
            // shown and loading goes on, with the picture keeping its own alpha.
            if (!ReadExchangePicture(mask, grey, &error) || !ApplyHostMask(FRawBitmap, grey, &error))
                if (ShowError) ShowError("The mask \"" + mask + "\" is not applied.\n\r" + error);
            closeDialogHost();
        } else {
            if (ShowError)
                ShowError("The Corvanta plugin is not correctly installed.\n\rRead these instructions to instal the plugin.");
            const std::string page = FindNoCase(ToolsPath() + "/Help/install.html");
            ExecuteFile("\"" + page + "\"", OpenWatch("The plug-in's instructions"));
        }
    }
    Centre();
    ImageContainer->SetBitmap(FRawBitmap);
    SetImageSource();
    // Cleared on success as on failure, because btnValidPictureClick does nothing while loading_
    // is set.
    loading_ = false;
    ActionListUpdate();
}

void TBaseMainForm::btnValidPictureClick()
{
    if (pixel::FlagOutEdit || loading_ || !ValidPictureForm) return;
    ValidPictureForm->setWindowTitle("Confirm");
    ValidPictureForm->Label1->setText("Do you want to validate your art work?");
    ValidPictureForm->Button1->setEnabled(FlagFromHost || FlagFromHostMac);
    const int answer = ValidPictureForm->exec();
    if (answer == TValidPictureForm::mrYes && (FlagFromHost || FlagFromHostMac)) {
        std::string error;
        // What is handed back is the displayed picture, with the effect in it, scaled to the
        // delivered size.
        if (!WriteHandBack(ImageContainer->Bitmap(), SavWidth, SavHeight, FileNameOpen, FlagFromHost, &error)) {
            // Nothing is lost: the program stays open and the user may try again.
            if (ShowError) ShowError("Your art work could not be handed back.\n\r" + error);
            return;
        }
        EndProgram();
    } else if (answer == TValidPictureForm::mrContinue) {
        // Continuing makes the displayed picture the new starting point. With FlagResize it goes
        // into the reduced FRawBitmap2, the one WorkingPicture returns, and FRawBitmap is not
        // touched.
        platform::TBitmap& target = FlagResize ? FRawBitmap2 : FRawBitmap;
        target = ImageContainer->Bitmap();
        if (Engine) {
            Engine->NewPictureLoaded();
            Engine->AppliedResultDone();
            Engine->SetWorkingPicture(target);
        }
        ActionListUpdate();
        if (CloseFilterEditor) CloseFilterEditor();
    }
}

void TBaseMainForm::btnCancelPictureClick()
{
    // Outside host mode there is nothing to cancel, and a run in progress has to end first.
    if (!(FlagFromHost || FlagFromHostMac) || pixel::FlagOutEdit) return;
    if (AskYesNo("Do you want to cancel your art work?")) EndProgram();
}

void TBaseMainForm::EndProgram()
{
    // A close request made during a run is put off, which leaves the window visible; the test
    // below then returns without ending the application.
    close();
    // The program ends with the main window, whatever else is open, with
    // exit status 0.
    if (isVisible()) return;
    if (EndApplication)
        EndApplication();
    else
        QCoreApplication::exit(0);
}

void TBaseMainForm::InstallBonusPackCommand(const std::string& path)
{
    if (!AskYesNo("Would you like to install this new Bonus Filters Pack?")) return;
    // Where the question was, before the install's work.
    repaint();
    std::string error;
    if (!InstallBonusPackFile(path, GetPathMyBonusPacks(), &error)) {
        ShowErrorMessage(this, error);
        return;
    }
    ShowInformation("To complete the installation, \n\rCorvanta Solvendra must be restarted.");
    // Reached only after a successful installation and its message; "No" or an error leaves the
    // program running.
    EndProgram();
}

}  // namespace app
