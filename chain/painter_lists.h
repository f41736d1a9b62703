// The two brush-stroke catalogues shown by the brush-stroke pickers "cbbs"
// (ListBox1) and "cbbs2" (ListBox2). Each entry has four fields separated by
// ";": a title with a running number, "Inspired by:", the painter or drawing
// medium the style imitates, and the style's code (the base name of its
// brush-stroke maps in the texture packs). A step line stores the whole entry
// text, so the entries are part of the preset format: never change or reorder
// one; the row index also chooses the texture pack.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace chain {

extern const std::array<std::string_view, 39> PainterList;
extern const std::array<std::string_view, 62> PainterList2;

struct TPainterEntry {
    std::string Title;
    std::string Inspired;
    std::string Source;
    std::string Code;
};

// Splits an entry at ";" into its four fields (missing fields stay empty).
TPainterEntry SplitPainterEntry(std::string_view entry);

// The texture pack holding the maps of a row: PainterList rows 0..11 "TP22",
// 12..23 "TP23", 24.. "TP24"; PainterList2 rows 0..26 "TP25", 27..47 "TP26",
// 48.. "TP27".
std::string_view PainterListPack(int row);
std::string_view PainterList2Pack(int row);

}  // namespace chain
