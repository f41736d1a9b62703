#include "tests/app/scenario/test_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/base_main_form.h"
#include "app/program/program.h"
#include "app/common/program_codes.h"
#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "pixel/services.h"
#include "tests/app/scenario/x_windows.h"

namespace app {

namespace {

QWidget* FindVisible(const QString& name, QWidget* inside = nullptr)
{
    const QList<QWidget*> tops = inside ? QList<QWidget*>{inside} : QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name) return top;
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

// A button of a modal window by object name, or, for a standard button
// without one (a plain message box's), by its text without the '&'.
QAbstractButton* FindAnswer(const QString& name, QWidget* modal)
{
    if (auto* b = qobject_cast<QAbstractButton*>(FindVisible(name, modal))) return b;
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->objectName().isEmpty() && b->text().remove('&') == name) return b;
    return nullptr;
}

// The windows that count for the stacking order: the program's frames,
// dialogs and tool windows (pop-ups, tool tips and the splash stand apart).
bool StackedWindow(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && w->internalWinId() &&
           (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet);
}

// Whether `target` is in front: the X server stacks it above every other
// shown window of the program and gives it the input focus, it is Qt's
// active window, and the window manager has taken away the frames of the
// windows that closed. `seen` tells the stacking and the focus found.
bool InFront(QWidget* target, QString* seen)
{
    using namespace x_windows;
    xcb_connection_t* c = X11();
    if (!c) {
        *seen = "no X connection";
        return false;
    }
    const std::vector<xcb_window_t> order = StackingOrder(c);
    const xcb_window_t focus = FocusTopLevel(c);
    std::vector<std::pair<long, QString>> shown;
    QString focusName = "none", pending;
    long targetAt = -1, othersAt = -1;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!StackedWindow(w)) continue;
        const xcb_window_t top = TopLevelOf(c, w);
        if (top != XCB_NONE && top == focus) focusName = w->objectName();
        if (!w->isVisible()) {
            if (top != XCB_NONE && Viewable(c, top)) pending += " " + w->objectName();
            continue;
        }
        const long at = StackPosition(c, order, w);
        shown.emplace_back(at, w->objectName());
        if (w == target)
            targetAt = at;
        else
            othersAt = std::max(othersAt, at);
    }
    std::sort(shown.begin(), shown.end());
    QStringList names;
    for (const auto& s : shown) names << s.second;
    const QWidget* active = QApplication::activeWindow();
    *seen = "stacked (bottom to top) " + names.join(", ") + "; X focus in " + focusName + "; active window " +
            (active ? active->objectName() : QString("none")) +
            (pending.isEmpty() ? QString() : "; frames of closed windows still shown:" + pending);
    return pending.isEmpty() && targetAt >= 0 && targetAt > othersAt && focus == TopLevelOf(c, target) &&
           active == target;
}

// A picture of the screen as the X server stacks the program's shown
// windows: each window's own picture at its place, bottom first, under a
// title bar with its caption (blue for the window with the input focus).
// (A grab of the root window shows some windows black on Xvfb.)
QImage StackedScreen()
{
    using namespace x_windows;
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage image(screen ? screen->geometry().size() : QSize(1280, 1024), QImage::Format_RGB32);
    image.fill(QColor(48, 48, 48));
    xcb_connection_t* c = X11();
    if (!c) return image;
    const std::vector<xcb_window_t> order = StackingOrder(c);
    const xcb_window_t focus = FocusTopLevel(c);
    std::vector<std::pair<long, QWidget*>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (StackedWindow(w) && w->isVisible()) shown.emplace_back(StackPosition(c, order, w), w);
    std::sort(shown.begin(), shown.end());
    QPainter painter(&image);
    for (const auto& [at, w] : shown) {
        const QRect inner = w->geometry();
        QRect frame = w->frameGeometry();
        frame.setTop(std::min(frame.top(), inner.top() - 20));
        const bool focused = focus != XCB_NONE && focus == TopLevelOf(c, w);
        painter.fillRect(frame, focused ? QColor(40, 90, 170) : QColor(110, 110, 110));
        painter.setPen(Qt::white);
        painter.drawText(QRect(frame.left(), frame.top(), frame.width(), inner.top() - frame.top()), Qt::AlignCenter,
                         w->windowTitle());
        painter.drawPixmap(inner.topLeft(), w->grab());
    }
    return image;
}

// The limit of every wait, of a pending answer and of a handler that has
// not returned (the command "limit" sets another); the watchdog allows a
// little more for the event loop.
constexpr int kLimitMs = 60000;
constexpr int kWatchdogExtraMs = 5000;
// How long a window must stay in front for "wait-front".
constexpr int kSteadyMs = 500;

QString Seconds(int ms) { return QString::number(ms / 1000.0, 'g', 3) + " s"; }

struct TLine {
    int Number = 0;  // in the file, from 1
    QString Text;
    QString Command() const { return Text.section(' ', 0, 0); }
    QString Rest() const { return Text.section(' ', 1).trimmed(); }
    QString Where() const { return QString("line %1 (%2)").arg(Number).arg(Text); }
};

// The modal windows shown now: a handler's "own" modal window is one that is
// not among those open when its click came.
QList<QPointer<QWidget>> VisibleModals()
{
    QList<QPointer<QWidget>> modals;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) modals.push_back(w);
    return modals;
}

// Watches the event loop from a thread of its own: when the runner's tick
// has not come for longer than any limit (a handler that never returns nor
// lets events run, or a program that does not end after "quit" or a
// failure), it says where the script was and ends the program.
class TWatchdog {
public:
    TWatchdog() : thread_([this] { Watch(); }) {}
    ~TWatchdog()
    {
        stop_ = true;
        thread_.join();
    }
    void SetLimit(int ms) { limitMs_ = ms + kWatchdogExtraMs; }
    void Beat(const QString& where, const QString& what)
    {
        const std::lock_guard guard(lock_);
        beat_ = std::chrono::steady_clock::now();
        where_ = where.toStdString();
        what_ = what.toStdString();
    }

private:
    void Watch()
    {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::lock_guard guard(lock_);
            if (std::chrono::steady_clock::now() - beat_ > std::chrono::milliseconds(limitMs_.load())) {
                std::fprintf(stderr, "test script, %s: %s\n", where_.c_str(), what_.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::mutex lock_;
    std::chrono::steady_clock::time_point beat_ = std::chrono::steady_clock::now();
    std::string where_ = "start", what_ = "the event loop has not run";
    std::atomic<int> limitMs_{kLimitMs + kWatchdogExtraMs};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TScriptRunner : public QObject {
public:
    TScriptRunner(TProgram& program, const QStringList& lines) : QObject(qApp), program_(program)
    {
        for (int i = 0; i < lines.size(); ++i) lines_.push_back(TLine{i + 1, lines[i].trimmed()});
        connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
        tick_.start(50);
    }

private:
    // A click (or another action) of the script, from its queueing until its
    // handler returned.
    struct TAction {
        TLine Line;
        QElapsedTimer Clock;
        bool Running = false;
        QList<QPointer<QWidget>> ModalsBefore;
    };

    void Fail(const TLine& line, const QString& why)
    {
        std::fprintf(stderr, "test script, %s: %s\n", qPrintable(line.Where()), qPrintable(why));
        std::fflush(stderr);
        End(line, 3, "the program has not ended after the failure above");
    }

    void End(const TLine& line, int status, const QString& watch)
    {
        ended_ = true;
        tick_.stop();
        watchdog_.Beat(line.Where(), watch);
        QCoreApplication::exit(status);
    }

    // Whether the current line has waited longer than the limit; then the
    // script fails with `what` it waited for.
    bool OutOfTime(const TLine& line, const QString& what)
    {
        if (lineClock_.elapsed() <= limitMs_) return false;
        Fail(line, what + " (waited " + Seconds(limitMs_) + ")");
        return true;
    }

    void Advance()
    {
        ++index_;
        lineStarted_ = false;
    }

    void Tick()
    {
        if (ended_) return;
        const TLine here = index_ < lines_.size() ? lines_[index_] : TLine{int(lines_.size()), "end of the script"};
        watchdog_.Beat(actions_.empty() ? here.Where() : actions_.back()->Line.Where(),
                       "the event loop has not come back (a handler holds it without letting events run)");
        GiveAnswer();
        // Re-entered from a handler that a line of this tick runs directly
        // (a text set, a box checked): the lines wait for it.
        if (ticking_ || ended_ || ActionHoldsBack()) return;
        while (index_ < lines_.size() && (lines_[index_].Text.isEmpty() || lines_[index_].Text.startsWith('#')))
            Advance();
        if (!lineStarted_) {
            lineStarted_ = true;
            lineClock_.start();
            steady_.invalidate();
        }
        if (index_ >= lines_.size()) {
            // A script without "quit" leaves the end to the program.
            OutOfTime(here, "the script ended without \"quit\", and the program did not end");
            return;
        }
        ticking_ = true;
        RunLine(lines_[index_]);
        ticking_ = false;
    }

    // Pending answers are given first (also inside a modal window's loop and
    // while an action holds the lines back).
    void GiveAnswer()
    {
        if (answer_.isEmpty()) return;
        if (QWidget* modal = QApplication::activeModalWidget())
            if (QAbstractButton* b = FindAnswer(answer_, modal); b && b->isEnabled()) {
                answer_.clear();
                answered_ = modal;
                QTimer::singleShot(0, this, [b = QPointer<QAbstractButton>(b)] {
                    if (b && b->isVisible() && b->isEnabled()) b->click();
                });
                return;
            }
        if (answerClock_.elapsed() > limitMs_)
            Fail(answerLine_, "no modal window with an enabled button " + answer_ + " came (waited " +
                                  Seconds(limitMs_) + ")");
    }

    // A queued or running action holds the lines back until its handler
    // returned or opened a modal window of its own; an action started while
    // an earlier one waits in its window is held to the same rule.
    bool ActionHoldsBack()
    {
        QWidget* modal = QApplication::activeModalWidget();
        for (const std::shared_ptr<TAction>& a : actions_) {
            if (a->Running && modal && !a->ModalsBefore.contains(modal)) continue;
            if (a->Clock.elapsed() > limitMs_)
                Fail(a->Line, (a->Running ? "its handler neither returned nor opened a window of its own"
                                          : "its click did not come") +
                                  QString(" (waited ") + Seconds(limitMs_) + ")");
            return true;
        }
        return false;
    }

    // Runs `act` from the event loop, as a user's click comes.
    void StartAction(const TLine& line, std::function<void()> act)
    {
        auto action = std::make_shared<TAction>();
        action->Line = line;
        action->Clock.start();
        actions_.push_back(action);
        QTimer::singleShot(0, this, [this, action, act = std::move(act)] {
            action->Running = true;
            action->ModalsBefore = VisibleModals();
            act();
            actions_.remove(action);
        });
    }

    void RunLine(const TLine& line)
    {
        const QString command = line.Command();
        const QString rest = line.Rest();
        TBaseMainForm* main = program_.MainForm();
        chain::TExecutor* engine = main ? main->Engine : nullptr;

        // Waits: the line stays until its condition holds.
        if (command.startsWith("wait")) {
            bool ok = false;
            QString what;
            if (command == "wait") {
                ok = lineClock_.elapsed() >= rest.toInt();
            } else if (command == "wait-picture") {
                ok = main && !main->FRawBitmap.IsEmpty();
                what = "no picture in the main window";
            } else if (command == "wait-visible") {
                ok = FindVisible(rest) != nullptr;
                what = "no visible " + rest;
            } else if (command == "wait-enabled") {
                QWidget* w = FindVisible(rest);
                ok = w && w->isEnabled();
                what = w ? rest + " stayed disabled" : "no visible " + rest;
            } else if (command == "wait-hidden") {
                ok = FindVisible(rest) == nullptr;
                what = rest + " stayed visible";
            } else if (command == "wait-file") {
                ok = QFileInfo(rest).size() > 0;
                what = "no file " + rest;
            } else if (command == "wait-idle") {
                ok = engine && !engine->Busy();
                what = "the engine's run did not end";
            } else if (command == "wait-answered") {
                ok = answer_.isEmpty() && !(answered_ && answered_->isVisible());
                what = "the answer was not given";
            } else if (command == "wait-front") {
                // Held for a while: a window manager's late focus change
                // would undo a moment's order.
                QWidget* w = FindVisible(rest);
                QString seen = "no visible " + rest;
                if (w && w->isWindow() && InFront(w, &seen)) {
                    if (!steady_.isValid()) steady_.start();
                } else {
                    steady_.invalidate();
                }
                ok = steady_.isValid() && steady_.elapsed() >= kSteadyMs;
                what = rest + " is not in front with the focus: " + seen;
            } else if (command == "wait-title") {
                const QString name = rest.section(' ', 0, 0);
                const QString title = rest.section(' ', 1).replace("{item}", clickedItem_);
                QWidget* w = FindVisible(name);
                ok = w && w->windowTitle() == title;
                what = w ? "the title of " + name + " is \"" + w->windowTitle() + "\", not \"" + title + "\""
                         : "no visible " + name;
            } else if (command == "wait-exit") {
                what = "the program did not end by itself";
            } else {
                return Fail(line, "unknown command " + command);
            }
            if (ok)
                Advance();
            else if (command != "wait")
                OutOfTime(line, what);
            return;
        }

        if (command == "limit") {
            limitMs_ = std::max(1, rest.toInt());
            watchdog_.SetLimit(limitMs_);
        } else if (command == "pauses") {
            if (!engine) return Fail(line, "no engine");
            engine->Internals().PauseBeforeStep = engine->Internals().PauseAfterStep = rest.toInt();
        } else if (command == "preset") {
            if (!engine) return Fail(line, "no engine");
            const chain::TPresetLoad load = chain::LoadData(rest.toStdString(), engine->Chain.SourceList);
            if (!load) return Fail(line, "the preset cannot be loaded: " + QString::fromStdString(load.Error));
            engine->Chain.InitEditTree();
        } else if (command == "step") {
            steps_.push_back(rest.toStdString());
        } else if (command == "apply") {
            if (!engine || !main) return Fail(line, "no engine");
            if (!applying_) {
                // Started as an action; the line stays until the run's end.
                applying_ = true;
                StartAction(line, [this, line, main, engine] {
                    if (!steps_.empty()) {
                        engine->Chain.SourceList = steps_;
                        engine->Chain.SourceList.push_back("QX=null");
                        engine->Chain.InitEditTree();
                        steps_.clear();
                    }
                    // What "Apply" sets up: the working picture shown, then the run.
                    main->ImageContainer->SetBitmap(main->FlagResize ? main->FRawBitmap2 : main->FRawBitmap);
                    engine->SetWorkingPicture(main->ImageContainer->Bitmap());
                    engine->ForgetUserStop();
                    if (!engine->Run(chain::TRunMode::Apply).Accepted) Fail(line, "the apply run was refused");
                });
                return;
            }
            if (engine->Busy() || pixel::FlagOutEdit) {
                OutOfTime(line, "the apply run did not end");
                return;
            }
            applying_ = false;
        } else if (command == "chain") {
            // The collected step lines become the chain, without a run.
            if (!engine) return Fail(line, "no engine");
            engine->Chain.SourceList = steps_;
            engine->Chain.SourceList.push_back("QX=null");
            engine->Chain.InitEditTree();
            steps_.clear();
        } else if (command == "submission") {
            // The filter editor's library button: the wizard, modal.
            if (!program_.SettingsForm()) return Fail(line, "no dialog host");
            StartAction(line, [this] { program_.SettingsForm()->Submission->OpenSubmission(); });
        } else if (command == "answer") {
            // One answer at a time: the line waits until the earlier one was given.
            if (!answer_.isEmpty()) return;
            answer_ = rest;
            answerLine_ = line;
            answerClock_.start();
        } else if (command == "click") {
            auto* b = qobject_cast<QAbstractButton*>(FindVisible(rest));
            if (!b || !b->isEnabled()) {
                OutOfTime(line, b ? "the button " + rest + " stayed disabled" : "no visible button " + rest);
                return;
            }
            StartAction(line, [this, line, b = QPointer<QAbstractButton>(b)] {
                if (!b || !b->isVisible() || !b->isEnabled())
                    return Fail(line, QString("the button was %1 when its click came")
                                          .arg(b && b->isVisible() ? "disabled" : "hidden"));
                b->click();
            });
        } else if (command == "click-item") {
            QWidget* named = FindVisible(rest.section(' ', 0, 0));
            auto* list = qobject_cast<QListWidget*>(named);
            if (!list && named)
                for (QListWidget* inside : named->findChildren<QListWidget*>())
                    if (inside->isVisible()) {
                        list = inside;
                        break;
                    }
            const int row = rest.section(' ', 1).toInt();
            if (!list || !list->isEnabled() || row < 0 || row >= list->count()) {
                OutOfTime(line, "no visible enabled list item " + rest);
                return;
            }
            StartAction(line, [this, line, row, list = QPointer<QListWidget>(list)] {
                if (!list || !list->isVisible() || !list->isEnabled())
                    return Fail(line, "the list was hidden or disabled when its click came");
                QListWidgetItem* item = list->item(row);
                clickedItem_ = item->toolTip().isEmpty() ? item->text().remove('\n') : item->toolTip();
                Q_EMIT list->itemClicked(item);
            });
        } else if (command == "set-text") {
            const QString name = rest.section(' ', 0, 0);
            const QString text = rest.section(' ', 1).replace("\\n", "\n");
            QWidget* w = FindVisible(name);
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
            else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(text);
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
            else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
            else return Fail(line, "no visible text field " + name);
        } else if (command == "check") {
            auto* c = qobject_cast<QCheckBox*>(FindVisible(rest));
            if (!c) return Fail(line, "no visible check box " + rest);
            c->setChecked(true);
        } else if (command == "screenshot" && rest.section(' ', 0, 0) == "screen") {
            if (!StackedScreen().save(rest.section(' ', 1)))
                return Fail(line, "cannot save the screen as " + rest.section(' ', 1));
        } else if (command == "screenshot") {
            QWidget* w = FindVisible(rest.section(' ', 0, 0));
            if (!w) return Fail(line, "nothing visible to grab: " + rest);
            if (!w->grab().save(rest.section(' ', 1))) return Fail(line, "cannot save " + rest);
        } else if (command == "state") {
            QFile f(rest);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Fail(line, "cannot write " + rest);
            QTextStream out(&f);
            out << "FlagFromHostMac=" << FlagFromHostMac << "\nFlagFromHost=" << FlagFromHost
                << "\nSavWidth=" << (main ? main->SavWidth : 0) << "\nSavHeight=" << (main ? main->SavHeight : 0)
                << "\nWelcomeCount=" << (main ? main->WelcomeCount : 0)
                << "\nCancelVisible=" << (main && main->btnCancelPicture->isVisible())
                << "\nFlagResize=" << (main && main->FlagResize)
                << "\nWorkingWidth=" << (main ? main->ImageContainer->Bitmap().Width() : 0) << "\n";
        } else if (command == "quit") {
            // A pending answer is given first (its own limit applies).
            if (!answer_.isEmpty()) return;
            return End(line, rest.toInt(), "the program has not ended after \"quit\"");
        } else {
            return Fail(line, "unknown command " + command);
        }
        Advance();
    }

    TProgram& program_;
    int limitMs_ = kLimitMs;
    std::vector<TLine> lines_;
    size_t index_ = 0;
    QTimer tick_;
    bool ended_ = false;
    bool ticking_ = false;
    // The current line's clock, started when the line is first tried.
    QElapsedTimer lineClock_;
    bool lineStarted_ = false;
    // The queued and running actions, oldest first.
    std::list<std::shared_ptr<TAction>> actions_;
    bool applying_ = false;
    // The pending answer and the window of the last one given.
    QString answer_;
    TLine answerLine_;
    QElapsedTimer answerClock_;
    QPointer<QWidget> answered_;
    std::vector<std::string> steps_;
    // Since when the window of a "wait-front" has been in front.
    QElapsedTimer steady_;
    // The name of the item last clicked by "click-item".
    QString clickedItem_;
    TWatchdog watchdog_;
};

}  // namespace

void StartTestScript(TProgram& program, const QString& script)
{
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "test script %s cannot be read\n", qPrintable(script));
        return;
    }
    new TScriptRunner(program, QString::fromUtf8(file.readAll()).split('\n'));
}

}  // namespace app
