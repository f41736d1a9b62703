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
#include <cstdio>

#include "app/main_window/base_main_form.h"
#include "app/program/program.h"
#include "app/common/program_codes.h"
#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "pixel/services.h"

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

class TScriptRunner : public QObject {
public:
    TScriptRunner(TProgram& program, QStringList lines) : QObject(qApp), program_(program), lines_(std::move(lines))
    {
        connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
        tick_.start(50);
    }

private:
    void Fail(const QString& why)
    {
        std::fprintf(stderr, "test script, line %d: %s\n", index_, qPrintable(why));
        std::fflush(stderr);
        tick_.stop();
        QCoreApplication::exit(3);
    }

    void Tick()
    {
        // Pending answers are given first (also inside a modal window's loop).
        if (!answer_.isEmpty())
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* b = qobject_cast<QAbstractButton*>(FindVisible(answer_, modal)); b && b->isEnabled()) {
                    answer_.clear();
                    QTimer::singleShot(0, b, [b] { b->click(); });
                }
        if (index_ >= lines_.size()) return;
        const QString line = lines_[index_].trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            ++index_;
            return;
        }
        const QString command = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1).trimmed();
        TBaseMainForm* main = program_.MainForm();
        chain::TExecutor* engine = main ? main->Engine : nullptr;

        if (command == "wait-picture" || command == "wait-visible" || command == "wait-enabled" || command == "wait") {
            if (!waiting_) {
                waiting_ = true;
                clock_.start();
            }
            bool ok = false;
            if (command == "wait-picture") ok = main && !main->FRawBitmap.IsEmpty();
            if (command == "wait-visible") ok = FindVisible(rest) != nullptr;
            if (command == "wait-enabled") ok = FindVisible(rest) && FindVisible(rest)->isEnabled();
            if (command == "wait") ok = clock_.elapsed() >= rest.toInt();
            if (ok) {
                waiting_ = false;
                ++index_;
            } else if (command != "wait" && clock_.elapsed() > 60000) {
                Fail("timed out: " + line);
            }
            return;
        }
        if (command == "apply" && applying_) {
            if (engine && !engine->Busy() && !pixel::FlagOutEdit) {
                applying_ = false;
                ++index_;
            }
            return;
        }

        // Actions: the line is taken before it runs, so that a modal window
        // it opens does not stop the lines after it.
        const int at = index_++;
        if (command == "pauses") {
            if (!engine) return Fail("no engine");
            engine->Internals().PauseBeforeStep = engine->Internals().PauseAfterStep = rest.toInt();
        } else if (command == "preset") {
            if (!engine) return Fail("no engine");
            const chain::TPresetLoad load = chain::LoadData(rest.toStdString(), engine->Chain.SourceList);
            if (!load) return Fail("the preset cannot be loaded: " + QString::fromStdString(load.Error));
            engine->Chain.InitEditTree();
        } else if (command == "step") {
            steps_.push_back(rest.toStdString());
        } else if (command == "apply") {
            if (!engine || !main) return Fail("no engine");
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
            if (!engine->Run(chain::TRunMode::Apply).Accepted) return Fail("the apply run was refused");
            applying_ = true;
            index_ = at;  // wait for its end on this line
        } else if (command == "chain") {
            // The collected step lines become the chain, without a run.
            if (!engine) return Fail("no engine");
            engine->Chain.SourceList = steps_;
            engine->Chain.SourceList.push_back("QX=null");
            engine->Chain.InitEditTree();
            steps_.clear();
        } else if (command == "submission") {
            // The filter editor's library button: the wizard, modal.
            if (!program_.SettingsForm()) return Fail("no dialog host");
            QTimer::singleShot(0, program_.SettingsForm(), [this] { program_.SettingsForm()->Submission->OpenSubmission(); });
        } else if (command == "answer") {
            // One answer at a time: wait until the earlier one was given.
            if (!answer_.isEmpty()) {
                index_ = at;
                return;
            }
            answer_ = rest;
        } else if (command == "click") {
            auto* b = qobject_cast<QAbstractButton*>(FindVisible(rest));
            if (!b) return Fail("no visible button " + rest);
            // Clicked from the event loop, so that a modal window it opens
            // does not stop this runner's own timer.
            QTimer::singleShot(0, b, [b] { b->click(); });
        } else if (command == "click-item") {
            auto* list = qobject_cast<QListWidget*>(FindVisible(rest.section(' ', 0, 0)));
            const int row = rest.section(' ', 1).toInt();
            if (!list || row < 0 || row >= list->count()) return Fail("no visible list item " + rest);
            QTimer::singleShot(0, list, [list, row] { Q_EMIT list->itemClicked(list->item(row)); });
        } else if (command == "set-text") {
            const QString name = rest.section(' ', 0, 0);
            const QString text = rest.section(' ', 1).replace("\\n", "\n");
            QWidget* w = FindVisible(name);
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
            else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(text);
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
            else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
            else return Fail("no visible text field " + name);
        } else if (command == "check") {
            auto* c = qobject_cast<QCheckBox*>(FindVisible(rest));
            if (!c) return Fail("no visible check box " + rest);
            c->setChecked(true);
        } else if (command == "screenshot") {
            QWidget* w = FindVisible(rest.section(' ', 0, 0));
            if (!w) return Fail("nothing visible to grab: " + rest);
            if (!w->grab().save(rest.section(' ', 1))) return Fail("cannot save " + rest);
        } else if (command == "state") {
            QFile f(rest);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Fail("cannot write " + rest);
            QTextStream out(&f);
            out << "FlagFromHostMac=" << FlagFromHostMac << "\nFlagFromHost=" << FlagFromHost
                << "\nSavWidth=" << (main ? main->SavWidth : 0) << "\nSavHeight=" << (main ? main->SavHeight : 0)
                << "\nWelcomeCount=" << (main ? main->WelcomeCount : 0)
                << "\nCancelVisible=" << (main && main->btnCancelPicture->isVisible())
                << "\nFlagResize=" << (main && main->FlagResize)
                << "\nWorkingWidth=" << (main ? main->ImageContainer->Bitmap().Width() : 0) << "\n";
        } else if (command == "quit") {
            tick_.stop();
            QCoreApplication::exit(rest.toInt());
        } else {
            Fail("unknown command " + command);
        }
    }

    TProgram& program_;
    QStringList lines_;
    int index_ = 0;
    QTimer tick_;
    QElapsedTimer clock_;
    bool waiting_ = false;
    bool applying_ = false;
    QString answer_;
    std::vector<std::string> steps_;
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
