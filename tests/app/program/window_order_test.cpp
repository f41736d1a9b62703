// The program's window order on the offscreen platform: a modal window is
// made a transient of the window in front (not of its Qt parent), and when it
// closes the window in front gets the focus back, also through nested modal
// windows and when the window it was opened from has gone meanwhile.
#include "app/program/window_order.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QWindow>
#include <functional>
#include <memory>

#include "support/qt_application.h"

namespace {

// Runs the event loop until `done` holds (at most 5 s); returns whether it does.
bool PumpUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(5000);
    while (!done() && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class WindowOrderTest : public testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        order = std::make_unique<app::TWindowOrder>();
        main = std::make_unique<QWidget>(nullptr, Qt::Window);
        palette = std::make_unique<QWidget>(nullptr, Qt::Tool);
        editor = std::make_unique<QWidget>(nullptr, Qt::Window);
        for (QWidget* w : {main.get(), palette.get(), editor.get()}) w->resize(200, 100);
    }
    void TearDown() override
    {
        editor.reset();
        palette.reset();
        main.reset();
        order.reset();
    }
    static void Activate(QWidget* w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(PumpUntil([w] { return QApplication::activeWindow() == w; }));
    }
    // A modal dialog whose Qt parent is the main window, as the dialog host
    // and the message boxes have.
    std::unique_ptr<QDialog> ModalOfMain()
    {
        auto dialog = std::make_unique<QDialog>(main.get());
        dialog->setModal(true);
        dialog->resize(120, 80);
        return dialog;
    }

    std::unique_ptr<app::TWindowOrder> order;
    std::unique_ptr<QWidget> main, palette, editor;
};

TEST_F(WindowOrderTest, NestedModalWindowsStandOverTheWindowInFrontAndGiveItTheFocusBack)
{
    Activate(main.get());
    Activate(editor.get());
    auto host = ModalOfMain();
    host->show();
    EXPECT_EQ(host->windowHandle()->transientParent(), editor->windowHandle());
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == host.get(); }));
    auto box = ModalOfMain();
    box->show();
    EXPECT_EQ(box->windowHandle()->transientParent(), host->windowHandle());
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == box.get(); }));

    box->hide();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == host.get(); }));
    host->hide();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == editor.get(); }));
    EXPECT_EQ(order->Front(), editor.get());
}

// The preset browser's click: the editor shows and the browser hides before
// the click's question opens; its answer gives the focus to the editor.
TEST_F(WindowOrderTest, AModalWindowOpenedFromAWindowThatHidSinceReturnsToTheWindowNowInFront)
{
    Activate(main.get());
    Activate(palette.get());
    editor->show();
    palette->hide();
    auto review = ModalOfMain();
    review->show();
    EXPECT_EQ(review->windowHandle()->transientParent(), editor->windowHandle());
    review->hide();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == editor.get(); }));
}

TEST_F(WindowOrderTest, RaisingOrActivatingAWindowBringsItToTheFront)
{
    Activate(main.get());
    Activate(editor.get());
    main->raise();
    EXPECT_EQ(order->Front(), main.get());
    Activate(editor.get());
    EXPECT_EQ(order->Front(), editor.get());
    // Hidden windows, and the one asked about, are passed over.
    EXPECT_EQ(order->Front(editor.get()), main.get());
    editor->hide();
    EXPECT_EQ(order->Front(), main.get());
}

}  // namespace
