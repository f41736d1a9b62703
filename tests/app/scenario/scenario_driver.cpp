/*
 * Runs a fixed list of timed steps against the program's real windows and records what each step
 * sees. Start chooses or draws the photo, wraps the main window's error handler, fills steps_ and
 * hands over to Next, which runs a step after a pause and schedules the following one once it
 * returns. Steps click buttons, send made-up mouse events and have AnswerFileDialog fill in modal
 * dialogs. Their order matters, since each begins with the windows as the previous one left them.
 * Observations gather in notes_ and reach scenario.txt in the last step, just before the windows
 * close; no value is judged here.
 */
#include "tests/app/scenario/scenario_driver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

#include "app/main_window/base_main_form.h"
#include "app/browser/explore_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/browser/palette_logic.h"
#include "app/dialogs/settings_form.h"
#include "app/browser/tool_palette.h"
#include "tests/app/scenario/file_dialog.h"
#include "chain/executor.h"

namespace app {

namespace {

// A photo-like picture: sky, hills, a lake and texture.
QImage DrawnPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scene is laid out on a 400 x 300 sheet and stretched to the asked size, each axis by its
    // own factor: 600 x 400 gives 1.5 across and 1.33 down.
    p.scale(width / 400.0, height / 300.0);
    QLinearGradient sky(0, 0, 0, 160);
    sky.setColorAt(0, QColor(35, 90, 170));
    sky.setColorAt(1, QColor(240, 190, 130));
    p.fillRect(QRectF(0, 0, 400, 300), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 200));
    p.drawEllipse(QPointF(300, 90), 28, 28);
    QPainterPath hills;
    hills.moveTo(0, 180);
    hills.cubicTo(100, 110, 180, 150, 250, 170);
    hills.cubicTo(320, 190, 360, 140, 400, 160);
    hills.lineTo(400, 300);
    hills.lineTo(0, 300);
    p.setBrush(QColor(60, 110, 55));
    p.drawPath(hills);
    p.fillRect(QRectF(0, 230, 400, 70), QColor(40, 100, 150));
    for (int i = 0; i < 30; ++i) {
        p.setBrush(QColor(20 + (i * 37) % 60, 70 + (i * 53) % 60, 30));
        p.drawEllipse(QPointF(10 + i * 13, 190 + (i * 17) % 25), 6, 10);
    }
    // The painter has to let go of the image before its pixels are written directly through
    // scanLine below.
    p.end();
    // Grain, as a camera gives.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A hash of the position, so the same size gives the same grain on each run. The
            // unsigned products wrap, which is well defined; the remainder 0..16 less 8 gives
            // -8..8. Pixel (0,0) gets -8, (1,0) gets -7 and (0,1) gets 1.
            const int n = static_cast<int>((static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) % 17) - 8;
            const QRgb c = row[x];
            // One offset for all three channels changes the brightness rather than the tint; the
            // clamp keeps sums such as 255 + 8 from spilling into the next channel.
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

// sendEvent delivers at once, so the handler has run by the return. A release reports no button as
// still held, as Qt does for real input; presses and double-clicks report the left one.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// No button is held, so the widget sees hovering and not a drag.
void SendMove(QWidget* target, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QString Size(const QSize& s) { return QString("%1x%2").arg(s.width()).arg(s.height()); }

}  // namespace

// The windows are held by reference and must outlive the driver. The folder comes without a
// closing slash, as each file name is joined on with "/".
TScenarioDriver::TScenarioDriver(TBaseMainForm& main, TSettingsForm& settings, TToolPalette& palette,
                                 TExploreForm& explore, TFilterGalleryForm& editor, QString folder)
    : main_(main), settings_(settings), palette_(palette), explore_(explore), editor_(editor), folder_(std::move(folder))
{
}

void TScenarioDriver::Note(const QString& key, const QString& value) { notes_ << key + "=" + value; }

void TScenarioDriver::Shot(QWidget* widget, const QString& name) { widget->grab().save(folder_ + "/" + name); }

// Call this before the click that opens the dialog: steps read the result right after click(), so
// the dialog must be answered by this timer's ticks while the click is still in progress.
void TScenarioDriver::AnswerFileDialog(const QString& file)
{
    // As a user does: the full path typed into the dialog's name field, then
    // the dialog's own accept.
    auto* poll = new QTimer(this);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, this, [poll, file] {
        // Until a modal file dialog is up, the tick just returns and the next one looks again 50
        // ms later. "fileNameEdit" is the name field of Qt's own dialog; a native dialog has no
        // such child.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return;
        // Stopped before accepting, because accept may open a further question with its own event
        // loop, where another tick would answer twice. The timer is deleted later since this code
        // runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        std::fprintf(stderr, "scenario: %s takes %s\n", qPrintable(dialog->objectName()), qPrintable(file));
        ClearFileSelection(*dialog);
        name->setText(file);
        // accept is protected in QFileDialog, so it is reached by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start();
}

void TScenarioDriver::Start()
{
    QString photo = qEnvironmentVariable("SOLVENDRA_SCENARIO_PHOTO");
    if (photo.isEmpty() || !QFileInfo::exists(photo)) {
        photo = folder_ + "/drawn_photo.png";
        DrawnPhoto(600, 400).save(photo);
    }
    const QString big = folder_ + "/big_source.jpg";
    main_.LoadWaitMs = 300;
    // An error the main window shows is logged: the checks below then say why.
    main_.ShowError = [this, show = main_.ShowError](const std::string& text) {
        std::fprintf(stderr, "scenario: the main window shows the error \"%s\"\n", text.c_str());
        Note("error", QString::fromStdString(text));
        // The earlier handler was copied into this lambda before being replaced, so it still runs
        // and the call does not loop back here. An empty one is skipped.
        if (show) show(text);
    };

    // The steps run after Start has returned, so the local paths are captured by value.
    steps_ = {
        [this] { settings_.done(0); },
        // Open through the open dialog.
        [this, photo] {
            AnswerFileDialog(photo);
            main_.ButtonTakePhotoFromLibrary->click();
            Note("opened", Size(QSize(main_.FRawBitmap.Width(), main_.FRawBitmap.Height())));
            // The file's own size, noted beside "opened" so that the two can be compared.
            Note("photo", Size(QImage(photo).size()));
        },
        // Zoom in with the wheel over the picture, twice.
        [this] {
            const QRect before = main_.ImageContainer->geometry();
            for (int i = 0; i < 2; ++i) {
                // The centre is taken afresh on each turn, as the first one may have resized the
                // container. An angle of 120 is one notch of an ordinary wheel.
                const QPoint c = main_.ImageContainer->rect().center();
                QWheelEvent wheel(QPointF(c), QPointF(main_.ImageContainer->mapToGlobal(c)), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(main_.ImageContainer, &wheel);
            }
            Note("zoom", Size(before.size()) + "->" + Size(main_.ImageContainer->size()));
        },
        [this] { Shot(&main_, "main_zoomed.png"); },
        // Double-click: the picture at one pixel per point.
        [this] {
            // Zoomed beyond the area: fitted; then one picture pixel per point.
            SendMouse(main_.ImageContainer, QEvent::MouseButtonDblClick, main_.ImageContainer->rect().center());
            const QSize fitted = main_.ImageContainer->size();
            SendMouse(main_.ImageContainer, QEvent::MouseButtonDblClick, main_.ImageContainer->rect().center());
            Note("doubleclick", Size(fitted) + " " + Size(main_.ImageContainer->size()));
            Note("area", Size(main_.Layout->size()));
        },
        [this] { Shot(&main_, "main_photo.png"); },
        // Save as PNG, then as JPEG, through the save dialog.
        [this] {
            AnswerFileDialog(folder_ + "/saved.png");
            main_.btnSavePicture->click();
        },
        [this] {
            AnswerFileDialog(folder_ + "/saved.jpg");
            main_.btnSavePicture->click();
        },
        // A 5000 x 4000 picture: worked on at 3500 x 2800, saved at its size.
        [big] { DrawnPhoto(5000, 4000).save(big, "JPG", 90); },
        [this, big] {
            AnswerFileDialog(big);
            main_.ButtonTakePhotoFromLibrary->click();
            Note("big_file", QString::fromStdString(main_.OpenDialogFile));
            Note("big_working", Size(main_.ImageContainer->Bitmap().AsQImage().size()));
            Note("big_resize", main_.FlagResize ? "1" : "0");
        },
        [this] {
            AnswerFileDialog(folder_ + "/big.png");
            main_.btnSavePicture->click();
        },
        [this] {
            AnswerFileDialog(folder_ + "/big.jpg");
            main_.btnSavePicture->click();
        },
        // Copy, remove, paste.
        [this] {
            main_.lbCopyClick();
            Note("clipboard", Size(QGuiApplication::clipboard()->image().size()));
            main_.ButtonRemovePhoto->click();
            // Run by hand because the button's state is read in this same step, before the event
            // loop turns again.
            main_.ActionListUpdate();
            Note("removed_save_enabled", main_.btnSavePicture->isEnabled() ? "1" : "0");
        },
        [this] {
            main_.lbPasteClick();
            Note("pasted", Size(QSize(main_.FRawBitmap.Width(), main_.FRawBitmap.Height())) + " " +
                               Size(QSize(main_.SavWidth, main_.SavHeight)));
        },
        // The preset browser: search "brush".
        [this] {
            // click() does nothing on a disabled button, so the update comes first.
            main_.ActionListUpdate();
            main_.btnToolpalette->click();
            palette_.ComboEdit1->setFocus();
            palette_.ComboEdit1->setEditText("brush");
            palette_.ComboEdit1Change(true);
            Note("palette_visible", palette_.isVisible() ? "1" : "0");
            Note("search_hits", QString::number(palette_.ExpanderSearch->List->count()));
        },
        // Rest on the first tile: the pop-up with its hint picture.
        [this] {
            QListWidget* list = palette_.ExpanderSearch->List;
            // Without a hit the step ends quietly and the script goes on; the same test in the
            // click step leaves its four notes out of scenario.txt.
            if (list->count() == 0) return;
            const QPoint tile = list->visualItemRect(list->item(0)).center();
            // Item rectangles are in viewport coordinates, so the events go to the viewport.
            // Starting one pixel to the right makes the second move a real change of position: for
            // a centre at (40,30), first (41,30), then (40,30). The pop-up is looked at one step
            // later, which gives it time to show.
            SendMove(list->viewport(), tile + QPoint(1, 0));
            SendMove(list->viewport(), tile);
        },
        [this] {
            Note("popup_visible", palette_.Popup1->isVisible() ? "1" : "0");
            Note("popup_hint", palette_.LabelHint->text());
            Note("popup_image", palette_.Image1->isVisible() && !palette_.Image1->pixmap().isNull() ? "1" : "0");
            Shot(&palette_, "palette.png");
            Shot(palette_.Popup1, "popup.png");
            // Shot renders one widget by itself; this takes the whole primary screen, showing how
            // the windows really lie over each other.
            if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(folder_ + "/palette_screen.png");
        },
        // Click the tile: the chain is loaded and the editor shown.
        [this] {
            QListWidget* list = palette_.ExpanderSearch->List;
            if (list->count() == 0) return;
            const QPoint tile = list->visualItemRect(list->item(0)).center();
            // An item view counts a click when press and release fall on the same item, so both go
            // to the same point.
            SendMouse(list->viewport(), QEvent::MouseButtonPress, tile);
            SendMouse(list->viewport(), QEvent::MouseButtonRelease, tile);
            const chain::TExecutor& engine = editor_.Engine();
            Note("clicked", QString::fromStdString(ClickHint));
            Note("chain_lines", QString::number(engine.Chain.SourceList.size()));
            Note("editor_visible", editor_.isVisible() ? "1" : "0");
            Note("filter_edit_enabled", main_.btnFilterEdit->isEnabled() ? "1" : "0");
        },
        [this] { Note("last_used", QString::number(palette_.FMRUFileNames.size())); },
        // The explorer and its Find.
        [this] {
            editor_.hide();
            main_.activateWindow();
            main_.btnExplore->click();
        },
        [this] {
            Note("explore_visible", explore_.isVisible() ? "1" : "0");
            Note("explore_counter", explore_.Label3->text());
            Shot(&explore_, "explore.png");
            explore_.Button3->click();
        },
        [this] {
            // Copied before Button1 is clicked, so the note holds the words as they stood before
            // the search, to set against the text the palette then shows.
            const QString words = QString::fromStdString(explore_.State.KeyWord);
            explore_.Button1->click();
            Note("find_words", words);
            Note("find_search", palette_.ComboEdit1->currentText());
            Note("find_hits", QString::number(palette_.ExpanderSearch->List->count()));
            Note("explore_closed", explore_.isVisible() ? "0" : "1");
        },
        [this] {
            QFile file(folder_ + "/scenario.txt");
            // The temporary stream flushes when the statement ends, while the file is still open.
            // If the file cannot be opened, the windows are closed all the same and the run still
            // ends.
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) QTextStream(&file) << notes_.join("\n") << "\n";
            palette_.close();
            main_.close();
        },
    };
    next_ = 0;
    Next();
}

void TScenarioDriver::Next()
{
    if (next_ >= steps_.size()) return;
    // The index is fixed and next_ moved on before the wait. The following step is scheduled after
    // this one returns, so a step held up in a modal dialog is not overtaken by the next. The 400
    // ms count from the end of a step; 23 steps therefore take at least 9.2 seconds.
    const size_t step = next_++;
    QTimer::singleShot(400, this, [this, step] {
        steps_[step]();
        Next();
    });
}

}  // namespace app
