// The order of the program's windows as the user left them, and the focus
// given back when a window closes, whatever the window manager does.
//
// Installed once on the application, it sees every top-level window of the
// program: a window comes to the front of the order when it is shown,
// raised or activated. A modal window (the dialog host's pages, message
// boxes, colour and file dialogs, a progress window) is made a transient of
// the window in front when it shows, so a window manager keeps it above that
// window and raises that window with it, never another (the main window its
// Qt parent often is). When a modal window, or the window in front, hides,
// the window in front of the order then is raised and activated again: the
// window the user acted in, back in front of the main window with the
// keyboard focus.
// Pop-ups, tool tips and the splash take no part.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace app {

class TWindowOrder : public QObject {
public:
    // Watches the application's windows for as long as it lives.
    explicit TWindowOrder(QObject* parent = nullptr);
    ~TWindowOrder() override;

    // The visible window in front of the order (not `except`), or null.
    QWidget* Front(const QWidget* except = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ToFront(QWidget* window);
    void Shown(QWidget* window);
    void Hidden(QWidget* window);

    // Front first.
    std::vector<QPointer<QWidget>> order_;
};

}  // namespace app
