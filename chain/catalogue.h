// The parameter-control catalogue: the 98 parameter pages of the filter
// editor, the step names each page serves and the named controls of each page
// (kind, range, step, default, caption, items, initial gradient, radio group).
//
// The catalogue is data: resources/controls.json, built into this library.
// From it come the controls model (chain/controls.h) and the built-in table
// "FilterMacro" (page text = the page's control names, each followed by ",")
// that fixes the order in which a step line lists its parameters. The built-in
// filter list "FILTERLIST" (category sections of "filter name=page number")
// is carried alongside, as resources/filter_list.ini.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bitmap.h"

namespace chain {

using platform::TAlphaColor;

enum class TControlKind {
    TrackBar,        // "Slider..." / "TrackBar...": real value in [Min, Max], rounded to Step
    CheckBox,        // "CheckBox..."
    RadioButton,     // "RadioButton...", one group per page
    ColorButton,     // "cb" + a number ("cb1", "cb36b", "cb97fc")
    List,            // "cb" + anything else ("cbg", "cbBlendMode1"): items and a chosen index
    GradientEditor,  // "GradientEditor1".."GradientEditor5": gradient text
    SpinBox,         // "SpinBox1": real value in [Min, Max]
    BrushPicker,     // "cbbs" / "cbbs2": a row of a brush-stroke catalogue
    PreviewBox,      // "AutoPreview": the editor's own "Preview" check box
};

// Where a list takes its items when the editor is created.
enum class TItemSource {
    Fixed,                    // the items of the catalogue
    BlendModes,               // every blend-mode name, "Normal" first
    BlendModesWithoutNormal,  // the blend-mode names without "Normal"
    ColorProfiles,            // filled by the colour-profile step
    Shaders,                  // filled by the shader step
    PainterList,              // the first brush-stroke catalogue
    PainterList2,             // the second brush-stroke catalogue
};

struct TControlDef {
    std::string Name;
    TControlKind Kind = TControlKind::TrackBar;
    int Page = -1;
    std::string Caption;
    // Track bar and spin box.
    double Min = 0, Max = 100, Step = 0, Default = 0;
    // Check box, radio button, preview box: Default 0 or 1. List, brush
    // picker: Default is the chosen index at creation.
    std::string Group;               // radio button
    std::vector<std::string> Items;  // list with fixed items
    TItemSource ItemSource = TItemSource::Fixed;
    TAlphaColor DefaultColor = 0;  // colour button
    std::string DefaultGradient;   // gradient editor
};

struct TPageDef {
    int Index = 0;
    std::string Text;                   // the "FilterMacro" key
    std::vector<std::string> Steps;     // step names the page serves
    std::vector<TControlDef> Controls;  // in "FilterMacro" order
};

class ECatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCatalogue {
public:
    // Reads a catalogue from its JSON text; raises ECatalogueError naming the
    // page or control that is malformed.
    static TCatalogue Parse(std::string_view json);

    // The catalogue built into the program (parsed once).
    static const TCatalogue& BuiltIn();

    const std::vector<TPageDef>& Pages() const { return pages_; }
    const TPageDef* Page(int index) const;
    const TPageDef* PageByText(std::string_view text) const;
    // The page a step name uses (exact, case-sensitive), -1 for none.
    int PageOfStep(std::string_view step) const;
    const TControlDef* Control(std::string_view name) const;
    size_t ControlCount() const { return controls_.size(); }

    // The table "FilterMacro": one line per page, page text "=" and the
    // page's control names each followed by ",".
    std::vector<std::string> FilterMacro() const;

private:
    std::vector<TPageDef> pages_;
    std::unordered_map<std::string, std::pair<int, int>> controls_;  // name -> page, position
    std::unordered_map<std::string, int> steps_;
};

// The kind a control name announces by its beginning ("Slider", "TrackBar",
// "CheckBox", "RadioButton", "cb" with a number, "cbbs"/"cbbs2", other "cb",
// "GradientEditor", "SpinBox", "AutoPreview"); false when none does.
bool KindOfName(std::string_view name, TControlKind& kind);

// Whether the one or two characters after a name's first two read as a whole
// number ("cb1", "cb36b", "cb97fc"): after "cb", the mark of a colour button.
bool NumberFollowsFirstTwo(std::string_view name);

// The built-in table "FilterMacro" as a string list, made from the built-in
// catalogue, and the value of one page's line (the page text compared without
// regard to case; empty when there is none).
const std::vector<std::string>& FilterMacro();
std::string FilterMacroValue(std::string_view pageText);

// The texts built into the library.
std::string_view BuiltInControlsJson();
// The filter list "FILTERLIST" in ini form, lines separated by CR LF.
const std::string& FilterListText();

}  // namespace chain
