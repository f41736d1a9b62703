/*
 * Plays one long user session against the filter editor and the main window, in a single call that
 * blocks until the session is over. Steps build on one another: the picture and chain set up first
 * are what later steps pan, apply, hold, validate and save. Runs are asynchronous, so the steps
 * act, wait for the run flag to clear, then log what changed against a value noted beforehand.
 * Results go out as key=value lines and screenshots; nothing here judges them. Clicks that may
 * block are preceded by a timer that acts while they last.
 */
#include "tests/app/scenario/editor_scenario.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <random>

#include "app/main_window/base_main_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/filter_list_view.h"
#include "app/editor/parameter_pages.h"
#include "app/editor/preview_view.h"
#include "app/editor/controls/track_bar_view.h"
#include "app/main_window/valid_picture_form.h"
#include "pixel/services.h"
#include "tests/app/scenario/wait.h"

namespace app {

namespace {

using scenario_support::Wait;
using scenario_support::WaitUntil;

// True before a run starts as well as after it ends. A step that has just asked for a run
// therefore pairs this with a run count, a flag or a fixed wait.
bool Idle() { return !pixel::FlagRun; }

// Sends the event straight to the widget, so its handlers have finished when this returns and no
// window lying above can take it. The changed button is given as the left one throughout; buttons
// is the state after the event, hence NoButton for a release.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A landscape with fine texture, so that every filter has something to do.
QImage Photo(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at 60 % of the height (432 of 720); below that the end colour simply
    // continues.
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(250, 190, 140));
    p.fillRect(image.rect(), sky);
    // The outer stop has alpha 0, so the disc fades into the sky with no hard rim. At a height of
    // 720 its radius is 86.4.
    QRadialGradient sun(w * 0.7, h * 0.25, h * 0.12);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.7, h * 0.25), h * 0.12, h * 0.12);
    // Later layers start lower and paint over earlier ones: at a height of 720 the ridges swing by
    // 40 pixels around 324, 396 and 468. The outline runs from the bottom left corner to the
    // bottom right one, so filling it covers everything under the ridge.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, h);
        for (int x = 0; x <= w; x += 8)
            hills.lineTo(x, h * (0.45 + 0.1 * layer) + 40 * std::sin(x / (60.0 + 25 * layer) + layer));
        hills.lineTo(w, h);
        p.setBrush(QColor(30 + 30 * layer, 80 + 40 * layer, 50 + 10 * layer));
        p.drawPath(hills);
    }
    for (int i = 0; i < 14; ++i) {
        // Spreads the 14 trees evenly between margins of 40: at width 960 they stand about 67.7
        // apart, from x = 40 to x = 920. The i % 3 term staggers them over three heights 18 pixels
        // apart.
        const double x = 40 + i * (w - 80) / 13.0, y = h * 0.72 + (i % 3) * 18;
        p.setBrush(QColor(20, 60 + 8 * i, 30));
        p.drawEllipse(QPointF(x, y), 18, 40);
        p.setBrush(QColor(90, 60, 30));
        p.drawRect(QRectF(x - 3, y + 30, 6, 30));
    }
    // Painting has to be over before the rows are changed directly below.
    p.end();
    // The fixed seed gives the same grain on every start with the same standard library, so
    // screenshots of separate runs can be compared.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // One offset serves all three channels, so the grain changes brightness rather than
            // adding coloured specks. The clamp keeps a bright 250 + 12 at 255 instead of spilling
            // into the next channel's bits.
            const int d = grain(random);
            row[x] = qRgb(std::clamp(qRed(row[x]) + d, 0, 255), std::clamp(qGreen(row[x]) + d, 0, 255),
                          std::clamp(qBlue(row[x]) + d, 0, 255));
        }
    }
    return image;
}

// Exact comparison that stops at the first differing pixel. The size test comes first because the
// loop uses the bounds of a to read b.
bool Differs(const platform::TBitmap& a, const platform::TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return true;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return true;
    return false;
}

}  // namespace

void RunEditorScenario(TBaseMainForm& main, TFilterGalleryForm& editor, const QString& folder)
{
    QFile logFile(folder + "/scenario.txt");
    logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    // Flushed line by line, so the keys reached so far are on disk even if the program ends in the
    // middle of the walk.
    auto log = [&](const QString& key, const QVariant& value) {
        logFile.write((key + "=" + value.toString() + "\n").toUtf8());
        logFile.flush();
    };
    chain::TExecutor& engine = editor.Engine();
    // The result is not looked at by the steps below: after a timeout the walk goes on, and the
    // logged values show what was missing.
    auto idleAfter = [&](int ms) { return WaitUntil(Idle, ms); };

    // A picture is open.
    const QImage photo = Photo(960, 720);
    photo.save(folder + "/input.png");
    // Kept to the end as the reference for the two "differs" keys.
    const platform::TBitmap input = platform::TBitmap::FromQImage(photo);
    main.FRawBitmap = input;
    main.FlagResize = false;
    main.ImageContainer->SetBitmap(input);

    // A chain comes into the editor, which previews it once.
    editor.LoadStepLines({"Posterize=Slider19=4,,Variant=12", "Gaussian Blur=Slider6=40,CheckBox47=0,Variant=1"},
                         "Scenario Preset");
    editor.ShowAndPreview();
    // The engine is idle before the preview begins too, so the count of accepted runs is what
    // proves that it took place.
    WaitUntil([&] { return editor.AcceptedRuns() >= 1 && Idle(); }, 30000);
    Wait(300);
    editor.grab().save(folder + "/editor_preview.png");
    editor.Preview->grab().save(folder + "/preview.png");
    log("preview_runs", editor.AcceptedRuns());
    log("chosen", QString::fromStdString(editor.ChosenFilter()));

    // A slider change re-runs once, a second after the move.
    int runs = editor.AcceptedRuns();
    // Without such a view the step is skipped and slider_runs is logged as 0.
    if (auto* view = dynamic_cast<TTrackBarView*>(editor.PageControl->View("Slider19"))) {
        view->Slider()->setValue(6);
        // Longer than the one-second delay before the re-run. Checking for idle at once would
        // succeed before the run had even started.
        Wait(2500);
        idleAfter(30000);
    }
    log("slider_runs", editor.AcceptedRuns() - runs);

    // Pan, then 1:2.
    const float left0 = engine.PreviewGeometry().ValueSourceRect.Left;
    runs = editor.AcceptedRuns();
    // A drag by 30 pixels to the left and 10 up. The log records how far the left edge of the
    // source rectangle moved, measured from left0.
    Mouse(editor.Preview, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton);
    Mouse(editor.Preview, QEvent::MouseMove, QPoint(120, 140), Qt::LeftButton);
    Mouse(editor.Preview, QEvent::MouseButtonRelease, QPoint(120, 140), Qt::NoButton);
    idleAfter(30000);
    log("pan_dx", engine.PreviewGeometry().ValueSourceRect.Left - left0);
    log("pan_runs", editor.AcceptedRuns() - runs);
    editor.findChild<QToolButton*>("btn1_2")->click();
    idleAfter(30000);
    Wait(300);
    log("zoom", engine.PreviewGeometry().PreviewSize);
    editor.grab().save(folder + "/editor_zoom.png");
    editor.findChild<QToolButton*>("btn1_1")->click();
    idleAfter(30000);

    // A colour pick on the Chroma Key page runs once, 2.5 s after the pick.
    editor.ComboBox->setCurrentText("Chroma Key");
    idleAfter(30000);
    // A copy taken before the pick, for comparison with the control's colour after it.
    const auto key = engine.Controls.Color("cb69");
    runs = editor.AcceptedRuns();
    // A press on the preview started a pan earlier; ImagePick is clicked first here so that the
    // press picks a colour.
    editor.ImagePick->click();
    Mouse(editor.Preview, QEvent::MouseButtonPress, QPoint(100, 60), Qt::LeftButton);
    Mouse(editor.Preview, QEvent::MouseButtonRelease, QPoint(100, 60), Qt::NoButton);
    log("pick_changed", engine.Controls.Color("cb69") != key ? 1 : 0);
    // The count is read at 1.5 s, short of the 2.5 s delay, and again after 3 s, beyond it. A run
    // that starts too soon thus shows up in pick_early_runs.
    Wait(1500);
    const int early = editor.AcceptedRuns() - runs;
    Wait(1500);
    idleAfter(30000);
    log("pick_early_runs", early);
    log("pick_runs", editor.AcceptedRuns() - runs);
    editor.ComboBox->setCurrentText("Posterize");
    idleAfter(30000);

    // "Apply" fills the main window live. The run goes on inside the event
    // loop's passes, so the screenshot during it is taken by a timer that
    // fires in the run's pause between the steps.
    bool during = false, grabbed = false;
    // Armed before the click that starts the run. The callback writes to locals by reference,
    // which the wait for grabbed below keeps alive until it has fired.
    QTimer::singleShot(2700, &main, [&] {
        // All three must hold at the same instant, so the flag records that the screenshot fell
        // inside the run and past its first step.
        during = pixel::FlagRun && pixel::FlagOutEdit && engine.Status().Bar2 >= 1;
        main.grab().save(folder + "/apply_during.png");
        grabbed = true;
    });
    editor.btnGenerate->click();
    log("editor_hidden", editor.isVisible() ? 0 : 1);
    // Idle alone would not do: a quick run could end before the timer has taken its screenshot.
    WaitUntil([&] { return grabbed && Idle(); }, 60000);
    Wait(300);
    log("apply_running", during ? 1 : 0);
    main.grab().save(folder + "/apply_after.png");
    log("apply_drawn", engine.Status().ResultWaits ? 1 : 0);
    log("during_differs_after",
        QImage(folder + "/apply_during.png") != QImage(folder + "/apply_after.png") ? 1 : 0);

    // Press and hold on the picture shows the picture before the effect.
    const QPoint centre = main.ImageContainer->mapToGlobal(main.ImageContainer->rect().center());
    // Calls the handler directly with a global position. The picture stays held until the matching
    // mouse-up, and both keys logged here read 1 when the control behaves.
    main.ImageContainerMouseDown(centre);
    Wait(200);
    log("before_shown", main.ImageContainer->ShowingInstead() ? 1 : 0);
    main.grab().save(folder + "/before.png");
    main.ImageContainerMouseUp();
    Wait(100);
    log("before_released", main.ImageContainer->ShowingInstead() ? 0 : 1);

    // "Validate" -> "Yes and Keep", where the main window has it.
    auto* validate = main.findChild<QToolButton*>("btnValidPicture");
    if (validate && validate->isEnabled()) {
        // Armed before the click, so it can still fire if the click does not return while the form
        // is open.
        QTimer::singleShot(500, &main, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TValidPictureForm*>(w); form && form->isVisible()) form->Button2->click();
        });
        validate->click();
        Wait(300);
        log("validate", "keep");
    } else {
        log("validate", "absent");
    }
    // Falls back to the displayed picture when FRawBitmap is empty, so there is a bitmap to
    // compare either way.
    const platform::TBitmap& committed = main.FRawBitmap.IsEmpty() ? main.ImageContainer->Bitmap() : main.FRawBitmap;
    log("committed_differs", Differs(main.ImageContainer->Bitmap(), input) ? 1 : 0);
    log("working_differs", Differs(committed, input) ? 1 : 0);
    main.ImageContainer->Bitmap().AsQImage().save(folder + "/result.png");
    // "Save" writes the picture at the size it was opened with.
    log("saved", main.SavePicture((folder + "/saved.png").toStdString()) ? 1 : 0);

    // A click on a category entry gives one completed preview.
    editor.ShowAndPreview();
    idleAfter(30000);
    runs = editor.AcceptedRuns();
    int completed = 0;
    for (int s = 0; s < editor.VertScrollBox1->SectionCount(); ++s) {
        QListWidget* list = editor.VertScrollBox1->ListBox(s);
        for (int r = 0; r < list->count(); ++r) {
            // There is no break after a match: if several sections hold this entry, each of them
            // is clicked.
            if (list->item(r)->data(Qt::UserRole).toString() != "Grain") continue;
            // The entry's place is read after the section is open and scrolled into view, since
            // its rectangle depends on the layout.
            editor.VertScrollBox1->SetExpanded(s, true);
            editor.VertScrollBox1->ensureWidgetVisible(list);
            Wait(200);
            const QPoint at = list->visualItemRect(list->item(r)).center();
            Mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
            Mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
            // A run that ends with FlagEnd set adds nothing, which lets the log tell completed
            // previews from accepted ones.
            engine.AfterRun([&] { completed += pixel::FlagEnd ? 0 : 1; });
        }
    }
    idleAfter(30000);
    Wait(300);
    editor.grab().save(folder + "/editor_category.png");
    log("category_runs", editor.AcceptedRuns() - runs);
    log("category_completed", completed);
    log("category_chosen", QString::fromStdString(editor.ChosenFilter()));

    // A shader chosen with the mouse through the window system: a click on
    // the list opens it, a click on an entry of its view chooses the entry.
    editor.ComboBox->setCurrentText("Shader");
    idleAfter(30000);
    if (auto* combo = editor.PageControl->View("cbsh")->findChild<QComboBox*>("cbshCombo"); combo && combo->count() > 5) {
        // Unlike Mouse, this goes to the native window in window coordinates, so Qt decides which
        // widget receives it. That matters for the list, whose entries live in a popup window.
        auto click = [](QWidget* w, QPoint at) {
            QWindow* window = w->window()->windowHandle();
            const QPoint p = w->mapTo(w->window(), at);
            QTest::mouseMove(window, p);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
        };
        // Picks a row other than the current one, so that the choice is a real change: 5 normally,
        // 4 when 5 is already chosen. The count check above guarantees both exist.
        const int row = combo->currentIndex() == 5 ? 4 : 5;
        click(combo, combo->rect().center());
        QAbstractItemView* list = combo->view();
        WaitUntil([&] { return list->isVisible(); }, 2000);
        // Past this interval the next click cannot be joined with the opening one into a
        // double-click.
        Wait(QApplication::doubleClickInterval() + 100);
        list->scrollTo(list->model()->index(row, 0));
        click(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
        Wait(300);
        idleAfter(30000);
        // The engine's value and the list's display must both have followed the click.
        log("shader_mouse", engine.Controls.ItemIndex("cbsh") == row && combo->currentIndex() == row ? 1 : 0);
        log("shader_mouse_closed", list->isVisible() ? 0 : 1);
    }

    // Closing during an apply run: the editor's close path refuses, the
    // main window waits for the run's end, then the program ends.
    bool closeDone = false;
    // Fires one second into the run started below. close() returns false when a window refuses, so
    // close_editor_refused is 1 when the editor stayed open.
    QTimer::singleShot(1000, &main, [&] {
        log("close_during_run", pixel::FlagRun && pixel::FlagOutEdit ? 1 : 0);
        log("close_editor_refused", editor.close() ? 0 : 1);
        main.close();
        log("closing", 1);
        closeDone = true;
    });
    editor.btnGenerate->click();
    // closeDone makes sure the callback, which refers to this function's locals, has run before
    // they go away.
    WaitUntil([&] { return closeDone && Idle(); }, 60000);
}

}  // namespace app
