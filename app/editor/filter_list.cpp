/*
 * Turns the text of a filter list into sections of entries with captions and icon indexes, and
 * works out how tall a section is when expanded. The parser makes one pass, carrying a line
 * position and a running skip count across sections, so an entry's icon depends on the lines
 * before it. The built-in list goes through the same parser, and the combo's names are read from
 * the parsed result.
 */
#include "app/editor/filter_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chain/catalogue.h"

namespace app {

void SplitCaption(const std::string& name, std::string& line1, std::string& line2)
{
    line1 = name;
    line2.clear();
    if (name.size() <= 10) return;
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) return;
    line1 = name.substr(0, blank);
    // The blank stays at the front of the second line: "Gaussian Blur" gives "Gaussian" and "
    // Blur".
    line2 = name.substr(blank);
}

std::vector<TFilterListSection> ReadFilterSections(std::string_view text)
{
    std::vector<TFilterListSection> sections;
    int position = 0;  // line position in the list written out
    int skipped = 0;   // the running count
    size_t pos = 0;
    bool any = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            TFilterListSection s;
            s.Name = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            s.Header = s.Name;
            if (const size_t slash = s.Header.find('/'); slash != std::string::npos) s.Header.erase(slash, 1);
            // A hidden section is still parsed in full: its lines move the icon positions and its
            // names reach ListedFilterNames.
            s.Visible = s.Name != "Sharpen" && s.Name != "xxxxxx";
            // Each earlier section ended with one empty line.
            if (any) ++position;
            any = true;
            if (s.Name == "/Generators 2" || s.Name == "/TextureAI" || s.Name == "/Bokeh") skipped += 2;
            sections.push_back(std::move(s));
            ++position;  // the header line
            continue;
        }
        if (sections.empty()) continue;
        // The position is taken before any check, so a rejected line still uses one up. With three
        // lines in the first section, the second header is at 5 and its first entry at 6.
        const int index = position++;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name(line.substr(0, eq));
        const std::string_view value = line.substr(eq + 1);
        int number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Text that does not start with a number, or a number too large for int, counts as -1 and
        // drops the entry.
        if (ec != std::errc()) number = -1;
        const bool star = name.find('*') != std::string::npos;
        const bool at = !name.empty() && name.front() == '@';
        const bool offered = number != -1 && name != "Swizzle";
        if (!offered) continue;  // neither listed nor counted
        // An entry with both marks counts once.
        if (star || at) ++skipped;
        if (star) continue;
        TFilterListEntry e;
        e.Number = number;
        if (at) {
            e.Name = name.substr(1);
            for (char c : e.Name)
                if (c != ' ') e.Picture += c;
        } else {
            e.Name = name;
            e.IconIndex = index - skipped;
        }
        SplitCaption(e.Name, e.Line1, e.Line2);
        sections.back().Entries.push_back(std::move(e));
    }
    return sections;
}

const std::vector<TFilterListSection>& BuiltInFilterSections()
{
    // Parsed on the first call only; the reference stays valid until program exit.
    static const std::vector<TFilterListSection> sections = ReadFilterSections(chain::FilterListText());
    return sections;
}

std::vector<std::string> ListedFilterNames(const std::vector<TFilterListSection>& sections)
{
    std::vector<std::string> names;
    for (const TFilterListSection& s : sections)
        for (const TFilterListEntry& e : s.Entries) names.push_back(e.Name);
    return names;
}

double SectionHeight(int count, double columnWidth)
{
    const int w = static_cast<int>(std::nearbyint(columnWidth)) + 5;
    const double extra = w < 350 ? 50 : 0;
    const int columns = std::max(1, w / (108 + 5));
    // Rows are fractional, not rounded up: 7 items at width 340 give w 345, 3 columns and 7 / 3 *
    // 110 + 80 + 50, about 386.7.
    const double height = static_cast<double>(count) / columns * (80 + 30) + 80 + extra;
    return height < 80 + 60 ? 80 + 60 : height;
}

}  // namespace app
