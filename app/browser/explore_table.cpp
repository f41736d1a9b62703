/*
 * Holds the explorer's built-in table and the rules for moving through it, without widgets.
 * ExploreEntries cuts the text of ExploreTableText into entries, and TExploreState steps over them
 * by index. Value is the position, while Shown and KeyWord belong to the last entry whose GIF was
 * found; the two can drift apart where GIFs are missing. Previous and Next set the direction
 * first, then leave the search for a present GIF to SetImage.
 */
#include "app/browser/explore_table.h"

#include <charconv>

#include "platform/files/string_list.h"

namespace app {

namespace {

// GIF, description, search words. The seven brush-stroke rows name the
// preset family "Brush Stroke".
const char* const kRows[] = {
    "Crocuses1.gif,You can apply Colored Pencil effect to your images.,Colored Pencil FAA 01",
    "Egypt.gif,You can turn your travel photos into colored pencil drawings.,Colored Pencil",
    "calendula.gif,You can apply very realistic brush-stroke effects after Van Gogh to your images.,Brush Stroke",
    "cliffs.gif,You can adjust your image sharpness.,Sharpen Drawing",
    "flower.gif,You can apply very realistic brush-stroke effects after Van Gogh to your flowers.,Brush Stroke",
    "monument-valley.gif,You can turn your landscapes into pencil sketches.,Sketch",
    "Mountain1.gif,You can apply Oil Paint effects to your images.,Oil Paint",
    "mountains.gif,You can paint your landscapes with watercolors.,Watercolor FAA",
    "mountains-2.gif,You can apply Polar Distortion to your images.,Polar Distortion",
    "orchids-1.gif,You can apply very realistic brush-stroke effects after Van Gogh to your images.,Brush Stroke",
    "P1050706-M.gif,You can add a soft glow to your photos.,Glow",
    "P1070255-R.gif,You can apply very realistic Bokeh effects to your images.,Bokeh Effect",
    "P1100098.gif,You can enhance the colors of your sunset photos.,Sunset",
    "P1100115.gif,You can give your photos a vintage look.,Vintage",
    "P1110099.gif,You can turn your photos into mosaics.,Mosaic",
    "tree.gif,You can turn your photos into pop art.,Pop Art",
    "Trees5.gif,You can enhance the colors of your photos.,Frame",
    "Impressionist 1.gif,You can apply numerous effects like Impressionist style to your images.,Painterly FAA",
    "Watercolor 1.gif,You can apply soft watercolor washes to your images.,Watercolor FAA",
    "Venise.gif,You can apply Watercolor effects to your images.,Watercolor Frame",
    "Colored Pencil 4.gif,You can draw your photos with colored pencils.,Colored Pencil",
    "Horses.gif,You can apply Cartoonize effects to your images.,Cartoonize",
    "Colored Pencil 3.gif,You can apply colored pencil hatching to your images.,Colored Pencil",
    "Church2.gif,You can turn your buildings into pencil sketches.,Pencil Sketch",
    "Colored Pencil 1.gif,You can apply soft colored pencil drawings to your images.,Colored Pencil",
    "Flower Red.gif,You can apply various mask effects to your images.,Chroma Key",
    "horse.gif,You can apply various Watercolor effects to your images.,Watercolor effect FAA",
    "dog.gif,You can emboss your images like metal or stone.,Emboss",
    "lion.gif,You can crystallize your images into colored cells.,Crystallize",
    "Textures1.gif,You can create Textures for Backgrounds.,Backgrounds 2",
    "Fractals.gif,You can create Images with Textures AI for Backgrounds.,Textures AI",
    "bokeh1.gif,You can create Images with Bokeh Textures for Backgrounds.,Bokeh Volume 1",
    "Bokeh2.gif,You can create Images with Bokeh Textures for Backgrounds.,Bokeh Volume 2",
    "bokeh3.gif,You can create Images with Bokeh Textures for Backgrounds.,Bokeh Volume 3",
    "Shader1.gif,You can create Textures with Shaders.,Shaders 1",
    "Shader2.gif,You can create Textures with Shaders.,Shaders 3",
    "Girl.gif,You can beautify portraits with Shaders.,Portraits",
    "tex1.gif,You can apply very realistic brush-stroke effects after Van Gogh to your textures.,Brush Stroke",
    "tex2.gif,You can apply very realistic brush-stroke effects after Van Gogh to your textures.,Brush Stroke",
    "tex3.gif,You can apply very realistic brush-stroke effects after Van Gogh to your textures.,Brush Stroke",
    "starry1.gif,You can apply very realistic brush-stroke effects after Van Gogh to your skies.,Brush Stroke",
    "st1.gif,You can create Starry Textures.,Starry Texture",
    "polartex1.gif,You can create Polar Textures.,Polar Texture",
    "polargrad1.gif,You can create Polar Gradients.,Polar Gradient",
    "over1.gif,You can create Overlay Textures.,Editable 7",
};

}  // namespace

// Joins the rows once, on the first call, and returns the same string from then on; the reference
// stays good until the program ends. The last row gets its CR LF too.
const std::string& ExploreTableText()
{
    static const std::string text = [] {
        std::string t;
        for (const char* row : kRows) t += std::string(row) + "\r\n";
        return t;
    }();
    return text;
}

// Keeps the order of the rows, and that order counts: the settings store an index, so a row
// inserted at the front would make a stored 10 point to what was entry 9. Index 33, the default,
// is bokeh3.gif.
std::vector<TExploreEntry> ExploreEntries()
{
    std::vector<TExploreEntry> entries;
    const std::string& text = ExploreTableText();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line without CR LF runs to the end of the text; start then lies past the end and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        // A row must hold exactly two commas. A comma inside a description would cut it there, and
        // the rest of the description would land in KeyWord in place of the search words.
        const std::vector<std::string> f = platform::SplitStrictCommaText(line);
        TExploreEntry e;
        // Fields a short line does not have stay empty; fields after the third are dropped.
        if (f.size() > 0) e.Gif = f[0];
        if (f.size() > 1) e.Description = f[1];
        if (f.size() > 2) e.KeyWord = f[2];
        entries.push_back(std::move(e));
    }
    return entries;
}

// Turns the stored text into a usable index and falls back to the default for anything else. With
// max 44, " 12 " gives 12 and "+7" gives 7, while "12a", "-1", "45" and an empty text all give 33.
// Only blanks are trimmed, so a tab also leads to the default.
int ExploreValue(const std::string& stored, int max)
{
    size_t b = stored.find_first_not_of(' ');
    size_t e = stored.find_last_not_of(' ');
    // Both searches fail together when the text is empty or all blanks. Tested before the length
    // is worked out, and it ensures that s[0] below exists.
    if (b == std::string::npos) return kExploreDefault;
    const std::string s = stored.substr(b, e - b + 1);
    int value = 0;
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
    // ptr must have reached the end, or trailing characters would pass unnoticed. A number too
    // large for int comes back as an error in ec.
    if (ec != std::errc() || ptr != s.data() + s.size() || value < 0 || value > max) return kExploreDefault;
    return value;
}

// `exists` has to hold a callable: SetImage calls it without a test, and an empty std::function
// throws.
TExploreState::TExploreState(std::vector<TExploreEntry> entries, std::function<bool(const std::string&)> exists)
    : entries_(std::move(entries)), exists_(std::move(exists))
{
}

// Counts from one and follows Value, not Shown: Value 33 reads as "34 of 45", even if that entry's
// GIF is missing.
std::string TExploreState::Counter() const { return std::to_string(Value + 1) + " of " + std::to_string(Max() + 1); }

void TExploreState::SetImage(int index)
{
    // The stepping as a loop: each missing GIF moves one entry on in the
    // direction of the last step, up to either end.
    Value = index;
    // An index outside the table, or an empty table, skips the loop: Value keeps the index, and
    // Shown and KeyWord stay as they were.
    while (Value >= 0 && Value <= Max()) {
        if (exists_(entries_[static_cast<size_t>(Value)].Gif)) {
            // Shown and KeyWord change together, so that the search always uses the words of the
            // animation on view.
            Shown = Value;
            KeyWord = entries_[static_cast<size_t>(Value)].KeyWord;
            return;
        }
        // The end is tested before the step, so Value stays within 0..Max(). Say 43 and 44 are
        // missing and 42 is shown: Next moves Value to 43, then 44, and returns. Shown is still 42
        // with its words, while the counter reads "45 of 45".
        if (FlagNext) {
            if (Value >= Max()) return;
            ++Value;
        } else {
            if (Value <= 0) return;
            --Value;
        }
    }
}

void TExploreState::Previous()
{
    // At entry 0 the position stays, but SetImage still runs and looks at the GIF again.
    if (Value > 0) --Value;
    // Set before SetImage, which reads it to choose the way past missing GIFs. With 10 and 11
    // missing, Previous from 12 arrives at 9; with the flag left true it would come back to 12.
    FlagNext = false;
    SetImage(Value);
}

void TExploreState::Next()
{
    // The counterpart of Previous: the last entry is not passed, and the flag is again set before
    // SetImage.
    if (Value < Max()) ++Value;
    FlagNext = true;
    SetImage(Value);
}

void TExploreState::Wheel(int delta)
{
    // One step for each call, whatever the size of the delta: -120 and -240 both move one entry
    // on.
    if (delta < 0)
        Next();
    else
        Previous();
}

}  // namespace app
