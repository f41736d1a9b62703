/*
 * Fits a window's frame into a screen's free area and shows the window there. ShowInFront picks
 * the screen, ties the window to the main one, hands the frame to FitWindow and sets a geometry
 * only when the answer differs. A property on the window tells later calls that it has already had
 * a place.
 */
#include "app/program/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace app {

QRect FitWindow(const QRect& frame, const QRect& area, bool placed)
{
    if (area.isEmpty()) return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (!placed) {
        r.moveCenter(area.center());
        return r;
    }
    // right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a frame 800 wide
    // starts at 1919 - 800 + 1 = 1120 at most. The size bounded above keeps the limits in the
    // order std::clamp requires.
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
    return r;
}

void ShowInFront(QWidget* window, QWidget* main)
{
    if (!window) return;
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Kept above the main window by the window manager.
    if (main && main != window) {
        // winId() makes the native window; before the first show windowHandle() may still be null
        // without it.
        window->winId();
        main->winId();
        if (window->windowHandle() && main->windowHandle())
            window->windowHandle()->setTransientParent(main->windowHandle());
    }
    if (screen) {
        // The frame's margins as the window manager draws them (none before
        // the first show).
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                               frame.bottom() - inner.bottom());
        const bool placed = window->testAttribute(Qt::WA_Moved) || window->property("solvendraShown").toBool();
        const QRect fitted = FitWindow(frame, screen->availableGeometry(), placed);
        if (fitted != frame) {
            if (window->windowHandle() && window->screen() != screen) window->windowHandle()->setScreen(screen);
            // setGeometry() takes the rectangle without the frame, so the margins come off.
            window->setGeometry(fitted.marginsRemoved(margins));
        }
    }
    window->setProperty("solvendraShown", true);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace app
