// The preset browser's rules without a window: display names and the
// two-line tile captions, the section layout, the categories of the preset
// lists (one section per folder, repeated or case-differing folders sharing
// one), the search over paths relative to their root folder, the search
// history and the last-used list, and how they are stored in the settings
// file.
#pragma once

#include <string>
#include <vector>

#include "platform/files/ini_file.h"

namespace app {

// The picked preset's display name, and its path for the download page.
extern std::string ClickHint;
extern std::string FilterAIFileName;
extern std::string FilterBokehFileName;

// Preset file name without folder and extension, cut before the first "@".
std::string PresetDisplayName(const std::string& path);

struct TTileCaption {
    std::string Line1, Line2;
    bool operator==(const TTileCaption&) const = default;
};
// Names longer than 12 characters split at their first blank (the blank
// starts line 2); a line 2 longer than 12 becomes its first 11 characters
// and "...". Characters are counted as UTF-8 code points.
TTileCaption TileCaption(const std::string& name);

inline constexpr int kTileWidth = 120;
inline constexpr int kTileHeight = 104;
inline constexpr int kCollapsedHeight = 25;
// W := (width div 120) x 120 + 60.
int LayoutWidth(int windowWidth);
// Trunc(W / 140), at least 1 (a window narrower than 120 still has one).
int SectionColumns(int layoutWidth);
// tiles / columns x 104 + 120 (a real division).
double ExpandedSectionHeight(int tiles, int columns);

// One category section of the browser.
struct TSection {
    std::string Category;  // "Effects - Brush Stroke 5"
    std::string Name;      // expander name: the category without blanks and "-"
    std::string ListName;  // "ListBox" + index of its first preset in the list
    std::vector<std::string> Paths;
};
// The category of a preset path: the folder part of the path relative to
// `dataFolder` (presets of the data folder, "/Data/Tools/" of ToolsPath) or
// to `bonusFolder`, every "/" as " - ". Empty for a preset in the root.
std::string PresetCategory(const std::string& path, const std::string& dataFolder, const std::string& bonusFolder);
std::string ExpanderName(const std::string& category);
// Sections in list order. A category met again later, or one differing only
// in letter case from an existing one (same expander name without regard to
// case), adds its presets to the existing section.
std::vector<TSection> BuildSections(const std::vector<std::string>& filtersList, const std::string& dataFolder,
                                    const std::string& bonusFolder);

// The path a search looks at: the part after the first root folder that
// holds it (data folder, bonus-pack folder, the user's preset folder), else
// the path itself. So the user's home and account names never match.
std::string SearchablePath(const std::string& path, const std::vector<std::string>& roots);
// Hits of a search, My Filters first, then the preset list, in order.
std::vector<std::string> SearchPresets(const std::string& text, const std::vector<std::string>& myFilters,
                                       const std::vector<std::string>& filtersList,
                                       const std::vector<std::string>& roots);

inline constexpr int kMaxHistory = 29;
// A new text goes to the head; at 30 items the last is dropped.
void AddSearchHistory(std::vector<std::string>& history, const std::string& text);
inline constexpr int kMaxMru = 20;
// Moves or inserts the path at the head; at most 20 remain.
void MruAddPath(std::vector<std::string>& mru, const std::string& path);

// The browser's state in the settings file.
struct TPaletteState {
    std::vector<std::string> History;  // "ToolPalette"/"ComboEdit1"
    bool Review = false;               // "ToolPalette"/"Review"
    std::vector<std::string> Mru;      // "MRU"/"0"
};
void WritePaletteState(platform::TMemIniFile& ini, const TPaletteState& state);
TPaletteState ReadPaletteState(const platform::TMemIniFile& ini);

// Review invitations: after the 6th successful load, then every 11th.
struct TReviewCounter {
    int CountClick = 5;
    // One successful load; true when the invitation is due now.
    bool Load();
};

}  // namespace app
