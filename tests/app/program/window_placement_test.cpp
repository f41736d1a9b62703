// Where a window opens on the main window's screen: kept when it fits,
// shrunk and moved inside when it does not, centred when never placed.
#include "app/program/window_placement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, FitTable)
{
    const QRect area(0, 30, 1280, 994);  // a screen without its top bar
    const struct {
        const char* What;
        QRect Frame;
        bool Placed;
        QRect Expected;
    } cases[] = {
        {"fits: kept", {150, 150, 1030, 630}, true, {150, 150, 1030, 630}},
        {"restored partly off to the right and below", {1180, 924, 1030, 630}, true, {250, 394, 1030, 630}},
        {"left of and above the screen", {-300, -50, 740, 480}, true, {0, 30, 740, 480}},
        {"larger than the screen", {100, 100, 2000, 1500}, true, {0, 30, 1280, 994}},
        {"never placed: centred", {0, 0, 740, 480}, false, {270, 287, 740, 480}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::FitWindow(c.Frame, area, c.Placed), c.Expected) << c.What;
}
