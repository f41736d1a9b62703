// The effect explorer's rules without a window: the built-in table
// "FiltersList" (45 lines of GIF file, description, search words), the
// stored position read safely, and the stepping over entries whose GIF is
// missing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

struct TExploreEntry {
    std::string Gif, Description, KeyWord;
};

// The table's text as built in: lines ended by CR LF.
const std::string& ExploreTableText();
// The lines split at "," (strict: no quoting in the table).
std::vector<TExploreEntry> ExploreEntries();

inline constexpr int kExploreDefault = 33;
// "Settings"/"Value": a whole number within 0..max, else the default 33.
int ExploreValue(const std::string& stored, int max);

// The explorer's position and what it shows.
class TExploreState {
public:
    // `exists`: whether an entry's GIF is present.
    TExploreState(std::vector<TExploreEntry> entries, std::function<bool(const std::string& gif)> exists);

    int Max() const { return static_cast<int>(entries_.size()) - 1; }
    int Value = 0;
    bool FlagNext = false;
    // The entry whose GIF and description are shown (-1: none yet).
    int Shown = -1;
    std::string KeyWord;
    // "34 of 45".
    std::string Counter() const;

    // Shows entry `index`, stepping on in the last direction past entries
    // whose GIF is missing, stopping at either end.
    void SetImage(int index);
    void Previous();  // Button2Click
    void Next();      // Button3Click
    // Wheel: a negative delta acts as Next, any other as Previous.
    void Wheel(int delta);
    const std::vector<TExploreEntry>& Entries() const { return entries_; }

private:
    std::vector<TExploreEntry> entries_;
    std::function<bool(const std::string&)> exists_;
};

}  // namespace app
