#include "app/dialogs/submission_view.h"

#include <gtest/gtest.h>

using app::TSourceView;
using app::TSourceViewRect;

TEST(SubmissionView, ZoomedWindowPansInsideThePicture)
{
    TSourceView v;
    v.Init(true, 800, 800, 800, 800);
    EXPECT_EQ(v.SourceRect(800, 800, 1), (TSourceViewRect{272, 272, 528, 528}));
    // Dragging right by 10 and up by 4 moves the window left and down.
    v.Drag(10, -4);
    EXPECT_EQ(v.SourceRect(800, 800, 1), (TSourceViewRect{262, 276, 518, 532}));
    // Never beyond the edges: a drag past the left or bottom edge is ignored
    // on that axis, the other axis still moves.
    v.Drag(300, 10);
    EXPECT_EQ(v.SourceRect(800, 800, 1), (TSourceViewRect{262, 266, 518, 522}));
    v.Drag(-5, -400);
    EXPECT_EQ(v.SourceRect(800, 800, 1), (TSourceViewRect{267, 266, 523, 522}));
    // A picture smaller than the window on one axis: that axis whole.
    v.Init(true, 800, 200, 800, 800);
    EXPECT_EQ(v.SourceRect(800, 200, 1), (TSourceViewRect{272, 0, 528, 200}));
}

TEST(SubmissionView, FullViewShowsEverythingAndDoesNotPan)
{
    TSourceView v;
    v.Init(false, 800, 800, 800, 800);
    EXPECT_EQ(v.SourceRect(800, 800, 2), (TSourceViewRect{0, 0, 1600, 1600}));
    v.Drag(-30, -30);
    EXPECT_EQ(v.SourceRect(800, 800, 2), (TSourceViewRect{0, 0, 1600, 1600}));
    EXPECT_EQ(v.Stored(), (TSourceViewRect{0, 0, 800, 800}));
}
