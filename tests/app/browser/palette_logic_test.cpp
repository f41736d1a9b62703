/*
 * Tests the browser's logic without a window: tile captions and sizes, grouping presets into
 * sections, searching, the two recent lists, their storage and the review invitation. Preset paths
 * are the common input; sections and search read them relative to the root folders passed along.
 * The history and last-used lists are plain vectors changed in place, then carried through an ini
 * object by the palette state.
 */
#include "app/browser/palette_logic.h"

#include <gtest/gtest.h>

namespace {

TEST(PaletteLogic, CaptionRules)
{
    struct Case {
        std::string name, line1, line2;
    };
    const Case cases[] = {
        {"Abcdef Ghij Klmnop", "Abcdef", " Ghij Klmnop"},           // 18 characters, line 2 of 12 kept
        {"AbcdefghijKlmnopqrst", "AbcdefghijKlmnopqrst", ""},      // 20 without blank
        {"Abcdef Ghijk", "Abcdef Ghijk", ""},                      // exactly 12
        {"Abcdef Ghijkl", "Abcdef", " Ghijkl"},                    // 13: split
        {"Oil Painting Gentle Strokes", "Oil", " Painting G..."},  // line 2 cut to 11 + "..."
        {"Ab Cdefghijklm", "Ab", " Cdefghijklm"},                  // line 2 of exactly 12
        {"Ab Cdefghijklmn", "Ab", " Cdefghijkl..."},               // line 2 of 13
        {"Éclat Lumière Dorée", "Éclat", " Lumière Do..."},        // counted in characters
    };
    for (const Case& c : cases) {
        const app::TTileCaption caption = app::TileCaption(c.name);
        EXPECT_EQ(caption.Line1, c.line1) << c.name;
        EXPECT_EQ(caption.Line2, c.line2) << c.name;
    }
    // The display name drops the folder and the extension and ends at the first @, so the group
    // and author parts stay out of it.
    EXPECT_EQ(app::PresetDisplayName("/d/Effects/Brush Stroke 5/Starry Night@Brush@Team.vrx"), "Starry Night");
    EXPECT_EQ(app::PresetDisplayName("/d/Plain.vrx"), "Plain");
}

TEST(PaletteLogic, TileLayout)
{
    // The widths fit whole steps of 120 plus 60: 740 holds six steps, giving 720 + 60 = 780, while
    // 100 holds none and gives 60.
    EXPECT_EQ(app::LayoutWidth(740), 780);
    EXPECT_EQ(app::SectionColumns(780), 5);
    // The row count is not rounded up: 7 tiles in 5 columns count as 1.4 rows, so 1.4 * 104 + 120
    // = 265.6.
    EXPECT_DOUBLE_EQ(app::ExpandedSectionHeight(7, 5), 7.0 / 5 * 104 + 120);  // 265.6
    // Narrower than 120: W = 60, still one column (no division by zero).
    EXPECT_EQ(app::LayoutWidth(100), 60);
    EXPECT_EQ(app::SectionColumns(app::LayoutWidth(100)), 1);
    EXPECT_DOUBLE_EQ(app::ExpandedSectionHeight(3, 1), 3 * 104 + 120);
    EXPECT_EQ(app::SectionColumns(app::LayoutWidth(0)), 1);
}

TEST(PaletteLogic, SectionsFollowFoldersAndShareRepeatedOnes)
{
    // Both roots end in a slash, and the category is built from the folders between the root and
    // the file name.
    const std::string data = "/h/Documents/Corvanta QX/Corvanta QX/Data/Tools/";
    const std::string bonus = "/h/Documents/Corvanta/My Bonus Filters Packs/";
    const std::vector<std::string> list = {
        bonus + "Pack A/Effects/One@g@a.vrx",   // a bonus pack repeating the category "Effects"
        bonus + "Pack A/Effects/Two@g@a.vrx",
        bonus + "effects/Three@g@a.vrx",        // differs from "Effects" in case only
        data + "Effects/Brush Stroke 5/Starry@g@a.vrx",
        data + "Effects/Glow@g@a.vrx",
        data + "effects/Low@g@a.vrx",
        data + "Library/Paint Styles/Painterly FAA 01@g@a.vrx",
        data + "Effects/Again@g@a.vrx",
    };
    const std::vector<app::TSection> sections = app::BuildSections(list, data, bonus);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].Category, "Pack A - Effects");
    // The name is the category without blanks and dashes; the window looks its sections up by this
    // form.
    EXPECT_EQ(sections[0].Name, "PackAEffects");
    EXPECT_EQ(sections[0].ListName, "ListBox0");
    EXPECT_EQ(sections[0].Paths.size(), 2u);
    // Folders are matched without regard to case, and the spelling met first, here the bonus
    // pack's, becomes the caption.
    EXPECT_EQ(sections[1].Category, "effects");
    // "Effects" of the data folder joins the bonus pack's "effects" section,
    // also when it comes again after another folder.
    EXPECT_EQ(sections[1].Paths, (std::vector<std::string>{list[2], list[4], list[5], list[7]}));
    EXPECT_EQ(sections[2].Category, "Effects - Brush Stroke 5");
    EXPECT_EQ(sections[2].Name, "EffectsBrushStroke5");
    // The number is the list index of the section's first preset, 3 for the Starry file, and not
    // the section's own position, 2.
    EXPECT_EQ(sections[2].ListName, "ListBox3");
    // Painterly presets are listed in their sections.
    EXPECT_EQ(sections[3].Category, "Library - Paint Styles");
    EXPECT_EQ(sections[3].Paths.size(), 1u);
    // The sum shows that merging sections neither loses a preset nor lists one twice.
    size_t total = 0;
    for (const auto& s : sections) total += s.Paths.size();
    EXPECT_EQ(total, list.size());
}

TEST(PaletteLogic, SearchMatchesPathBelowItsRoot)
{
    // A user named "ann": the home folder must not make everything match.
    const std::string data = "/home/ann/Documents/Corvanta QX/Corvanta QX/Data/Tools/";
    const std::string mine = "/home/ann/Documents/Corvanta/My Filters/";
    // The part of a path up to its root is left out of the match, so both roots must be passed for
    // the home folder to stay out of the results.
    const std::vector<std::string> roots = {data, mine};
    const std::vector<std::string> list = {data + "Effects/Brush Stroke 5/Starry@Brush@Team.vrx",
                                           data + "Effects/Glow@Photo@Team.vrx",
                                           data + "Library/Sketch@Drawing@Anna.vrx"};
    const std::vector<std::string> my = {mine + "My Brush@Own@ann.vrx", mine + "Other@Own@me.vrx"};
    // Case is ignored, and matches from the user's own list come before those from the general
    // list.
    EXPECT_EQ(app::SearchPresets("BRUSH", my, list, roots),
              (std::vector<std::string>{my[0], list[0]}));
    // Matches the author part of the first own preset and, as a substring, the author Anna,
    // although every path here contains /home/ann/.
    EXPECT_EQ(app::SearchPresets("ann", my, list, roots), (std::vector<std::string>{my[0], list[2]}));
    EXPECT_EQ(app::SearchPresets("home", my, list, roots), std::vector<std::string>{});
    // An empty search finds nothing, although an empty string is contained in every path.
    EXPECT_EQ(app::SearchPresets("", my, list, roots), std::vector<std::string>{});
    EXPECT_EQ(app::SearchPresets("photo", my, list, roots), std::vector<std::string>{list[1]});
}

TEST(PaletteLogic, HistoryAndLastUsed)
{
    std::vector<std::string> history;
    // 31 different texts overrun the limit of 29, with the newest kept at the front.
    for (int i = 0; i < 31; ++i) app::AddSearchHistory(history, "text " + std::to_string(i));
    EXPECT_EQ(history.size(), 29u);
    EXPECT_EQ(history.front(), "text 30");
    app::AddSearchHistory(history, "text 20");  // known: no growth, no move
    EXPECT_EQ(history.size(), 29u);
    EXPECT_EQ(history.front(), "text 30");

    std::vector<std::string> mru;
    // 21 paths against a limit of 20: the oldest, /p/0, drops off the end and leaves /p/1 last.
    for (int i = 0; i < 21; ++i) app::MruAddPath(mru, "/p/" + std::to_string(i));
    EXPECT_EQ(mru.size(), 20u);
    EXPECT_EQ(mru.front(), "/p/20");
    EXPECT_EQ(mru.back(), "/p/1");
    // Unlike a repeated search text, a repeated path moves to the front, and its old place is
    // removed so that the size stays 20.
    app::MruAddPath(mru, "/p/5");
    EXPECT_EQ(mru.size(), 20u);
    EXPECT_EQ(mru.front(), "/p/5");
    EXPECT_EQ(std::count(mru.begin(), mru.end(), "/p/5"), 1);
    app::MruAddPath(mru, "/P/5");  // case-sensitive: a different path
    EXPECT_EQ(mru.front(), "/P/5");
}

TEST(PaletteLogic, StateRoundTripsCommasQuotesAndBlanks)
{
    app::TPaletteState state;
    // Commas, quotes and a leading blank are what a list joined or trimmed without quoting would
    // change, so each entry must come back exactly.
    state.History = {"brush, oil", "say \"hi\"", " leading blank", "plain"};
    state.Mru = {"/d/A, B@g@a.vrx", "/d/Q\"uote@g@a.vrx", "/d/Plain Name@g@a.vrx"};
    state.Review = true;
    platform::TMemIniFile ini;
    app::WritePaletteState(ini, state);
    // True is stored as -1 and false as 0, so a reader that tests for 1 would miss a set flag.
    EXPECT_EQ(ini.ReadString("ToolPalette", "Review", ""), "-1");
    // Through the text of the file and back.
    platform::TMemIniFile again;
    // Reading through a second object shows that the text alone carries the state, with nothing
    // left over from the first object's memory.
    again.SetText(ini.GetText());
    const app::TPaletteState back = app::ReadPaletteState(again);
    EXPECT_EQ(back.History, state.History);
    EXPECT_EQ(back.Mru, state.Mru);
    EXPECT_TRUE(back.Review);
    state.Review = false;
    // Writing into the same object again must replace the old flag, not leave -1 behind.
    app::WritePaletteState(ini, state);
    EXPECT_EQ(ini.ReadString("ToolPalette", "Review", ""), "0");
    // A damaged list reads as empty instead of failing.
    ini.WriteString("MRU", "0", "\"open quote");
    EXPECT_TRUE(app::ReadPaletteState(ini).Mru.empty());
}

TEST(PaletteLogic, ReviewInvitationCadence)
{
    // The first invitation falls on load 6 and the next ones 11 loads apart, at 17 and 28; 30
    // loads end before another is due. Setting CountClick to 0, as the window test does, makes the
    // next load due.
    app::TReviewCounter counter;
    std::vector<int> due;
    for (int load = 1; load <= 30; ++load)
        if (counter.Load()) due.push_back(load);
    EXPECT_EQ(due, (std::vector<int>{6, 17, 28}));
}

}  // namespace
