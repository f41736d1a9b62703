/*
 * Checks the explorer's table of entries, the reading of its stored position, and the stepping
 * between entries. The stepping tests build a state over the real table with chosen GIFs reported
 * as absent. They compare Value, the position stepped to, with Shown, the entry on display, since
 * the two part when no usable GIF lies ahead.
 */
#include "app/browser/explore_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Turns table indexes into file names, because the state asks for GIFs by name. The lambda holds
// its own copy of the set, as the state still calls it after this function has returned.
app::TExploreState StateWithout(std::set<int> missing)
{
    const std::vector<app::TExploreEntry> entries = app::ExploreEntries();
    std::set<std::string> gone;
    for (int i : missing) gone.insert(entries[static_cast<size_t>(i)].Gif);
    return app::TExploreState(entries, [gone](const std::string& gif) { return !gone.count(gif); });
}

TEST(ExploreTable, TableRows)
{
    const std::vector<app::TExploreEntry> e = app::ExploreEntries();
    ASSERT_EQ(e.size(), 45u);
    EXPECT_EQ(e[0].Gif, "Crocuses1.gif");
    EXPECT_EQ(e[0].KeyWord, "Colored Pencil FAA 01");
    EXPECT_EQ(e[3].Description, "You can adjust your image sharpness.");
    EXPECT_EQ(e[12].KeyWord, "Sunset");
    EXPECT_EQ(e[33].Gif, "bokeh3.gif");
    EXPECT_EQ(e[33].KeyWord, "Bokeh Volume 3");
    EXPECT_EQ(e[44].Gif, "over1.gif");
    EXPECT_EQ(e[44].KeyWord, "Editable 7");
    std::set<std::string> gifs;
    for (const auto& entry : e) {
        EXPECT_FALSE(entry.Description.empty()) << entry.Gif;
        EXPECT_FALSE(entry.KeyWord.empty()) << entry.Gif;
        gifs.insert(entry.Gif);
    }
    // Names must be distinct, or marking one index as missing in StateWithout would hide another
    // entry too.
    EXPECT_EQ(gifs.size(), 45u);
    for (int brush : {2, 4, 9, 37, 38, 39, 40}) EXPECT_EQ(e[static_cast<size_t>(brush)].KeyWord, "Brush Stroke");
}

TEST(ExploreTable, StoredValueReadSafely)
{
    struct Case {
        std::string stored;
        int value;
    };
    // Index 44 is the last accepted value; trailing letters, fractions and numbers too large for
    // an int give 33 instead of a partial or clamped result.
    const Case cases[] = {{"10", 10}, {"0", 0}, {"44", 44}, {"", 33},   {"45", 33},
                          {"-1", 33}, {"3.5", 33}, {"ten", 33}, {"12abc", 33}, {"99999999999", 33}};
    for (const Case& c : cases) EXPECT_EQ(app::ExploreValue(c.stored, 44), c.value) << c.stored;
}

TEST(ExploreTable, FirstStartAndEnds)
{
    app::TExploreState s = StateWithout({});
    s.SetImage(app::ExploreValue("", s.Max()));
    EXPECT_EQ(s.Counter(), "34 of 45");
    EXPECT_EQ(s.KeyWord, "Bokeh Volume 3");
    // Writing Value directly leaves Shown at 33, so the check after Next proves that the display
    // is refreshed even when the position cannot move.
    s.Value = 44;
    s.Next();
    EXPECT_EQ(s.Value, 44);
    EXPECT_EQ(s.Shown, 44);
    s.Value = 0;
    s.Previous();
    EXPECT_EQ(s.Value, 0);
    EXPECT_EQ(s.Shown, 0);
    s.Wheel(-120);
    EXPECT_EQ(s.Value, 1);
    // A zero delta counts as a step back, from 1 to 0.
    s.Wheel(0);
    EXPECT_EQ(s.Value, 0);
}

TEST(ExploreTable, MissingGifsAreSkippedInTheLastDirection)
{
    app::TExploreState s = StateWithout({20});
    s.SetImage(19);
    s.Next();
    EXPECT_EQ(s.Value, 21);
    EXPECT_EQ(s.Shown, 21);
    EXPECT_EQ(s.Counter(), "22 of 45");
    s.Previous();
    EXPECT_EQ(s.Value, 19);

    app::TExploreState end = StateWithout({43, 44});
    end.SetImage(42);
    end.Next();
    // The counter follows Value, which ran on to 44, while Shown and the key word stay with entry
    // 42.
    EXPECT_EQ(end.Counter(), "45 of 45");
    EXPECT_EQ(end.Shown, 42);
    EXPECT_EQ(end.KeyWord, "Polar Texture");

    // Nothing shown yet and the first entries missing going back: no key word.
    app::TExploreState none = StateWithout({0, 1, 2});
    none.SetImage(2);
    EXPECT_EQ(none.Shown, -1);
    EXPECT_EQ(none.KeyWord, "");
    EXPECT_EQ(none.Value, 0);
}

}  // namespace
