// The about box's two custom controls and the opening of web addresses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "plugin/plugin_controls.h"
#include "plugin/plugin_state.h"
#include "plugin/plugin_windows.h"
#include "plugin/sdk/filter_host.h"
#include "support/qt_application.h"

namespace {

using plugin::ClickableTextCorvanta;
using plugin::MyCheckBoxCorvanta;

// Checks two custom controls by sending them made-up mouse, enter and leave events, and checks how
// a web address is opened. QApplication::sendEvent delivers directly, so colour, underline and
// action counts can be tested on the next line without an event loop. The address test replaces
// the host's suite table with local functions that log addresses and count acquisitions in
// file-level variables, then takes away first the suite and then the table to reach the system
// opener.
class ControlsTest : public ::testing::Test {
protected:
    // Qt requires an application object before a widget is constructed, so it is ensured once
    // ahead of these tests.
    static void SetUpTestSuite() { testing_support::EnsureQApplication("windows_test"); }
    // Just a press reports the left button as held. Moves and releases carry no held button, so a
    // test that means a drag must send the press first.
    static void Send(QWidget* w, QEvent::Type type, QPoint at)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    static void Enter(QWidget* w)
    {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))));
        QApplication::sendEvent(w, &event);
    }
    static void Leave(QWidget* w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
};

// The link is 200 wide, so x = 500 lies outside. Leaving while pressed drops the tracking colour,
// and releasing there neither clicks nor marks the link visited.
TEST_F(ControlsTest, LinkOpensOnlyWhenReleasedInside)
{
    ClickableTextCorvanta link("https://corvanta.example/");
    link.resize(200, 20);
    int clicks = 0;
    link.action = [&](ClickableTextCorvanta*) { ++clicks; };
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::basicClickableTextColor());

    Send(&link, QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::trackingClickableTextColor());
    Send(&link, QEvent::MouseMove, {500, 10});
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::basicClickableTextColor()) << "outside while held";
    Send(&link, QEvent::MouseButtonRelease, {500, 10});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(link.Visited());
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::basicClickableTextColor());

    Send(&link, QEvent::MouseButtonPress, {10, 10});
    // Release need not hit the pressed point; anywhere inside counts as a click.
    Send(&link, QEvent::MouseButtonRelease, {12, 8});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(link.Visited());
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::visitedClickableTextColor());
}

TEST_F(ControlsTest, UnderlineFollowsItsSetting)
{
    // The settings: 0 underlines while the pointer is over the link, 1 in both states, -1 in
    // neither. With -1 the hover is shown by the tracking colour instead.
    struct Case {
        int8_t underlined;
        bool outside, over;
    } cases[] = {{0, false, true}, {1, true, true}, {-1, false, false}};
    for (const Case& c : cases) {
        // The cast makes a failure print the number; an int8_t would be printed as a character.
        SCOPED_TRACE(int(c.underlined));
        // A new link for each setting keeps hover state from reaching the next case.
        ClickableTextCorvanta link("link");
        link.resize(100, 20);
        link.setAlwaysUnderlined(c.underlined);
        EXPECT_EQ(link.UnderlineShown(), c.outside);
        Enter(&link);
        EXPECT_EQ(link.UnderlineShown(), c.over);
        if (c.underlined == -1)
            EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::trackingClickableTextColor());
        else
            EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::basicClickableTextColor());
        Leave(&link);
        EXPECT_EQ(link.UnderlineShown(), c.outside);
        EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::basicClickableTextColor());
    }
}

TEST_F(ControlsTest, DisabledLinkIgnoresTheMouse)
{
    ClickableTextCorvanta link("link");
    link.resize(100, 20);
    int clicks = 0;
    link.action = [&](ClickableTextCorvanta*) { ++clicks; };
    link.setEnabled(false);
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::disableClickableTextColor());
    Send(&link, QEvent::MouseButtonPress, {5, 5});
    Send(&link, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(clicks, 0);
    // A colour set while disabled is remembered but does not show until the link is enabled again.
    link.setNormalColor(QColor(1, 2, 3));
    EXPECT_EQ(link.TextColor(), ClickableTextCorvanta::disableClickableTextColor());
    link.setEnabled(true);
    EXPECT_EQ(link.TextColor(), QColor(1, 2, 3));
}

// One full click makes the state true and runs the action. A second one while disabled turns the
// state back to false, but the action count stays at 1.
TEST_F(ControlsTest, CaptionButtonTogglesButActsOnlyWhenEnabled)
{
    MyCheckBoxCorvanta button;
    button.resize(90, 30);
    button.setMyCaption("Close");
    int actions = 0;
    button.action = [&](MyCheckBoxCorvanta*) { ++actions; };

    Send(&button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(button.isDown());
    Send(&button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(button.state());
    EXPECT_EQ(button.CaptionColor(), QColor(0, 0, 0));

    button.setEnabled(false);
    EXPECT_EQ(button.CaptionColor(), QColor(127, 127, 127));
    Send(&button, QEvent::MouseButtonPress, {5, 5});
    Send(&button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(button.state()) << "the state still toggles";
}

TEST_F(ControlsTest, ToolTipIsRememberedAndRestored)
{
    MyCheckBoxCorvanta button;
    button.setToolTip("tip");
    // Disallowing empties the widget's own tip, so the control has to keep the text elsewhere to
    // bring it back.
    button.AllowToolTip(false);
    EXPECT_TRUE(button.toolTip().isEmpty());
    button.AllowToolTip(true);
    EXPECT_EQ(button.toolTip(), "tip");
}

// --- ShowURL -----------------------------------------------------------------

std::vector<std::string> gBrowsed;
// Switches the suite off without removing the basic suite, which separates the two fallback paths.
bool gOfferFileList = true;
// Acquisitions minus releases; zero after a call means they were paired.
int gAcquired = 0;

// Stores a copy of the text, so the check does not depend on how long the caller's pointer lives.
plugin::sdk::SPErr BrowseUrl(const char* url)
{
    gBrowsed.emplace_back(url);
    return 0;
}
plugin::sdk::PSGetFileListSuite1 gFileList{BrowseUrl};
// Compares the name by content, not by pointer. On refusal it leaves the output and the count
// untouched, so a failed acquire needs no release.
plugin::sdk::SPErr Acquire(const char* name, int32_t, const void** suite)
{
    if (!gOfferFileList || std::string(name) != plugin::sdk::kPSGetFileListSuite)
        return plugin::sdk::kSPSuiteNotFoundError;
    *suite = &gFileList;
    ++gAcquired;
    return 0;
}
plugin::sdk::SPErr Release(const char*, int32_t)
{
    --gAcquired;
    return 0;
}
plugin::sdk::SPBasicSuite gBasic{Acquire, Release};

TEST(ShowURLTest, HostBrowserFirstThenTheSystem)
{
    std::vector<std::string> system;
    // The opener logs into a local vector, so no real browser is started.
    plugin::SetSystemOpener([&](const std::string& url) { system.push_back(url); });

    plugin::sSPBasic = &gBasic;
    gOfferFileList = true;
    plugin::ShowURL("https://corvanta.example/");
    EXPECT_EQ(gBrowsed, std::vector<std::string>{"https://corvanta.example/"});
    // The system opener must stay unused once the host's browser has taken the address.
    EXPECT_TRUE(system.empty());
    EXPECT_EQ(gAcquired, 0);

    // The basic suite is still there but refuses the file-list suite, so the address goes to the
    // system.
    gOfferFileList = false;
    plugin::ShowURL("https://harrowlight.example/");
    EXPECT_EQ(system, std::vector<std::string>{"https://harrowlight.example/"});

    // Without a basic suite there is nothing to ask, and the system list grows to two. This also
    // removes the pointer to the test's table.
    plugin::sSPBasic = nullptr;
    plugin::ShowURL("https://a.example/");
    EXPECT_EQ(system.size(), 2u);
    // The opener captures the local vector by reference, so it must be removed before the vector
    // is destroyed.
    plugin::SetSystemOpener(nullptr);
}

}  // namespace
