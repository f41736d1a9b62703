#include "app/program/window_order.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace app {

namespace {

// The windows that take part: the program's frames, dialogs and tool
// windows, not pop-ups, tool tips, the splash or the desktop.
bool TakesPart(const QWidget* w)
{
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

// Whether `window` is `ancestor` or a transient of it, at any depth.
bool TransientOf(const QWindow* window, const QWindow* ancestor)
{
    for (int depth = 0; window && depth < 32; ++depth, window = window->transientParent())
        if (window == ancestor) return true;
    return false;
}

}  // namespace

TWindowOrder::TWindowOrder(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

TWindowOrder::~TWindowOrder()
{
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* TWindowOrder::Front(const QWidget* except) const
{
    for (const QPointer<QWidget>& w : order_)
        if (w && w != except && w->isVisible()) return w;
    return nullptr;
}

void TWindowOrder::ToFront(QWidget* window)
{
    std::erase_if(order_, [window](const QPointer<QWidget>& w) { return !w || w == window; });
    order_.insert(order_.begin(), window);
}

void TWindowOrder::Shown(QWidget* window)
{
    // Before the window maps: its window manager reads the transient parent
    // then.
    if (window->isModal()) {
        QWidget* front = Front(window);
        QWindow* handle = window->windowHandle();
        QWindow* above = front ? front->windowHandle() : nullptr;
        if (handle && above && !TransientOf(above, handle)) handle->setTransientParent(above);
    }
    ToFront(window);
}

void TWindowOrder::Hidden(QWidget* window)
{
    // Qt has let go of the window's activation already: the window the user
    // was in is the one in front of the order.
    std::erase_if(order_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    const bool wasInFront = !order_.empty() && order_.front() == window;
    std::erase_if(order_, [window](const QPointer<QWidget>& w) { return w == window; });
    if (!window->isModal() && !wasInFront) return;
    // The window in front now, before the window manager's focus (often on
    // the main window, the closing window's parent) comes back as an
    // activation.
    QPointer<QWidget> front = Front();
    // Once Qt and the event loop are done with the closing window. A modal
    // window opened meanwhile stands over the window in front and gives it
    // back in its turn.
    QMetaObject::invokeMethod(
        this,
        [this, front] {
            QWidget* target = front && front->isVisible() ? front.data() : Front();
            if (!target) return;
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != target) return;
            target->raise();
            target->activateWindow();
        },
        Qt::QueuedConnection);
}

bool TWindowOrder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType() ||
        (type != QEvent::Show && type != QEvent::Hide && type != QEvent::ZOrderChange && type != QEvent::WindowActivate))
        return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    if (!TakesPart(w)) return QObject::eventFilter(watched, event);
    // A window the window manager iconified or restored is its to order.
    const bool byProgram = !event->spontaneous();
    if (type == QEvent::Show && byProgram)
        Shown(w);
    else if (type == QEvent::Hide && byProgram)
        Hidden(w);
    else if ((type == QEvent::ZOrderChange || type == QEvent::WindowActivate) && w->isVisible())
        ToFront(w);  // raised by the program, or activated by the user or the window manager
    return QObject::eventFilter(watched, event);
}

}  // namespace app
