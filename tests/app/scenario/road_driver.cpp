/*
 * Takes the running program through a full user session by real window clicks and keys, and ends
 * it with an exit status. StartRoad hangs on to the welcome page's callback, closes that page,
 * then creates the driver, whose Run performs the session and whose Finish reports it. A click
 * that opens a dialog does not return until the dialog closes, so Run queues the answer first and
 * a polling timer hands it out from inside the dialog's own event loop. Failed checks are counted,
 * noted and photographed; Run returns early only where the next step would have nothing to work
 * on.
 */
#include "tests/app/scenario/road_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "app/browser/palette_logic.h"
#include "app/browser/tool_palette.h"
#include "app/dialogs/settings_form.h"
#include "app/editor/chain_tree_view.h"
#include "app/editor/parameter_pages.h"
#include "app/editor/filter_gallery_form.h"
#include "app/main_window/base_main_form.h"
#include "app/main_window/image_view.h"
#include "app/program/program.h"
#include "tests/app/scenario/file_dialog.h"
#include "chain/executor.h"

namespace app {

namespace {

// How a saved file may differ from the picture shown, per channel: PNG is
// exact up to the rounding of the blend over the background; JPEG adds its
// own loss (its mean error stays small, single pixels may stray further).
struct TTolerance {
    // The average absolute difference over all channels of all pixels, on the 0 to 255 scale.
    double Mean;
    // The largest difference allowed in any single channel.
    int Max;
};
constexpr TTolerance kPngTolerance{0.5, 2};
constexpr TTolerance kJpegTolerance{4.0, 96};

// A child of the application object, which owns it. Its queue of expected windows is filled by Run
// and emptied by the watcher; both work on the same thread, interleaved whenever Run waits or a
// dialog loops.
class TRoad : public QObject {
public:
    TRoad(TProgram& program, QString folder, QString photo)
        : QObject(qApp), program_(program), folder_(std::move(folder)), photo_(std::move(photo))
    {
        QDir().mkpath(folder_);
        // One watcher answers the modal windows the road expects (they run
        // their own event loops inside a click) and reports the others.
        connect(&modalWatch_, &QTimer::timeout, this, [this] { WatchModal(); });
        // The timer keeps firing inside nested event loops, which is what lets a dialog be
        // answered while the click that opened it is still waiting.
        modalWatch_.start(50);
    }

    // May return at several points after a failed step. The caller runs Finish in either case, so
    // the failures so far are still reported.
    void Run();
    // Writes "road.txt" and ends the program: status 1 after a failure.
    void Finish()
    {
        // Goes through Note before the file is written, so the verdict is the last line of the
        // report.
        Note(failures_ == 0 ? "road: all held" : QString("road: %1 failures").arg(failures_));
        QFile file(folder_ + "/road.txt");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) QTextStream(&file) << notes_.join("\n") << "\n";
        // Asks the event loop to end; the program leaves once control is back in that loop.
        QCoreApplication::exit(failures_ == 0 ? 0 : 1);
    }

private:
    // The accessors dereference what the program hands out, so they may be called only once the
    // forms exist.
    TBaseMainForm& Main() { return *program_.MainForm(); }
    TToolPalette& Palette() { return *program_.ToolPalette(); }
    TFilterGalleryForm& Editor() { return *program_.FilterGalleryForm(); }
    TSettingsForm& Host() { return *program_.SettingsForm(); }
    chain::TExecutor& Engine() { return Editor().Engine(); }

    // Lines are kept for the report and printed at once, so progress can be followed even if the
    // program ends before Finish.
    void Note(const QString& line)
    {
        notes_ << line;
        std::fprintf(stderr, "road: %s\n", qPrintable(line));
    }
    // Does not stop the road. Callers that cannot go on test the returned result and leave by
    // themselves.
    void Fail(const QString& why)
    {
        ++failures_;
        Note("FAIL " + why);
        Shot("failure");
    }
    // Passes the condition through, so a check can stand inside an if that decides whether to go
    // on.
    bool Expect(bool ok, const QString& why)
    {
        if (!ok) Fail(why);
        return ok;
    }
    bool WaitFor(const std::function<bool()>& done, int milliseconds, const QString& what)
    {
        // Events are processed during the wait, so the watcher's timer and the program's own runs
        // go on meanwhile.
        if (QTest::qWaitFor(done, milliseconds)) return true;
        Fail(what);
        return false;
    }
    // The whole screen as the user sees it.
    void Shot(const QString& step)
    {
        // The number keeps the files in the order taken: the first is 01_opened.png when nothing
        // failed before it, and 00 belongs to the welcome page. A failure's extra shot moves the
        // later numbers up.
        const QString name = QString("%1_%2.png").arg(++shots_, 2, 10, QChar('0')).arg(step);
        if (QScreen* screen = Main().screen()) screen->grabWindow(0).save(folder_ + "/" + name);
    }
    // A real click: press and release delivered to the widget's window at
    // the widget's place (so whatever lies there, and the modal state,
    // decide where it goes, as for a user's click).
    bool Click(QWidget* widget, const QString& what, QPoint at = QPoint(-1, -1))
    {
        // The result tells whether a click was sent, not whether the widget reacted; callers wait
        // for the effect separately. A null widget is reported here, so the outcome of a search
        // can be passed in unchecked.
        if (!widget) return Expect(false, what + ": the widget is missing");
        if (!widget->isVisible()) return Expect(false, what + ": the widget is not visible");
        QWidget* top = widget->window();
        // A negative x stands for "no point given" and selects the widget's centre.
        if (at.x() < 0) at = widget->rect().center();
        const QPoint inTop = widget->mapTo(top, at);
        // The deepest child at the point must be the widget itself or something inside it.
        // Anything else lies on top and would get the click; that is noted as a failure, but the
        // click is still sent, as a user's would be.
        QWidget* under = top->childAt(inTop);
        if (under && under != widget && !widget->isAncestorOf(under))
            Fail(what + ": " + under->objectName() + " covers " + widget->objectName());
        // Does not return before a modal window opened by the click has closed, so the answer has
        // to be queued beforehand.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, inTop);
        return true;
    }
    // Looks at visible widgets only, because pages that are not showing may hold children of the
    // same name. Gives null when none is visible.
    QWidget* Find(QWidget* inside, const QString& name)
    {
        for (QWidget* w : inside->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A top-level window opens whole on the main window's screen, in front
    // of the main window.
    void CheckPlaced(QWidget* window, const QString& what)
    {
        // The frame, title bar included, must lie inside the part of the screen left free by
        // panels. On an area 1280 wide, a frame at x = 1000 with a width of 400 reaches 1399 and
        // fails.
        const QRect area = Main().screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        Expect(area.contains(frame), QString("%1 opens off the screen: %2,%3 %4x%5 on %6x%7")
                                         .arg(what)
                                         .arg(frame.x())
                                         .arg(frame.y())
                                         .arg(frame.width())
                                         .arg(frame.height())
                                         .arg(area.width())
                                         .arg(area.height()));
        // The main window is left out, since it is what the others are compared with: they must be
        // the topmost window at their own centre.
        if (window != &Main()) {
            const QPoint centre = window->geometry().center();
            QWindow* top = QGuiApplication::topLevelAt(centre);
            Expect(top == window->windowHandle(),
                   what + " is not in front at its centre (" + (top ? top->objectName() : QString("nothing")) + ")");
        }
    }
    // Waits until no run is pending or running, after `runs` accepted runs.
    bool WaitRunsEnd(int runs, const QString& what, int milliseconds = 20000)
    {
        // All three parts are needed: the count shows that the run happened, Busy that it is over,
        // and Requested that no further one is queued. Callers read the count before acting and
        // pass it plus the number of runs they expect.
        return WaitFor(
            [&] { return Editor().AcceptedRuns() >= runs && !Engine().Busy() && !Engine().Status().Requested; },
            milliseconds,
            QString("%1 (runs %2 of %3, running %4)")
                .arg(what)
                .arg(Editor().AcceptedRuns())
                .arg(runs)
                .arg(Engine().Busy() ? "yes" : "no"));
    }

    // The modal windows the road expects, answered in order.
    struct TModal {
        // Names the window in the notes.
        QString What;
        // Recognises the window. It is called again on later ticks until it matches, so it should
        // only look and change nothing.
        std::function<bool(QWidget*)> Is;
        // Acts on the window, usually by the click that closes it or opens the next one.
        std::function<void(QWidget*)> Answer;
    };
    // To be called before the click that opens the window, and in the order in which the windows
    // appear.
    void AnswerModal(TModal modal) { modals_.push_back(std::move(modal)); }
    void WatchModal();

    // The file dialog: the path typed into its name field, then Enter.
    TModal FileDialog(const QString& what, const QString& path)
    {
        return {what, [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                [this, what, path](QWidget* w) {
                    auto* name = w->findChild<QLineEdit*>("fileNameEdit");
                    if (!name) return Fail(what + ": the dialog has no name field");
                    CheckPlaced(w, what);
                    ClearFileSelection(*w);
                    // With everything selected, the typed path replaces a name the dialog may have
                    // filled in.
                    name->selectAll();
                    QTest::keyClicks(name, path);
                    // The picture is named after the first word, so "open the photo" gives
                    // open_dialog. It is taken before Return, which closes the dialog.
                    Shot(what.section(' ', 0, 0) + "_dialog");
                    QTest::keyClick(name, Qt::Key_Return);
                }};
    }

    // Returns the section's list, opened and laid out, or null after noting a failure.
    QListWidget* ExpandSection(const QString& category);
    bool PickPreset(QListWidget* list, int row, const QString& what);
    void CompareSaved(const QString& file, const QImage& shown, TTolerance tolerance);

    TProgram& program_;
    QString folder_, photo_;
    QStringList notes_;
    // Decides the exit status; a single failure is enough for 1.
    int failures_ = 0;
    int shots_ = 0;
    QTimer modalWatch_;
    // Windows still to come, front first. An entry leaves when its window is recognised, a little
    // before the answer is given.
    std::deque<TModal> modals_;
    // The window now under suspicion, compared by address and not used otherwise.
    QWidget* unexpected_ = nullptr;
    // Runs out when the suspected window has had its time to go away.
    QDeadlineTimer unexpectedSince_;
};

// One tick of the watcher. A window matching the front of the queue is answered; any other gets
// two seconds to vanish, then is reported and closed so that the road cannot hang on it.
void TRoad::WatchModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    // Covers a message box that is active without being the modal window.
    if (!modal) modal = qobject_cast<QMessageBox*>(QApplication::activeWindow());
    if (!modal || !modal->isVisible()) return;
    // Only the front entry is tried, so windows that come in the wrong order count as unexpected.
    if (!modals_.empty() && modals_.front().Is(modal)) {
        // Taken off the queue at once, or the next ticks would answer the same window again during
        // the delay below.
        TModal m = std::move(modals_.front());
        modals_.pop_front();
        unexpected_ = nullptr;
        // Answered on a pass of its own (the answer may open further modal
        // windows, which this watcher answers meanwhile).
        QTimer::singleShot(300, modal, [this, m, modal] {
            Note("answered: " + m.What);
            m.Answer(modal);
        });
        return;
    }
    if (modal != unexpected_) {
        unexpected_ = modal;
        // The grace period also covers a window already recognised: it stays visible through its
        // 300 ms delay and the answer itself, and no longer matches the queue's front meanwhile.
        unexpectedSince_ = QDeadlineTimer(2000);
        return;
    }
    if (!unexpectedSince_.hasExpired()) return;
    QString text = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text += ": " + box->text();
    Fail("an unexpected window: " + text);
    Shot("unexpected");
    // Forgets the window, so one that refuses to close gets a new two seconds before it is
    // reported again.
    unexpected_ = nullptr;
    // Rejecting ends the dialog's event loop, which lets the click that opened it return.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

QListWidget* TRoad::ExpandSection(const QString& category)
{
    TPaletteSection* section = Palette().FindSection(QString::fromStdString(ExpanderName(category.toStdString())));
    if (!Expect(section != nullptr, "no section \"" + category + "\"")) return nullptr;
    // An open section is left alone; the click is meant for opening only. The header is scrolled
    // into view first, since a click can land only where it shows.
    if (!section->IsExpanded()) {
        Palette().VertScrollBox1->ensureWidgetVisible(section->Header, 0, 0);
        Click(section->Header, "the header of \"" + category + "\"");
        if (!WaitFor([section] { return section->IsExpanded() && section->List->isVisible(); }, 3000,
                     "a click on the header of \"" + category + "\" did not open it"))
            return nullptr;
    }
    // Gives the opened list a moment to be laid out before callers read tile positions from it.
    QTest::qWait(50);
    return section->List;
}

bool TRoad::PickPreset(QListWidget* list, int row, const QString& what)
{
    // Takes the null of a failed ExpandSection too, so its result can be passed in directly.
    if (!list || row >= list->count()) return Expect(false, what + ": no tile " + QString::number(row));
    QListWidgetItem* item = list->item(row);
    QScrollArea* box = Palette().VertScrollBox1;
    // The tile scrolled into view, as the user's wheel would.
    const QRect tile = list->visualItemRect(item);
    // The tile's centre is translated into the scrolled widget's coordinates, and a margin of one
    // tile height above and below brings the whole tile into view, not just its centre.
    box->ensureVisible(list->mapTo(box->widget(), tile.center()).x(), list->mapTo(box->widget(), tile.center()).y(),
                       0, tile.height());
    QTest::qWait(50);
    Expect(box->isEnabled(), what + ": the tile area is disabled (grey tiles)");
    const QString path = item->data(Qt::UserRole + 1).toString();
    // Read before the click, since the preview may be under way by the time the waits below begin.
    const int runs = Editor().AcceptedRuns();
    Note(what + ": " + QFileInfo(path).completeBaseName());
    // The rectangle is asked for again because scrolling may have moved the tile.
    Click(list->viewport(), what, list->visualItemRect(item).center());
    // The hint must name this very preset; a visible editor alone would not show that the click
    // reached the right tile.
    if (!WaitFor([&] { return QString::fromStdString(ClickHint) == QString::fromStdString(PresetDisplayName(path.toStdString())) &&
                              Editor().isVisible(); },
                 5000, "the click on the tile was ignored (" + what + ")"))
        return false;
    return WaitRunsEnd(runs + 1, what + ": its preview did not run");
}

// The saved file, as the window draws it: over the picture area's black.
QImage OverBlack(const QImage& file)
{
    // Blends each pixel by its alpha over black, giving opaque colours that can be compared with a
    // grab of the window.
    QImage shown(file.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    // Multiplying by alpha below needs colours that have not been multiplied by it already, which
    // this format guarantees.
    const QImage straight = file.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Adding 127 rounds to the nearest value: channel 100 at alpha 129 is 50.59, and
            // (12900 + 127) / 255 gives 51 where plain division gives 50. At alpha 255 the colour
            // comes out unchanged.
            out[x] = qRgb((qRed(in[x]) * a + 127) / 255, (qGreen(in[x]) * a + 127) / 255, (qBlue(in[x]) * a + 127) / 255);
        }
    }
    return shown;
}

// Holds a written file against the grabbed picture, channel by channel. A missing or unreadable
// file and a different size each end the comparison early, since the loops need two images of one
// size.
void TRoad::CompareSaved(const QString& file, const QImage& shown, TTolerance tolerance)
{
    const QImage saved(file);
    if (!Expect(!saved.isNull(), file + " was not written")) return;
    if (!Expect(saved.size() == shown.size(), QString("%1 is %2x%3, the window shows %4x%5")
                                                  .arg(file)
                                                  .arg(saved.width())
                                                  .arg(saved.height())
                                                  .arg(shown.width())
                                                  .arg(shown.height())))
        return;
    const QImage a = OverBlack(saved);
    const QImage b = shown.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Alpha plays no part: both images are opaque by now.
            for (int d : {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x]))}) {
                sum += d;
                worst = std::max(worst, d);
            }
        }
    }
    // For two pixels with differences 1, 0, 0 and 2, 0, 3 the sum is 6 over 6 channels: mean 1.0,
    // largest 3. That passes for JPEG and fails for PNG. The divisor cannot be 0, as a null image
    // was turned away above.
    const double mean = sum / (3.0 * a.width() * a.height());
    Note(QString("%1 against the window: mean difference %2, largest %3").arg(QFileInfo(file).fileName()).arg(mean, 0, 'f', 3).arg(worst));
    // Both limits apply: the mean catches a slight shift of the whole picture, the maximum a few
    // pixels that are far off.
    Expect(mean <= tolerance.Mean && worst <= tolerance.Max,
           QString("%1 differs from the picture shown (mean %2, largest %3)").arg(file).arg(mean).arg(worst));
}

void TRoad::Run()
{
    TBaseMainForm& main = Main();
    main.LoadWaitMs = 0;
    CheckPlaced(&main, "the main window");

    // Open the photo through the Open dialog.
    AnswerModal(FileDialog("open the photo", photo_));
    Click(main.ButtonTakePhotoFromLibrary, "Open");
    // By now the dialog has been answered and closed inside the click; the wait leaves time for
    // the picture to load.
    WaitFor([&] { return !main.FRawBitmap.IsEmpty(); }, 5000, "the Open click opened no picture");
    Shot("opened");
    // Both sides are brought to the same format, so the exact comparison concerns colours and not
    // storage.
    const QImage photo = QImage(photo_).convertToFormat(QImage::Format_RGB32);
    Expect(main.FRawBitmap.AsQImage().convertToFormat(QImage::Format_RGB32) == photo, "the picture shown is not the photo");

    // "Help Topics..." in the menu: the help page goes to the open tool (a
    // stand-in on PATH that writes down what it was given).
    Click(main.btnMenu, "Menu");
    // The steps inside need the open menu; without it they are skipped and the road goes on with
    // the browser.
    if (WaitFor([&] { return main.PopupOpen(); }, 3000, "the menu did not open")) {
        Shot("menu");
        Click(Find(main.rcPopup, "lbHome"), "Help Topics...");
        const QString calls = folder_ + "/open_calls.txt";
        // Reads the file afresh on each call. A file not there yet counts as empty, so the wait
        // goes on until something has been written.
        auto opened = [&] {
            QFile f(calls);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        };
        WaitFor([&] { return !opened().isEmpty(); }, 5000, "Help Topics... started no open tool");
        const QString page = opened();
        Note("help: the open tool was given " + page);
        // The ending is compared without regard to case, but the path must also name a file that
        // exists.
        Expect(page.endsWith("/Help/Index1.html", Qt::CaseInsensitive) && QFileInfo::exists(page),
               "the open tool was not given the help page: " + page);
        // Closed means slid away: while it slides up it still covers the tool bar.
        WaitFor([&] { return main.PopupClosed(); }, 3000, "the menu stays open after Help Topics...");
    }

    // "Select one Filter" at once: the preset browser.
    Click(main.btnToolpalette, "Select one Filter");
    if (!WaitFor([&] { return Palette().isVisible(); }, 3000, "the first click on \"Select one Filter\" was ignored")) {
        // The ignored first click already counts as a failure. This second one is there so that
        // the rest of the road can still be walked.
        Click(main.btnToolpalette, "Select one Filter, again");
        WaitFor([&] { return Palette().isVisible(); }, 3000, "the preset browser does not open");
    }
    QTest::qWait(300);
    CheckPlaced(&Palette(), "the preset browser");
    WaitFor([&] { return Palette().windowTitle() == "ToolPalette"; }, 3000,
            "the browser's caption stays \"" + Palette().windowTitle() + "\"");
    Shot("browser");

    // The first preset: the editor shows and previews it; Cancel.
    if (!PickPreset(ExpandSection("Effects - Blur"), 0, "the first preset")) return;
    // Reached only when the preset's preview has run; otherwise the road has ended above, as there
    // is no editor to check.
    CheckPlaced(&Editor(), "the filter editor");
    Shot("first_preset");
    Click(Editor().btnCancel, "the editor's Cancel");
    WaitFor([&] { return !Editor().isVisible(); }, 3000, "the editor's Cancel was ignored");

    // The second preset, from a section that needs a download: the
    // download page opens; Download says the service is not configured;
    // Cancel closes the page.
    Click(main.btnToolpalette, "Select one Filter (second preset)");
    WaitFor([&] { return Palette().isVisible(); }, 3000, "\"Select one Filter\" was ignored after Cancel");
    QTest::qWait(200);
    Shot("browser_again");
    // Filled in by the queued answer while this function waits, so it is read only after the wait
    // for the page to close.
    QString downloadMessage;
    // Two answers for two nested windows: the page comes first, and its Download click opens the
    // message while this answer is still running. The watcher then serves the second entry from
    // the inner loop.
    AnswerModal({"the download page",
            [this](QWidget* w) { return w == &Host() && Host().PageControl->currentWidget()->objectName() == "TabLoad"; },
            [this](QWidget* w) {
                CheckPlaced(w, "the download page");
                Shot("download_page");
                Click(Find(w, "Button2"), "Download");
            }});
    AnswerModal({"the download's message", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [this, &downloadMessage](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                downloadMessage = box->text();
                Shot("download_message");
                Click(box->button(QMessageBox::Ok), "OK of the download's message");
                // Delayed, because this code still runs inside the message box's loop. The page's
                // Cancel can take a click only once the box is gone.
                QTimer::singleShot(300, &Host(), [this] { Click(Find(&Host(), "Button1"), "Cancel of the download page"); });
            }});
    const int downloadRuns = Editor().AcceptedRuns();
    if (!PickPreset(ExpandSection("Effects - Brush Stroke 5"), 0, "the download preset")) return;
    // An empty queue says only that the last answer has been started; the hidden page shows that
    // its Cancel worked too.
    WaitFor([&] { return modals_.empty() && !Host().isVisible(); }, 10000, "the download page was not shown and closed");
    Note("download message: " + downloadMessage);
    Expect(downloadMessage.contains("not configured") && downloadMessage.contains("services.ini"),
           "Download without a web service says \"" + downloadMessage + "\"");
    WaitRunsEnd(downloadRuns + 1, "the download preset's run did not end");
    // The status says where the preset stopped and why, until the next run.
    WaitFor([&] { return main.PanelStatut->isVisible(); }, 3000, "no status after the cancelled download");
    Note("stopped: " + main.LabelFilter->text() + " | " + main.LabelTool->text());
    // Three fragments are checked instead of the full text, as the step numbers and the name of
    // what is absent depend on the preset.
    Expect(main.LabelTool->text().startsWith("Stopped at step ") && main.LabelTool->text().contains(" of ") &&
               main.LabelTool->text().contains("is not installed"),
           "the status after the cancelled download says \"" + main.LabelTool->text() + "\"");
    Shot("download_cancelled");
    // Apply runs into the same missing pack: the page again, cancelled; the
    // steps before it stay applied ("Validate" enabled) and the status in
    // the main window says where the preset stopped.
    if (Editor().isVisible()) {
        // This time the page is cancelled directly, with no Download click and so no message to
        // answer.
        AnswerModal({"the download page after Apply",
                [this](QWidget* w) { return w == &Host() && Host().PageControl->currentWidget()->objectName() == "TabLoad"; },
                [this](QWidget* w) { Click(Find(w, "Button1"), "Cancel of the download page after Apply"); }});
        const int applyRuns = Editor().AcceptedRuns();
        Click(Editor().btnGenerate, "Apply (download preset)");
        WaitRunsEnd(applyRuns + 1, "the download preset's apply run did not end", 30000);
        // The note in the main window is awaited as well, since it may appear after the page has
        // closed.
        WaitFor([&] { return modals_.empty() && !Host().isVisible() && main.StopNoteShown(); }, 10000,
                "no stopped status after the apply's download page");
        QTest::qWait(200);
        main.ActionListUpdate();
        Note("stopped apply: " + main.LabelTool->text());
        // A widget can be visible by its flag and still be clipped away completely; a visible
        // region that is not empty shows that part of it can be painted.
        Expect(main.LabelTool->text().startsWith("Stopped at step 2 of ") && main.PanelStatut->isVisible() &&
                   !main.PanelStatut->visibleRegion().isEmpty(),
               "the stopped apply's status is not shown: \"" + main.LabelTool->text() + "\"");
        Expect(main.btnValidPicture->isEnabled(), "\"Validate\" is disabled after the stopped apply");
        Shot("apply_stopped");
    }
    // Asked again, because the apply may have hidden the editor already.
    if (Editor().isVisible()) {
        Click(Editor().btnCancel, "the editor's Cancel (download preset)");
        WaitFor([&] { return !Editor().isVisible(); }, 3000, "the editor's Cancel was ignored");
    }

    // The editor was left partly off the screen (or its place restored from
    // a larger screen): it opens whole again.
    {
        // Leaves only a corner on the screen: on an area of 1280 by 720 the editor starts at 1079,
        // 569.
        const QRect area = main.screen()->availableGeometry();
        Editor().move(area.right() - 200, area.bottom() - 150);
    }

    // The third preset: the editor; a slider moved three times, undone three
    // times, each Undo one move back.
    Click(main.btnToolpalette, "Select one Filter (third preset)");
    WaitFor([&] { return Palette().isVisible(); }, 3000, "\"Select one Filter\" was ignored after the download");
    QTest::qWait(200);
    if (!PickPreset(ExpandSection("Effects - Color"), 0, "the third preset")) return;
    // Checked after the new preview has ended, when the old status should have been replaced.
    Expect(!main.StopNoteShown() && !main.LabelTool->text().startsWith("Stopped"),
           "the stopped preset's status outlives the next run");
    CheckPlaced(&Editor(), "the filter editor, shown again");
    Shot("third_preset");
    QSlider* slider = nullptr;
    // Takes the first usable slider with a range of at least 20, wide enough for three drags to
    // give distinct values.
    for (QSlider* s : Editor().PageControl->findChildren<QSlider*>())
        if (s->isVisible() && s->isEnabled() && s->maximum() - s->minimum() >= 20) {
            slider = s;
            break;
        }
    if (!Expect(slider != nullptr, "the third preset's page shows no slider")) return;
    // Holds the starting value and then one value for each drag, so entry i is what undoing drag i
    // + 1 must bring back.
    std::vector<int> values{slider->value()};
    // Dragged by its handle, held still past the re-run timer, released: as
    // a user moves a slider (the timer's run and the release's run both
    // come).
    const bool up = slider->value() < (slider->minimum() + slider->maximum()) / 2;
    QWindow* editorWindow = Editor().windowHandle();
    for (int i = 0; i < 3; ++i) {
        // Taken anew for each drag, so that runs of the previous one are not counted.
        const int runs = Editor().AcceptedRuns();
        QStyleOptionSlider option;
        // The style needs the slider's state to tell where the handle is. It is described by hand
        // here, since the slider's own function for it is protected, and done per drag because the
        // handle has moved.
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const QPoint from = slider->mapTo(&Editor(), handle.center());
        const QPoint to = from + QPoint(up ? slider->width() / 8 : -slider->width() / 8, 0);
        QTest::mousePress(editorWindow, Qt::LeftButton, Qt::NoModifier, from);
        // Moves in four steps, so the slider sees a drag and not a jump: for a way of 25 pixels
        // the offsets are 6, 13, 19 and 25.
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(editorWindow, from + (to - from) * step / 4);
            QTest::qWait(30);
        }
        // The button is still down here, so a run started now comes from the timer; the release
        // then asks for the second.
        QTest::qWait(1300);
        QTest::mouseRelease(editorWindow, Qt::LeftButton, Qt::NoModifier, to);
        // Without a change there would be nothing to undo, and the checks below would mean little.
        if (!Expect(slider->value() != values.back(), "the drag of the slider was ignored")) return;
        values.push_back(slider->value());
        WaitRunsEnd(runs + 2, "the slider's move and release ran no preview");
    }
    // All four entries exist here, because a drag either added its value or ended the road.
    Note(QString("slider %1: %2 %3 %4 %5").arg(slider->objectName()).arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]));
    Shot("slider_moved");
    QToolButton* undo = Editor().EditTree->Button("btnFUndo");
    // Counts down through the earlier values: with 10, 20, 30, 40 recorded, the three Undos must
    // show 30, 20 and 10. The last value is where the slider already stands.
    for (int i = 2; i >= 0; --i) {
        const int runs = Editor().AcceptedRuns();
        // The button is waited for on each round, as it may be updated only after the previous
        // run.
        WaitFor([&] { return undo->isEnabled(); }, 3000, "Undo stays disabled");
        Click(undo, "Undo");
        WaitRunsEnd(runs + 1, "Undo ran no preview");
        Expect(slider->value() == values[static_cast<size_t>(i)],
               QString("Undo %1 shows %2, expected %3").arg(3 - i).arg(slider->value()).arg(values[static_cast<size_t>(i)]));
    }
    Shot("undone");

    // Apply to the whole picture.
    Click(Editor().btnGenerate, "Apply");
    // Waits for the result itself as well as for the end of the run, so the moment before the run
    // starts does not pass for its end.
    WaitFor([&] { return Engine().Status().ResultWaits && !Engine().Busy(); }, 30000, "the apply run did not end");
    QTest::qWait(300);
    Shot("applied");

    // One picture pixel per point (a double-click; the photo is smaller
    // than the area), then save as PNG and as JPEG and compare each file with
    // what the picture control shows.
    if (Editor().isVisible()) {
        // Put away so that it does not lie over the picture that is about to be clicked and
        // grabbed.
        Editor().hide();
        QTest::qWait(100);
    }
    QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       main.ImageContainer->mapTo(&main, main.ImageContainer->rect().center()));
    QTest::qWait(200);
    const QSize picture(main.SavWidth, main.SavHeight);
    Expect(main.ImageContainer->size() == picture, "the double-click does not show one picture pixel per point");
    // One grab serves as the reference for both files, taken before either is saved.
    const QImage shown = main.ImageContainer->grab().toImage();
    shown.save(folder_ + "/shown.png");
    Shot("shown");
    const QString png = folder_ + "/saved.png", jpg = folder_ + "/saved.jpg";
    for (const QString& file : {png, jpg}) {
        AnswerModal(FileDialog("save " + QFileInfo(file).suffix(), file));
        Click(main.btnSavePicture, "Save");
        // The file can exist only after the dialog's answer has been given, so both are awaited
        // together.
        WaitFor([&] { return modals_.empty() && QFile::exists(file); }, 5000, "Save wrote no " + file);
    }
    CompareSaved(png, shown, kPngTolerance);
    CompareSaved(jpg, shown, kJpegTolerance);
}

}  // namespace

// Only sets a callback and returns; the road begins later, from the event loop. The program must
// outlive it, as it is held by reference.
void StartRoad(TProgram& program, const QString& folder, const QString& photo)
{
    TBaseMainForm* main = program.MainForm();
    main->OnWelcomeShown = [&program, main, folder, photo] {
        QTimer::singleShot(500, main, [&program, main, folder, photo] {
            TSettingsForm* welcome = program.SettingsForm();
            // Taken here because the driver, which numbers the other pictures, has not been
            // created yet.
            if (QScreen* screen = main->screen()) screen->grabWindow(0).save(folder + "/00_welcome.png");
            // The welcome page closed with Escape, as a user may; the road
            // starts once its dialog loop has returned.
            QTest::keyClick(welcome, Qt::Key_Escape);
            // Posted as a separate timer so that the welcome dialog's own loop can end first; the
            // road would otherwise run nested inside it.
            QTimer::singleShot(300, main, [&program, folder, photo] {
                // Not deleted here: the application owns it, and its watcher keeps ticking until
                // the program ends.
                auto* road = new TRoad(program, folder, photo);
                road->Run();
                road->Finish();
            });
        });
    };
}

}  // namespace app
