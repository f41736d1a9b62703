// The category sections of the filter editor and the preview's pan and pick
// arithmetic, without a window.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/editor/filter_list.h"
#include "app/editor/filter_list_view.h"
#include "app/editor/preview_view.h"
#include "support/qt_application.h"

namespace {

using namespace app;

// Searches the sections in order and returns the first entry whose name matches exactly, or
// nullptr, which the tests also use to prove that a name is absent. The pointer leads into the
// list that BuiltInFilterSections() hands out, so it is good only as long as that list lives.
const TFilterListEntry* Entry(const std::string& name)
{
    for (const TFilterListSection& s : BuiltInFilterSections())
        for (const TFilterListEntry& e : s.Entries)
            if (e.Name == name) return &e;
    return nullptr;
}

TEST(FilterListSections, IconIndicesFollowTheRunningCountOverTheWholeList)
{
    const struct {
        const char* name;
        int icon;
    } cases[] = {{"From Image Source", 1}, {"Cellular", 14}, {"Glint", 33}, {"Strands", 149}};
    for (const auto& c : cases) {
        const TFilterListEntry* e = Entry(c.name);
        // A missing name has to end the test here, because the next lines dereference the pointer.
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->IconIndex, c.icon) << c.name;
        EXPECT_TRUE(e->Picture.empty()) << c.name;
    }
    // Every plain entry has its own icon in 1..149, none twice.
    std::vector<int> icons;
    for (const TFilterListSection& s : BuiltInFilterSections())
        for (const TFilterListEntry& e : s.Entries)
            if (e.Picture.empty()) icons.push_back(e.IconIndex);
    std::sort(icons.begin(), icons.end());
    // Sorting has put equal numbers side by side, so finding no equal neighbours means no icon is
    // used twice. The first and last elements are then the smallest and largest index.
    EXPECT_EQ(std::adjacent_find(icons.begin(), icons.end()), icons.end());
    EXPECT_EQ(icons.front(), 1);
    EXPECT_EQ(icons.back(), kIconCount);
}

TEST(FilterListSections, AtEntriesShowTheirOwnPictureNamedWithoutBlanks)
{
    const TFilterListEntry* toon = Entry("Toon");
    ASSERT_NE(toon, nullptr);
    EXPECT_EQ(toon->Picture, "Toon");
    // An entry with its own picture carries -1 instead of an icon number, and its Picture is the
    // name with the blanks taken out, as "Banded Swirl" gives "BandedSwirl".
    EXPECT_EQ(toon->IconIndex, -1);
    EXPECT_EQ(Entry("Banded Swirl")->Picture, "BandedSwirl");
    int pictures = 0;
    for (const TFilterListSection& s : BuiltInFilterSections())
        for (const TFilterListEntry& e : s.Entries) pictures += e.Picture.empty() ? 0 : 1;
    EXPECT_EQ(pictures, 33);
}

TEST(FilterListSections, UnofferedEntriesAndHiddenSectionsNeverShow)
{
    for (const char* name : {"Swizzle", "Color Emboss", "Blur", "Bokeh Effect 2", "Sharpen", "Soften"})
        EXPECT_EQ(Entry(name), nullptr) << name;
    const std::vector<std::string> names = ListedFilterNames(BuiltInFilterSections());
    EXPECT_EQ(names.size(), 134u);
    EXPECT_EQ(names.front(), "From Image Source");
    for (const TFilterListSection& s : BuiltInFilterSections()) {
        const bool hidden = s.Name == "Sharpen" || s.Name == "xxxxxx";
        // The comparison works both ways: a section with one of the two names must be hidden, and
        // every other section must be visible.
        EXPECT_EQ(s.Visible, !hidden) << s.Name;
        EXPECT_EQ(s.Header.find('/'), std::string::npos) << s.Name;
    }
}

TEST(FilterListSections, TheBuiltInPicturesHoldAnIconPerIndexAndAPicturePerAtEntry)
{
    // A QPixmap needs a running GUI application, so this comes before the first icon is fetched.
    testing_support::EnsureQApplication("test_app");
    for (int i : {1, 14, 33, kIconCount}) {
        const QPixmap icon = TFilterListView::Icon(i);
        ASSERT_FALSE(icon.isNull()) << i;
        EXPECT_EQ(icon.size(), QSize(kIconWidth, kIconHeight));
    }
    // One past the last index gives a null pixmap.
    EXPECT_TRUE(TFilterListView::Icon(kIconCount + 1).isNull());
    // Neighbouring icons differ.
    EXPECT_NE(TFilterListView::Icon(1).toImage(), TFilterListView::Icon(2).toImage());
    for (const TFilterListSection& s : BuiltInFilterSections())
        for (const TFilterListEntry& e : s.Entries) {
            if (e.Picture.empty()) continue;
            const QPixmap picture = TFilterListView::Picture(e.Picture);
            EXPECT_EQ(picture.size(), QSize(kIconWidth, kIconHeight)) << e.Picture;
        }
}

TEST(FilterListSections, CaptionsSplitLongNamesAtTheirFirstBlank)
{
    const struct {
        const char* name;
        const char* line1;
        const char* line2;
    } cases[] = {{"Mix From Buffer#1", "Mix", " From Buffer#1"},
                 {"Brownian Motion", "Brownian", " Motion"},
                 {"Glass", "Glass", ""},
                 {"Painting 1", "Painting 1", ""},  // 10 characters stay whole
                 {"Kaleidoscopes", "Kaleidoscopes", ""}};
    for (const auto& c : cases) {
        std::string a, b;
        // The blank stays at the start of the second line, so both lines joined give the name
        // again. A long name without a blank stays whole and leaves the second line empty.
        SplitCaption(c.name, a, b);
        EXPECT_EQ(a, c.line1) << c.name;
        EXPECT_EQ(b, c.line2) << c.name;
    }
}

TEST(FilterListSections, ExpandedSectionHeightsFollowTheColumnWidth)
{
    EXPECT_DOUBLE_EQ(SectionHeight(11, 475), 382.5);
    // With the same first argument, a wider column lowers the height: 185 at width 300, but 140 at
    // 600, where the minimum takes over.
    EXPECT_DOUBLE_EQ(SectionHeight(1, 300), 185);
    EXPECT_DOUBLE_EQ(SectionHeight(1, 600), 140);  // at least item height + 60
    // Not even one item fits across a width of 20, and the height must still come out positive.
    EXPECT_GT(SectionHeight(3, 20), 0);            // a column narrower than an item
}

TEST(PreviewArithmetic, APanIsDroppedPerAxisAtTheEdgesAndKeepsTheCropSize)
{
    const platform::TRectF atLeft(0, 50, 300, 350);
    // Pointer to the right (dx < 0) at the left edge: only the vertical move.
    platform::TRectF r = PanSourceRect(atLeft, 800, 600, -10, 20);
    // A step of -10 would put Left at -10, so the horizontal part is dropped while Top still goes
    // from 50 to 70.
    EXPECT_FLOAT_EQ(r.Left, 0);
    EXPECT_FLOAT_EQ(r.Right, 300);
    EXPECT_FLOAT_EQ(r.Top, 70);
    EXPECT_FLOAT_EQ(r.Bottom, 370);
    // Past the right and bottom edges.
    r = PanSourceRect(platform::TRectF(490, 290, 790, 590), 800, 600, 20, 20);
    // A step that would cross an edge is dropped whole, not shortened: 790 + 20 passes 800, and
    // Left stays at 490 although 10 more would fit. Likewise 590 + 20 passes 600, so Top stays at
    // 290.
    EXPECT_FLOAT_EQ(r.Left, 490);
    EXPECT_FLOAT_EQ(r.Top, 290);
    // Inside: both axes move.
    r = PanSourceRect(platform::TRectF(100, 100, 400, 400), 800, 600, 7, -3);
    EXPECT_FLOAT_EQ(r.Left, 107);
    EXPECT_FLOAT_EQ(r.Top, 97);
    EXPECT_FLOAT_EQ(r.Width(), 300);
}

// The fifth argument sets the scale against the control's size: 300 over 300 is 1:1, while 600
// over 300 makes control position 150 land on pixel 300.
TEST(PreviewArithmetic, PickedPixelsFollowTheShownScaleAndStayInsideTheBitmap)
{
    // A 300 x 300 control showing a 300 x 300 bitmap at 1:1.
    EXPECT_EQ(PickPixel(300, 300, 300, 300, 300, 10, 20), QPoint(10, 20));
    // The same control at 1:2 (600): the bitmap fills half, centred.
    EXPECT_EQ(PickPixel(300, 300, 600, 600, 600, 150, 150), QPoint(300, 300));
    // A 200 x 150 picture at 1:1 is centred in the control: offsets 50, 75.
    EXPECT_EQ(PickPixel(300, 300, 200, 150, 300, 50, 75), QPoint(0, 0));
    // Beyond the shown picture: the nearest edge.
    EXPECT_EQ(PickPixel(300, 300, 200, 150, 300, -40, 1000), QPoint(0, 149));
    // Less the offset of 50, x is 950, which is held to the last column, 199; the negative y is
    // held to row 0.
    EXPECT_EQ(PickPixel(300, 300, 200, 150, 300, 1000, -5), QPoint(199, 0));
}

}  // namespace
