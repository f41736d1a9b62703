#include "tests/app/scenario/windows_scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/browser/explore_form.h"
#include "app/browser/tool_palette.h"
#include "app/dialogs/settings_form.h"
#include "app/editor/filter_gallery_form.h"
#include "app/main_window/base_main_form.h"
#include "app/program/program.h"
#include "app/program/splash.h"
#include "chain/executor.h"
#include "tests/app/scenario/wait.h"

namespace app {
namespace {

using scenario_support::Wait;
using scenario_support::WaitUntil;

// The caption as it is drawn: without mnemonic markers and carriage returns.
QString Drawn(QString text)
{
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    text.replace(QChar(0x1), "&");
    text.remove('\r');
    return text;
}

class TRecorder {
public:
    explicit TRecorder(const QString& folder) : folder_(folder), list_(folder + "/buttons.txt")
    {
        QDir().mkpath(folder + "/buttons");
        list_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }

    // The window's screenshot, then each visible button as it is and turned over.
    void Record(QWidget* window, const QString& shot)
    {
        Wait(150);
        window->grab().save(folder_ + "/" + shot + ".png");
        QTextStream out(&list_);
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || b->objectName().isEmpty() || b->width() < 4 || b->text().isEmpty()) continue;
            const QString base = "buttons/" + shot + "_" + b->objectName();
            const bool enabled = b->isEnabled();
            // Scrolled into view; a button outside the window (the closed
            // menu pop-up) is not shown to the user.
            for (QWidget* w = b->parentWidget(); w && w != window; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(b, 0, 0);
            QCoreApplication::processEvents();
            // The button over what lies under it, as the user sees it.
            const QRect area(b->mapTo(window, QPoint(0, 0)), b->size());
            if (!window->rect().contains(area)) continue;
            window->grab(area).save(folder_ + "/" + base + (enabled ? "_on" : "_off") + ".png");
            b->setEnabled(!enabled);
            if (b->isEnabled() == enabled) continue;  // a disabled parent holds it
            window->grab(area).save(folder_ + "/" + base + (enabled ? "_off" : "_on") + ".png");
            b->setEnabled(enabled);
            // The room for the caption and what it needs, wrapped where the
            // button wraps its caption.
            const QFontMetrics fm(b->font());
            const bool wraps = b->property("wrap").toBool();
            const int room = b->width() - 4;
            const QRect need = wraps ? fm.boundingRect(QRect(0, 0, room - 8, 10000), Qt::TextWordWrap, Drawn(b->text()))
                                     : QRect(QPoint(0, 0), fm.size(0, Drawn(b->text())));
            int iconWidth = 0;
            if (!b->icon().isNull()) iconWidth = b->iconSize().width() + 4;
            const bool indicator = b->inherits("QCheckBox") || b->inherits("QRadioButton");
            if (indicator)
                iconWidth += b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                             b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            out << shot << "\t" << b->objectName() << "\t" << (enabled ? 1 : 0) << "\t" << need.width() + iconWidth
                << "\t" << room << "\t" << need.height() << "\t" << b->height() << "\t" << base << "_on.png\t" << base
                << "_off.png\t" << (indicator ? "indicator" : "button") << "\n";
        }
        out.flush();
    }

private:
    QString folder_;
    QFile list_;
};

// The texts drawn at a size of their own: where each stands in its window's
// screenshot, the size it is meant to have and its font family, one line
// each in "fonts.txt" (check_windows measures the text's height there).
class TFontRecorder {
public:
    explicit TFontRecorder(const QString& folder) : list_(folder + "/fonts.txt")
    {
        list_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    void Record(QWidget* window, const QString& shot, const char* name, int size)
    {
        QWidget* w = nullptr;
        for (QWidget* c : window->findChildren<QWidget*>(name))
            if (c->isVisible()) w = c;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = Drawn(button->text());
        if (!w || text.isEmpty()) {
            QTextStream(&list_) << shot << "\t" << name << "\tmissing\n";
            return;
        }
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        QTextStream(&list_) << shot << "\t" << name << "\t" << size << "\t" << w->font().family() << "\t" << r.x()
                            << "\t" << r.y() << "\t" << r.width() << "\t" << r.height() << "\t"
                            << (qobject_cast<QAbstractButton*>(w) ? "button" : "label") << "\t" << text << "\n";
        list_.flush();
    }

private:
    QFile list_;
};

// Escape as the user types it: through the window system to the window,
// which hands it to its focused control.
void PressEscape(QWidget* window)
{
    window->activateWindow();
    QCoreApplication::processEvents();
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
}

QImage Photo(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(250, 190, 140));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(30, 110, 60));
    p.drawEllipse(QPointF(w * 0.4, h * 0.7), w * 0.3, h * 0.2);
    return image;
}

void Run(TProgram& program, const QString& folder)
{
    TBaseMainForm& main = *program.MainForm();
    TSettingsForm& settings = *program.SettingsForm();
    TFilterGalleryForm& editor = *program.FilterGalleryForm();
    TRecorder recorder(folder);
    TFontRecorder fonts(folder);
    QFile notes(folder + "/windows.txt");
    notes.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    auto note = [&](const QString& key, const QVariant& value) {
        notes.write((key + "=" + value.toString() + "\n").toUtf8());
        notes.flush();
    };

    // The main window without a picture.
    main.ActionListUpdate();
    recorder.Record(&main, "main_empty");
    // Its menu pop-up, open.
    main.ShowPopup();
    Wait(500);
    recorder.Record(&main, "main_menu");
    main.HidePopup();
    Wait(500);

    // With a picture.
    const QString photo = folder + "/photo.png";
    Photo(900, 600).save(photo);
    main.LoadWaitMs = 0;
    note("opened", main.OpenPicture(photo.toStdString()) ? 1 : 0);
    WaitUntil([&] { return !main.ImageContainer->Bitmap().IsEmpty(); }, 5000);
    main.ActionListUpdate();
    recorder.Record(&main, "main_picture");

    // The filter editor at the size of its frame, with a page that has its
    // own "Random" button.
    editor.LoadStepLines({"Cellular=Slider93=20,Variant=5"}, "Windows Scenario");
    editor.show();
    WaitUntil([&] { return editor.isVisible(); }, 5000);
    editor.resize(TFilterGalleryForm::kMinimumWidth, TFilterGalleryForm::kMinimumHeight);
    Wait(400);
    note("editor_size", QString("%1x%2").arg(editor.width()).arg(editor.height()));
    recorder.Record(&editor, "editor_min");
    // Smaller than its frame: the frame keeps its size and the scroll box
    // scrolls.
    editor.resize(700, 420);
    Wait(400);
    note("editor_small", QString("%1x%2").arg(editor.width()).arg(editor.height()));
    note("editor_frame", QString("%1x%2").arg(editor.Rectangle1->width()).arg(editor.Rectangle1->height()));
    note("editor_scrolls", editor.ScrollBox1->horizontalScrollBar()->isVisible() &&
                                   editor.ScrollBox1->verticalScrollBar()->isVisible()
                               ? 1
                               : 0);
    editor.ScrollBox1->horizontalScrollBar()->setValue(editor.ScrollBox1->horizontalScrollBar()->maximum());
    editor.ScrollBox1->verticalScrollBar()->setValue(editor.ScrollBox1->verticalScrollBar()->maximum());
    Wait(200);
    editor.grab().save(folder + "/editor_small.png");
    editor.ScrollBox1->ensureWidgetVisible(editor.btnCancel);
    Wait(100);
    note("editor_cancel_reached", editor.btnCancel->visibleRegion().isEmpty() ? 0 : 1);
    editor.resize(TFilterGalleryForm::kMinimumWidth + 100, TFilterGalleryForm::kMinimumHeight + 40);
    Wait(200);
    // Escape is the editor's Cancel (a preview may still run: the window
    // closes after it).
    PressEscape(&editor);
    note("escape_editor", WaitUntil([&] { return !editor.isVisible(); }, 8000) ? 1 : 0);

    // Apply: the view the user zoomed is fitted to the area for the run's
    // live frames and comes back at the end.
    main.ImageContainerMouseWheel(-360);
    Wait(100);
    const QSize zoom = main.ImageContainer->size();
    note("zoom", QString("%1x%2").arg(zoom.width()).arg(zoom.height()));
    editor.show();
    WaitUntil([&] { return editor.isVisible() && !editor.Engine().Busy(); }, 8000);
    const QImage before = main.ImageContainer->Bitmap().AsQImage().copy();
    QSize live, area;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (live.isValid() || main.ImageContainer->Bitmap().AsQImage() == before) return;
        live = main.ImageContainer->size();
        area = main.Layout->size();
        main.grab().save(folder + "/apply_live.png");
    });
    watch.start(10);
    editor.btnGenerate->click();
    WaitUntil([&] { return editor.Engine().Status().ResultWaits && !editor.Engine().Busy(); }, 30000);
    watch.stop();
    Wait(200);
    note("apply_live", QString("%1x%2").arg(live.width()).arg(live.height()));
    note("apply_area", QString("%1x%2").arg(area.width()).arg(area.height()));
    note("apply_after", QString("%1x%2").arg(main.ImageContainer->width()).arg(main.ImageContainer->height()));
    main.grab().save(folder + "/apply_done.png");

    // The preset browser closes with Escape ("Close").
    TToolPalette& palette = *program.ToolPalette();
    palette.show();
    WaitUntil([&] { return palette.isVisible(); }, 5000);
    Wait(300);
    PressEscape(&palette);
    note("escape_browser", WaitUntil([&] { return !palette.isVisible(); }, 3000) ? 1 : 0);

    // The effect explorer: its texts at their sizes; Escape closes it.
    TExploreForm& explorer = *program.ExploreForm();
    explorer.show();
    explorer.raise();
    WaitUntil([&] { return explorer.isVisible(); }, 5000);
    Wait(600);
    explorer.grab().save(folder + "/explorer.png");
    fonts.Record(&explorer, "explorer", "Label2", 16);
    fonts.Record(&explorer, "explorer", "Button1", 20);
    PressEscape(&explorer);
    note("escape_explorer", WaitUntil([&] { return !explorer.isVisible(); }, 3000) ? 1 : 0);

    // The splash as start-up shows it.
    {
        TSplash splash;
        splash.show();
        WaitUntil([&] { return splash.isVisible(); }, 3000);
        Wait(200);
        splash.grab().save(folder + "/splash.png");
        fonts.Record(&splash, "splash", "Label1", 18);
    }

    // Every page of the dialog host.
    const std::pair<TSettingsForm::TPage, const char*> pages[] = {
        {TSettingsForm::TPage::TabAbout, "TabAbout"},   {TSettingsForm::TPage::TabWelcome, "TabWelcome"},
        {TSettingsForm::TPage::TabReview, "TabReview"}, {TSettingsForm::TPage::TabLoad, "TabLoad"},
        {TSettingsForm::TPage::TabGrad, "TabGrad"},     {TSettingsForm::TPage::TabSheet1, "TabSheet1"},
        {TSettingsForm::TPage::TabSheet2, "TabSheet2"}, {TSettingsForm::TPage::TabSheet3, "TabSheet3"},
    };
    for (const auto& [page, name] : pages) {
        settings.SelectPage(page, name);
        settings.show();
        WaitUntil([&] { return settings.isVisible(); }, 5000);
        recorder.Record(&settings, QString("dialog_") + name);
        if (page == TSettingsForm::TPage::TabAbout) fonts.Record(&settings, "dialog_TabAbout", "Label25", 14);
        if (page == TSettingsForm::TPage::TabWelcome) {
            fonts.Record(&settings, "dialog_TabWelcome", "Button25", 16);
            fonts.Record(&settings, "dialog_TabWelcome", "Button27", 16);
        }
        settings.hide();
        Wait(50);
    }
    note("done", 1);
    main.close();
}

}  // namespace

void AttachWindowsScenario(TProgram& program, const QString& folder)
{
    QDir().mkpath(folder);
    TBaseMainForm* main = program.MainForm();
    TSettingsForm* settings = program.SettingsForm();
    main->OnWelcomeShown = [&program, main, settings, folder] {
        QTimer::singleShot(300, main, [&program, main, settings, folder] {
            settings->done(0);
            QTimer::singleShot(0, main, [&program, folder] { Run(program, folder); });
        });
    };
}

}  // namespace app
