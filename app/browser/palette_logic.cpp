/*
 * Works out what the preset browser shows and remembers, without widgets. Paths from the preset
 * list become captions and categories, and BuildSections groups them by category; searching works
 * on the same paths with their root folder removed. The search history and the list of recent
 * paths are kept newest first, cut to a maximum length, and written to and read from the settings
 * as a pair of functions that must agree on sections and keys. Comparison without case covers the
 * letters A to Z only.
 */
#include "app/browser/palette_logic.h"

#include <algorithm>
#include <cmath>

#include "platform/files/string_list.h"

namespace app {

std::string ClickHint;
std::string FilterAIFileName;
std::string FilterBokehFileName;

namespace {

// Changes only A to Z and does not depend on the locale. The bytes of other UTF-8 characters pass
// unchanged, so an accented capital does not match its small form.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    // An empty prefix matches nothing, so a folder that is not set never counts as the root of a
    // path.
    return !prefix.empty() && s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

// Byte offsets of the UTF-8 code points of s.
std::vector<size_t> CodePoints(const std::string& s)
{
    // Bytes of the form 10xxxxxx continue a character and are skipped: an "é", stored as C3 A9,
    // adds one offset, not two.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

size_t Length(const std::string& s) { return CodePoints(s).size(); }

// The first n code points.
std::string Head(const std::string& s, size_t n)
{
    // Cuts at the start of code point n, so a character of several bytes is never split.
    const std::vector<size_t> starts = CodePoints(s);
    return n >= starts.size() ? s : s.substr(0, starts[n]);
}

// The closing slash makes a prefix test respect folder borders: "/d/Tools/" does not match
// "/d/Tools2/x". An empty folder stays empty, since a lone "/" would match every absolute path.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string PresetDisplayName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (const size_t at = name.find('@'); at != std::string::npos) name.erase(at);
    return name;
}

// Names of up to 12 characters, and longer ones without a blank, stay on one line. Others break at
// the first blank, which stays at the head of line two and counts there: "Colored Pencil FAA 01"
// gives "Colored" and " Pencil FAA 01", 14 characters, which is shortened to " Pencil FAA...".
TTileCaption TileCaption(const std::string& name)
{
    if (Length(name) <= 12) return TTileCaption{name, std::string()};
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) return TTileCaption{name, std::string()};
    TTileCaption c{name.substr(0, blank), name.substr(blank)};
    if (Length(c.Line2) > 12) c.Line2 = Head(c.Line2, 11) + "...";
    return c;
}

// The integer division drops a part tile, so the width is a whole number of tiles plus 60.
int LayoutWidth(int windowWidth) { return (windowWidth / kTileWidth) * kTileWidth + 60; }

// 900 / 140 is 6.43 and gives 6 columns; a width of 100 would give 0 and is raised to 1.
int SectionColumns(int layoutWidth) { return std::max(1, static_cast<int>(std::trunc(layoutWidth / 140.0))); }

double ExpandedSectionHeight(int tiles, int columns)
{
    return static_cast<double>(tiles) / std::max(1, columns) * kTileHeight + 60 + 60;
}

// With the data folder "/d/Tools", the path "/d/Tools/Art/Oil/x.txt" gives "Art - Oil". At most
// one root is removed, the data folder being tried first. A file lying directly in a root has an
// empty category, and a path outside both roots keeps all its folders.
std::string PresetCategory(const std::string& path, const std::string& dataFolder, const std::string& bonusFolder)
{
    std::string rest = path;
    const std::string data = WithSlash(dataFolder), bonus = WithSlash(bonusFolder);
    if (StartsWithNoCase(rest, data))
        rest = rest.substr(data.size());
    else if (StartsWithNoCase(rest, bonus))
        rest = rest.substr(bonus.size());
    const size_t slash = rest.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    rest.erase(slash);
    std::string category;
    for (char c : rest) {
        if (c == '/')
            category += " - ";
        else
            category += c;
    }
    return category;
}

// "Art - Oil" becomes "ArtOil". Different categories can share a name, "Art-Oil" for one, and
// BuildSections then puts them into one section.
std::string ExpanderName(const std::string& category)
{
    std::string name;
    for (char c : category)
        if (c != ' ' && c != '-') name += c;
    return name;
}

std::vector<TSection> BuildSections(const std::vector<std::string>& filtersList, const std::string& dataFolder,
                                    const std::string& bonusFolder)
{
    std::vector<TSection> sections;
    // An index and not a pointer, because push_back may move the sections in memory.
    int current = -1;
    for (size_t i = 0; i < filtersList.size(); ++i) {
        const std::string category = PresetCategory(filtersList[i], dataFolder, bonusFolder);
        // Neighbouring paths of one category skip the search. Otherwise an earlier section with
        // the same name, case aside, is taken up again, so a category scattered over the list
        // still gets a single section, titled as first spelled.
        if (current < 0 || sections[static_cast<size_t>(current)].Category != category) {
            const std::string key = Lower(ExpanderName(category));
            const auto found = std::find_if(sections.begin(), sections.end(),
                                            [&](const TSection& s) { return Lower(s.Name) == key; });
            if (found != sections.end()) {
                current = static_cast<int>(found - sections.begin());
            } else {
                // i is the place of the section's first path in the list, so no two sections get
                // the same ListBox name.
                sections.push_back(TSection{category, ExpanderName(category), "ListBox" + std::to_string(i), {}});
                current = static_cast<int>(sections.size()) - 1;
            }
        }
        sections[static_cast<size_t>(current)].Paths.push_back(filtersList[i]);
    }
    return sections;
}

// Removes the first root that fits. Otherwise a word that occurs in the root folder's own name
// would find every preset below it. With nested roots their order decides.
std::string SearchablePath(const std::string& path, const std::vector<std::string>& roots)
{
    for (const std::string& root : roots) {
        const std::string r = WithSlash(root);
        if (StartsWithNoCase(path, r)) return path.substr(r.size());
    }
    return path;
}

std::vector<std::string> SearchPresets(const std::string& text, const std::vector<std::string>& myFilters,
                                       const std::vector<std::string>& filtersList,
                                       const std::vector<std::string>& roots)
{
    std::vector<std::string> hits;
    if (text.empty()) return hits;
    const std::string needle = Lower(text);
    // Hits from myFilters come first, and a path in both lists is found twice. The text is matched
    // as it stands, anywhere in the path, folder names and extension included.
    for (const auto* list : {&myFilters, &filtersList})
        for (const std::string& path : *list)
            if (Lower(SearchablePath(path, roots)).find(needle) != std::string::npos) hits.push_back(path);
    return hits;
}

void AddSearchHistory(std::vector<std::string>& history, const std::string& text)
{
    // A text already present keeps its place and is not moved to the front, unlike in MruAddPath.
    if (text.empty() || std::find(history.begin(), history.end(), text) != history.end()) return;
    history.insert(history.begin(), text);
    // When the new text makes it 30, the oldest goes and 29 remain.
    if (history.size() >= 30) history.pop_back();
}

void MruAddPath(std::vector<std::string>& mru, const std::string& path)
{
    // A known path moves to the front instead of appearing twice. `path` must not refer to an
    // element of `mru`, as the erase shifts the elements before the insert reads it.
    const auto found = std::find(mru.begin(), mru.end(), path);
    if (found != mru.end()) mru.erase(found);
    mru.insert(mru.begin(), path);
    if (mru.size() > static_cast<size_t>(kMaxMru)) mru.resize(kMaxMru);
}

void WritePaletteState(platform::TMemIniFile& ini, const TPaletteState& state)
{
    ini.WriteString("ToolPalette", "ComboEdit1", platform::JoinStrictCommaText(state.History, true));
    ini.WriteString("ToolPalette", "Review", state.Review ? "-1" : "0");
    ini.WriteString("MRU", "0", platform::JoinStrictCommaText(state.Mru, true));
}

namespace {

std::vector<std::string> ReadList(const platform::TMemIniFile& ini, const char* section, const char* key)
{
    const std::string text = ini.ReadString(section, key, "");
    if (text.empty()) return {};
    try {
        std::vector<std::string> items = platform::SplitStrictCommaText(text);
        // Empty items are dropped, so "a,,b" reads as two entries.
        items.erase(std::remove(items.begin(), items.end(), std::string()), items.end());
        return items;
    } catch (const std::exception&) {
        return {};  // a damaged list reads as empty
    }
}

}  // namespace

TPaletteState ReadPaletteState(const platform::TMemIniFile& ini)
{
    TPaletteState s;
    s.History = ReadList(ini, "ToolPalette", "ComboEdit1");
    // The file may hold more than the limit; with the newest in front, the cut takes the oldest.
    if (s.History.size() > static_cast<size_t>(kMaxHistory)) s.History.resize(kMaxHistory);
    s.Mru = ReadList(ini, "MRU", "0");
    if (s.Mru.size() > static_cast<size_t>(kMaxMru)) s.Mru.resize(kMaxMru);
    s.Review = ini.ReadBool("ToolPalette", "Review", false);
    return s;
}

// Returns true once in every 11 calls after a reset: from 10, ten calls count down to 0 and return
// false, and the next goes below 0, sets 10 again and returns true.
bool TReviewCounter::Load()
{
    --CountClick;
    if (CountClick < 0) {
        CountClick = 10;
        return true;
    }
    return false;
}

}  // namespace app
