// The slider caption rule and the page lookup of the filter editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/page_lookup.h"
#include "app/editor/controls/track_bar_view.h"
#include "chain/catalogue.h"

using namespace app;

// Feeds caption and value pairs to SetCaption: the number after the colon is added or replaced
// while the unit survives. "Smoothness : 15 %" with 40 must lose the 15 and become "Smoothness :
// 40 %". The degree sign joins the number without a space, and a caption without a colon gains
// one.
TEST(FilterEditorCaption, SetCaptionTable)
{
    struct Case {
        const char* caption;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"Smoothness : %", 15, "Smoothness : 15 %"},
        {"Smoothness : 15 %", 40, "Smoothness : 40 %"},
        {"Angle : \u00B0", 90, "Angle : 90\u00B0"},
        {"Angle 1 : \u00B0", -360, "Angle 1 : -360\u00B0"},
        {"Angle 1 : -360\u00B0", 45, "Angle 1 : 45\u00B0"},
        {"Cell Size :", 10, "Cell Size : 10"},
        {"Cell Size : 10", 7, "Cell Size : 7"},
        {"Radius : px", 250, "Radius : 250 px"},
        {"Radius : 250 px", 3, "Radius : 3 px"},
        {"Amount : % ", 1, "Amount : 1 %"},
        {"Power : ", 20, "Power : 20"},
        {"Blue/Green :", 128, "Blue/Green : 128"},
        {"No colon", 3, "No colon : 3"},
    };
    // The caption goes in through fromUtf8 and comes back through toStdString, which also gives
    // UTF-8, so the degree sign compares byte for byte. The input caption is streamed to tell
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(SetCaption(QString::fromUtf8(c.caption), c.value).toStdString(), c.expected) << c.caption;
}

TEST(FilterEditorCaption, ALongerOldTailIsRemovedAsAWhole)
{
    QString caption = "Size : %";
    std::vector<std::string> shown;
    // Each result is the next input, as on a live label. The step from 100 back to 5 matters most:
    // a rule that cut just as many characters as the new number has would leave old digits behind.
    for (int v : {5, 100, 5}) {
        caption = SetCaption(caption, v);
        shown.push_back(caption.toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Size : 5 %", "Size : 100 %", "Size : 5 %"}));
}

// Page 0 is an ambiguous answer: "Outline" gets it, and so does a name the list does not have. A
// caller cannot tell a miss from page 0, whereas -1 means there is no page to show.
TEST(FilterEditorPageLookup, NamedCases)
{
    EXPECT_EQ(FilterPage("Painting 3"), 44);
    EXPECT_EQ(FilterPage("Glint"), 36);
    EXPECT_EQ(FilterPage("Gaussian Blur 2"), 3);  // listed as "@Gaussian Blur 2=3"
    EXPECT_EQ(FilterPage("Bokeh Texture"), 96);
    EXPECT_EQ(FilterPage("Texture AI"), 96);
    EXPECT_EQ(FilterPage("painting 3"), 44);  // names compared without regard to case
    EXPECT_EQ(FilterPage("Outline"), 0);
    EXPECT_EQ(FilterPage("Strands"), 31);
    EXPECT_EQ(FilterPage("No Such Filter"), 0);
    EXPECT_EQ(FilterPage("Blur"), -1);  // not offered: no page to show
}

TEST(FilterEditorPageLookup, OverAGivenListFirstLineWinsAndBadNumbersGiveNone)
{
    // "One" and "one" match without regard to case, so the answer 2 rather than 7 shows that the
    // earlier line wins across sections. "Two" has a value that is no number and yields 0.
    const std::string list = "[A]\r\nOne=2000\r\nTwo=x\r\n\r\n[B]\r\none=7\r\n@Three=5000\r\nThree=9\r\n";
    EXPECT_EQ(FilterPage(list, "One"), 2);
    EXPECT_EQ(FilterPage(list, "Two"), 0);
    EXPECT_EQ(FilterPage(list, "Three"), 9);  // the plain name before the "@" one
    EXPECT_EQ(FilterPage(list, "A"), 0);      // a section header is no entry
}

TEST(FilterEditorPageLookup, EveryListedFilterGetsThePageTheCatalogueGivesItsStep)
{
    // The catalogue (resources/controls.json) names the steps of each page;
    // the filter list (resources/filter_list.ini) numbers them: they agree.
    const std::string& text = chain::FilterListText();
    const chain::TCatalogue& catalogue = chain::TCatalogue::BuiltIn();
    // Counts the names really compared. Without it the test would pass even if the skips below
    // dropped the whole list.
    int checked = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // A last line without a line end runs to the end of the text; pos then lands beyond the
        // size and ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty() || line[0] == '[' || line.find('*') != std::string::npos) continue;
        std::string name = line.substr(0, line.find('='));
        // The catalogue is asked for the name without its "@", and FilterPage must find the entry
        // by that plain name too.
        if (!name.empty() && name[0] == '@') name.erase(0, 1);
        const int page = catalogue.PageOfStep(name);
        if (page < 0) continue;  // no step of that name (not offered)
        EXPECT_EQ(FilterPage(name), page) << name;
        ++checked;
    }
    EXPECT_GT(checked, 120);
}
