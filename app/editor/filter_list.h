// The category sections of the filter editor, from the built-in filter list
// "FILTERLIST", without widgets: which entries are listed (no "*", no number
// -1, never "Swizzle"), their two-line captions, the icon of the icon sheet
// each shows (or, for an "@" entry, the name of its own picture), the
// sections that are never visible ("Sharpen", "xxxxxx"), and the height of
// an expanded section laid out in the middle column.
//
// Icon index of a plain entry: its line's position in the list written out
// section by section (header, entries, one empty line), less a running count
// that grows by 1 for each offered "*" or "@" entry met (entries numbered -1
// and "Swizzle" do not count) and by 2 at the start of the sections
// "/Generators 2", "/TextureAI" and "/Bokeh".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

struct TFilterListEntry {
    std::string Name;     // the filter (step) name, without "@"
    int Number = 0;       // the list's number (page or page x 1000)
    int IconIndex = -1;   // index in the icon sheet; -1 for an "@" entry
    std::string Picture;  // "@" entries: the picture's name (blanks removed)
    std::string Line1, Line2;
};

struct TFilterListSection {
    std::string Name;    // as in the list ("/Source")
    std::string Header;  // shown ("Source")
    bool Visible = true;
    std::vector<TFilterListEntry> Entries;  // the listed ones
};

// The two caption lines of a filter name.
void SplitCaption(const std::string& name, std::string& line1, std::string& line2);

// The sections of a filter list text; the built-in one without argument.
std::vector<TFilterListSection> ReadFilterSections(std::string_view filterListText);
const std::vector<TFilterListSection>& BuiltInFilterSections();

// The listed names in list order (the items of the filter combo box).
std::vector<std::string> ListedFilterNames(const std::vector<TFilterListSection>& sections);

// Height of an expanded section of `count` items in a middle column
// `columnWidth` wide (items 108 x 80).
double SectionHeight(int count, double columnWidth);

// The icon sheet: 149 icons of 64 x 42 (index 0 unused, so 150 rows).
inline constexpr int kIconWidth = 64;
inline constexpr int kIconHeight = 42;
inline constexpr int kIconCount = 149;

}  // namespace app
