// downloads_scenario <phase> <screenshot folder>: drives the real program
// (its windows, its modal loops and message boxes) under Xvfb against the
// local HTTPS server, with the service settings pointing at the server's
// throttled route in a fresh XDG_CONFIG_HOME. Exit status 0 when all holds.
//
// Phase "pack": the welcome page closes; the update check offers a library
// whose archive is hostile: one clear error, the old data stays, Cancel says
// nothing; a preview of "Brush Stroke Texture 2" needs the texture pack
// "TP25": the run stops and the download page opens with the pack's caption
// and picture (screenshot with the progress of the throttled transfer), the
// pack installs and the preview runs again, now repainted (the first time,
// with the editor shown, the page is cancelled: the editor must be back in
// front of the main window with the focus, by the X server's stacking order);
// a gradient copied
// on the "Wood" page is pasted on the "Colors Change" page; the random-
// gradient page draws a gradient (screenshot) that OK hands back.
//
// Phase "update" (same HOME, a later start): the update check offers the
// library, installs it with progress and asks for the restart, whose OK ends
// the program; the settings file then records the new version.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <fstream>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "app/data/app_pictures.h"
#include "app/main_window/base_main_form.h"
#include "app/dialogs/download_page.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/gradients/gradient_popup.h"
#include "app/data/gradient_clipboard.h"
#include "app/data/paths.h"
#include "app/program/program.h"
#include "app/common/program_codes.h"
#include "app/dialogs/random_gradient_page.h"
#include "app/services/service_settings.h"
#include "app/data/settings_file.h"
#include "app/dialogs/settings_form.h"
#include "app/services/web_service.h"
#include "chain/executor.h"
#include "chain/painter_lists.h"
#include "pixel/services.h"
#include "pixel/textures.h"
#include "platform/files/image_codec.h"
#include "platform/files/zip_archive.h"
#include "web_test_server.h"
#include "x_windows.h"

namespace fs = std::filesystem;
using namespace app;

namespace {

int failures = 0;
QString out;
// What the scenario prints about the program's state when a step times out.
std::function<std::string()> StateOnTimeout;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "downloads_scenario: %s\n", what.c_str());
    ++failures;
}

void Check(bool ok, const std::string& what)
{
    if (!ok) Fail(what);
}

void Note(const std::string& what) { std::printf("downloads_scenario: %s\n", what.c_str()); }

// A saved window picture that shows something: many colours, a spread of
// brightness.
void Screenshot(QWidget* w, const QString& name)
{
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(out + "/" + name);
    QSet<QRgb> distinct;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            distinct.insert(c);
            const double l = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            sum += l;
            sum2 += l * l;
            ++n;
        }
    const double mean = n ? sum / n : 0;
    const double spread = n ? std::sqrt(std::max(0.0, sum2 / n - mean * mean)) : 0;
    Note(name.toStdString() + ": " + std::to_string(image.width()) + " x " + std::to_string(image.height()) + ", " +
         std::to_string(distinct.size()) + " colours");
    Check(distinct.size() >= 64 && spread >= 4.0, name.toStdString() + " is nearly uniform");
}

std::string Dvt(const platform::TBitmap& picture)
{
    std::vector<uint8_t> bytes;
    platform::EncodeImage(picture, "png", bytes);
    const std::vector<uint8_t> d = pixel::DvtEncipher(bytes);
    return std::string(d.begin(), d.end());
}

platform::TBitmap Patch(int k)
{
    platform::TBitmap b(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint32_t base = 0xFF000000u | static_cast<uint32_t>((k * 37) & 0xFF) << 16 |
                                  static_cast<uint32_t>((k * 91) & 0xFF) << 8 | static_cast<uint32_t>((k * 53) & 0xFF);
            const int edge = std::min(std::min(x, 8 - x), std::min(y, 6 - y));
            b.SetPixel(x, y, k == 0 ? (0xFF000000u | (edge == 0 ? 0x40u : 0xFFu) * 0x010101u) : base);
        }
    return b;
}

std::string Noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

std::string Zip(const std::vector<platform::TZipEntry>& entries)
{
    const fs::path tmp = fs::temp_directory_path() / ("scenario-" + std::to_string(::getpid()) + ".zip");
    std::string error;
    if (!platform::WriteZipArchive(tmp.string(), entries, &error)) Fail("zip: " + error);
    std::ifstream in(tmp, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(tmp);
    return bytes;
}

// The texture pack "TP25": the frame, the 16 maps of its first style and the
// marker, padded so the throttled transfer lasts about three seconds.
std::string TexturePack25()
{
    const std::string code = chain::SplitPainterEntry(chain::PainterList2[0]).Code;
    std::vector<platform::TZipEntry> entries = {{"Frame2.dvt", Dvt(Patch(0))}};
    for (int k = 1; k <= 16; ++k) entries.push_back({code + "-" + std::to_string(k) + ".dvt", Dvt(Patch(k))});
    entries.push_back({"Pad.bin", Noise(600000, 5)});
    entries.push_back({"TP25.cfg", "TP25"});
    return Zip(entries);
}

platform::TBitmap Photo()
{
    platform::TBitmap b(480, 320);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t red = static_cast<uint32_t>((x * 255) / b.Width());
            const uint32_t g = static_cast<uint32_t>((y * 255) / b.Height());
            const uint32_t bl = static_cast<uint32_t>(((x / 40 + y / 40) % 2) * 160 + 40);
            b.SetPixel(x, y, 0xFF000000u | red << 16 | g << 8 | bl);
        }
    return b;
}

QMessageBox* ActiveMessageBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

void Press(QMessageBox* box)
{
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    else box->accept();
}

// The scenario as a sequence of conditions and actions, polled every 40 ms
// while the program's own loops (and modal loops) run.
class TDriver : public QObject {
public:
    struct TStep {
        std::string Name;
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    TDriver(std::vector<TStep> steps, int timeoutSeconds) : steps_(std::move(steps)), timeout_(timeoutSeconds * 1000)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(40);
    }
    bool Done() const { return next_ >= steps_.size(); }

private:
    void Poll()
    {
        if (busy_) return;
        if (Done()) {
            timer_.stop();
            return;
        }
        if (clock_.elapsed() > timeout_) {
            Fail("timed out waiting for: " + steps_[next_].Name + (StateOnTimeout ? " (" + StateOnTimeout() + ")" : ""));
            timer_.stop();
            if (QMessageBox* box = ActiveMessageBox()) Press(box);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isModal() && w->isVisible()) w->close();
            if (BaseMainForm) BaseMainForm->close();
            return;
        }
        TStep& step = steps_[next_];
        if (!step.Ready()) return;
        Note("step: " + step.Name);
        ++next_;
        // An action may enter a modal loop: the poll goes on inside it.
        busy_ = true;
        QTimer::singleShot(0, this, [this, act = step.Act] {
            busy_ = false;
            if (act) act();
        });
    }
    std::vector<TStep> steps_;
    size_t next_ = 0;
    int timeout_;
    bool busy_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

using x_windows::HasInputFocus;
using x_windows::StackedAbove;

bool OnPage(TSettingsForm& form, TSettingsForm::TPage page)
{
    return form.isVisible() && form.CurrentPage() == page && !ActiveMessageBox();
}

bool BoxSays(const std::string& text)
{
    QMessageBox* box = ActiveMessageBox();
    return box && box->text().toStdString() == text;
}

int RunPack(TProgram& program)
{
    TSettingsForm& form = *program.SettingsForm();
    chain::TExecutor& engine = program.FilterGalleryForm()->Engine();
    const std::string versionBefore = ReadSettings(SettingsFilePath()).ReadString("ToolPalette", "Version", "");
    const std::string dataFile = ToolsPath() + "/Help/index1.html";
    int errorBoxes = 0;
    QImage stoppedPreview;
    QElapsedTimer pageClosed;
    TGradientClipboard clipboard(ParamsPath());
    std::string filter;
    std::vector<std::string> reruns;
    TGradientPopupHooks hooks;
    hooks.ChosenFilter = [&] { return filter; };
    hooks.ExeFilter = [&](const std::string& name) { reruns.push_back(name); };
    hooks.Randomize = [&](const std::string& text) { return form.RandomizeGradient(text); };
    hooks.ShowError = [&](const std::string& m) { Fail("gradient clipboard: " + m); };
    TGradientPopup popup(engine.Controls, clipboard, hooks);
    const std::string line =
        "Brush Stroke Texture 2=TrackBar34=100,\"cbbs2=" + std::string(chain::PainterList2[0]) + "\",,Variant=3";
    auto previewImage = [&] {
        const platform::TBitmap& p = engine.PreviewPicture();
        if (p.Width() <= 0) return QImage();
        return QImage(p.Bits(), p.Width(), p.Height(), p.Pitch(), QImage::Format_ARGB32).copy();
    };
    StateOnTimeout = [&] {
        std::string s = "dialog " + std::string(form.isVisible() ? "shown" : "hidden") + ", running " +
                        std::to_string(engine.Busy()) + ", FlagRun " + std::to_string(pixel::FlagRun) +
                        ", FlagEnd " + std::to_string(pixel::FlagEnd) + ", CodeTPack " + chain::CodeTPack;
        for (const auto& e : engine.RunErrors()) s += ", error: " + e;
        for (const auto& u : engine.UnknownSteps()) s += ", unknown: " + u;
        if (QMessageBox* box = ActiveMessageBox()) s += ", message: " + box->text().toStdString();
        return s;
    };

    std::vector<TDriver::TStep> steps = {
        {"the welcome page", [&] { return OnPage(form, TSettingsForm::TPage::TabWelcome); },
         [&] { form.Button24->click(); }},
        {"the update offer", [&] { return OnPage(form, TSettingsForm::TPage::TabLoad); },
         [&] {
             Check(form.windowTitle().toStdString() == kUpdateCaption, "update caption");
             Check(form.Load->Button2->text().toStdString() == kUpdateCaption, "update button caption");
             form.Load->Button2->click();
         }},
        {"the error of the hostile update archive", [&] { return BoxSays(kDownloadErrorMessage); },
         [&] {
             ++errorBoxes;
             Screenshot(ActiveMessageBox(), "update_error.png");
             Press(ActiveMessageBox());
         }},
        {"the page ready for another try",
         [&] { return OnPage(form, TSettingsForm::TPage::TabLoad) && form.Load->Button2->isEnabled(); },
         [&] {
             Check(form.Load->RectangleProgress->isHidden(), "progress strip hidden after the failure");
             Check(fs::exists(dataFile), "the old data stays after a failed update");
             form.Load->Button1->click();  // Cancel: nothing is said
         }},
        {"the dialog host closed by Cancel", [&] { return !form.isVisible(); },
         [&] {
             Check(ReadSettings(SettingsFilePath()).ReadString("ToolPalette", "Version", "") == versionBefore,
                   "the version is unchanged after a failed and cancelled update");
             // A preview of a step that needs the pack "TP25", in the editor
             // shown in front as a click on a preset shows it.
             program.MainForm()->ShowFilterEditor();
             engine.SetWorkingPicture(Photo());
             engine.Internals().PauseBeforeStep = engine.Internals().PauseAfterStep = 0;
             engine.Chain.SourceList = {line, "QX=null"};
             engine.Chain.InitEditTree();
             Check(engine.Run(chain::TRunMode::Preview, "Brush Stroke Texture 2").Accepted, "the preview run is accepted");
         }},
        {"the download page of the pack, to cancel",
         [&] { return OnPage(form, TSettingsForm::TPage::TabLoad) && !engine.Busy(); },
         [&] {
             // A window manager raises a dialog with its group, the main
             // window, its parent, above the editor; plain Xvfb has none, so
             // the main window is raised here as one would (unseen by Qt).
             x_windows::RaiseOnServer(program.MainForm());
             Check(StackedAbove(program.MainForm(), program.FilterGalleryForm()),
                   "the main window stacked above the editor while the page is open");
             form.Load->Button1->click();  // Cancel
         }},
        {"the page cancelled", [&] { return !form.isVisible() && !engine.Busy(); },
         [&] { pageClosed.start(); }},
        // Given time to arrive (its focus event, on a loaded machine), but
        // judged after five seconds at the latest.
        {"the editor back in front",
         [&] {
             return pageClosed.isValid() &&
                    ((pageClosed.elapsed() > 400 && QApplication::activeWindow() == program.FilterGalleryForm()) ||
                     pageClosed.elapsed() > 5000);
         },
         [&] {
             QWidget* editor = program.FilterGalleryForm();
             Check(editor->isVisible(), "the editor is still shown");
             Check(StackedAbove(editor, program.MainForm()),
                   "the editor is stacked above the main window after the page was cancelled");
             Check(HasInputFocus(editor), "the editor has the input focus after the page was cancelled");
             Check(QApplication::activeWindow() == editor, "the editor is the active window");
             Screenshot(editor, "editor_after_cancel.png");
             Check(engine.Run(chain::TRunMode::Preview, "Brush Stroke Texture 2").Accepted, "the preview runs again");
         }},
        {"the download page of the pack", [&] { return OnPage(form, TSettingsForm::TPage::TabLoad) && !engine.Busy(); },
         [&] {
             stoppedPreview = previewImage();
             Check(chain::CodeTPack == "TP25", "CodeTPack names TP25");
             Check(form.windowTitle().toStdString() == chain::texts::DownloadCaption, "download page caption");
             Check(form.Load->Button2->text().toStdString() == "Download and Install Free Texture Pack 25",
                   "install button caption");
             Check(form.Load->Image10->pixmap().toImage().convertToFormat(QImage::Format_RGB32) ==
                       PackPicture(3).scaled(kPackPictureWidth, kPackPictureHeight).convertToFormat(QImage::Format_RGB32),
                   "the picture of pack 25");
             form.Load->Button2->click();
         }},
        {"the progress of the transfer",
         [&] {
             const int v = form.Load->ProgressBar1->value();
             return form.isVisible() && v >= 20 && v <= 90;
         },
         [&] {
             Check(form.Load->RectangleProgress->isVisible(), "progress strip shown");
             Check(!form.Load->Button2->isEnabled(), "install button disabled while downloading");
             Screenshot(&form, "download_progress.png");
         }},
        {"the success message", [&] { return BoxSays(kInstalledMessage); }, [&] { Press(ActiveMessageBox()); }},
        {"the preview run again",
         [&] {
             if (ActiveMessageBox() && !BoxSays(kInstalledMessage)) {
                 Fail("unexpected message: " + ActiveMessageBox()->text().toStdString());
                 Press(ActiveMessageBox());
             }
             return !form.isVisible() && !program.RerunTimer.Enabled() && !engine.Busy() &&
                    fs::exists(ParamsPath() + "/Textures/TP25.cfg");
         },
         [&] {
             Check(engine.RunErrors().empty(), "the rerun had no error");
             Check(!engine.Status().UserStopped && !pixel::FlagEnd, "the stop of the first run was cleared");
             const QImage now = previewImage();
             Check(!now.isNull() && now != stoppedPreview, "the preview was repainted with the pack");
             if (!now.isNull()) now.save(out + "/preview_after_install.png");
             // Gradient copy on "Wood", paste on "Colors Change".
             filter = "Wood";
             popup.PopupCopyClick();
             filter = "Colors Change";
             Q_EMIT popup.GradientPopupMenu->aboutToShow();
             Check(popup.PopupPaste->isEnabled(), "paste enabled after the copy");
             popup.PopupPasteClick();
             Check(engine.Controls.GradientText("GradientEditor4") == engine.Controls.GradientText("GradientEditor3"),
                   "the wood gradient pasted on Colors Change");
             Check(reruns == std::vector<std::string>{"Colors Change"}, "the paste re-runs the chosen filter");
             form.Grad->Mini->setValue(6);
             form.Grad->Maxi->setValue(9);
             popup.PopupEditClick();  // the modal random-gradient page
         }},
        {"the random-gradient page", [&] { return OnPage(form, TSettingsForm::TPage::TabGrad); },
         [&] {
             form.Grad->btnGenerate->click();
             form.Grad->btnGenerate->click();
             Screenshot(&form, "random_gradient.png");
             form.Grad->btnOK->click();
         }},
        {"the random gradient taken", [&] { return !form.isVisible(); },
         [&] {
             Check(engine.Controls.GradientText("GradientEditor4") == form.Grad->GradientText(),
                   "the accepted random gradient is the editor's");
             Check(reruns.size() == 2, "the accepted gradient re-runs the chosen filter");
             Check(errorBoxes == 1, "exactly one error message");
             program.MainForm()->close();
         }},
    };
    TDriver driver(std::move(steps), 90);
    const int result = program.Exec();
    Check(driver.Done(), "the scenario ran to its end");
    return result;
}

int RunUpdate(TProgram& program)
{
    TSettingsForm& form = *program.SettingsForm();
    bool restartAsked = false;
    std::vector<TDriver::TStep> steps = {
        {"the welcome page", [&] { return OnPage(form, TSettingsForm::TPage::TabWelcome); },
         [&] { form.Button24->click(); }},
        {"the update offer", [&] { return OnPage(form, TSettingsForm::TPage::TabLoad); },
         [&] {
             Check(form.Load->Button2->text().toStdString() == kUpdateCaption, "update button caption");
             form.Load->Button2->click();
         }},
        {"the progress of the update",
         [&] {
             const int v = form.Load->ProgressBar1->value();
             return form.isVisible() && v >= 10 && v <= 90;
         },
         [&] { Screenshot(&form, "update_progress.png"); }},
        {"the success message", [&] { return BoxSays(kInstalledMessage); }, [&] { Press(ActiveMessageBox()); }},
        {"the restart message", [&] { return BoxSays(kRestartMessage); },
         [&] {
             restartAsked = true;
             Check(ReadSettings(SettingsFilePath()).ReadString("ToolPalette", "Version", "") == "99999999",
                   "the new version is recorded before the restart");
             Press(ActiveMessageBox());
         }},
    };
    TDriver driver(std::move(steps), 120);
    const int result = program.Exec();
    Check(driver.Done() && restartAsked, "the update scenario ran to its end");
    Check(fs::exists(ToolsPath() + "/Data/updated.txt"), "the updated library is in place");
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: downloads_scenario pack|update <folder>\n");
        return 2;
    }
    const std::string phase = argv[1];
    out = argv[2];
    fs::create_directories(out.toStdString());

    testing_support::TWebFixtures web;
    if (!web.Running()) {
        std::fprintf(stderr, "downloads_scenario: the local HTTPS server did not start\n");
        return 1;
    }
    web.Put("ktr.txt", "g=0\r\nd=22-2021\r\nv=99999999\r\n");
    web.Put("TP25.data", TexturePack25());
    if (phase == "pack") {
        // Hostile: an entry that climbs out of the data folder.
        web.Put("CorvantaQX.data", Zip({{"Corvanta QX/Data/updated.txt", "new"}, {"../escape.txt", "x"}}));
    } else {
        web.Put("CorvantaQX.data", Zip({{"Corvanta QX/Data/updated.txt", "new"},
                                        {"Corvanta QX/Help/index1.html", "<p>"},
                                        {"Corvanta QX/Data/Pad.bin", Noise(400000, 9)}}));
    }
    TServiceSettings settings = web.Settings("/throttled/");
    settings.ProbeTimeoutMs = 5000;
    std::string error;
    if (!SaveServiceSettings(settings, ServiceSettingsPath(), &error)) {
        std::fprintf(stderr, "downloads_scenario: %s\n", error.c_str());
        return 1;
    }

    cp.Clear();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Solvendra");
    ApplyStyle(application);
    int result = 0;
    {
        TProgram program;
        program.Start();
        result = phase == "pack" ? RunPack(program) : RunUpdate(program);
    }
    Check(!fs::exists(fs::path(ParamsPath()).parent_path() / "escape.txt"), "nothing escaped");
    std::printf("downloads_scenario %s: %d failure(s)\n", phase.c_str(), failures);
    return failures == 0 && result == 0 ? 0 : 1;
}
