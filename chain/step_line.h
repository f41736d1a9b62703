// The step line codec: one step of a chain as text, and the conversions
// between a step line and the parameter controls.
//
// A step line is the step name ("*" first when the step is switched off),
// "=", then a strict comma text of items "name=value", one per control that
// "FilterMacro" lists for the step's page, in that order, each followed by
// ",", and last "Variant=" with the step's variant. Lists and brush-stroke
// pickers are written as a quoted pair ("cbg=Glass002" in double quotes, an
// inner double quote doubled); a gradient value holds one comma and fills two
// items. Numbers use "." whatever the locale, colours are unsigned decimal
// ARGB. A stored line may be enclosed in double quotes as a whole; every
// reader accepts both forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chain/controls.h"
#include "platform/files/string_list.h"

namespace chain {

struct TChainHost;

// A step line that cannot be applied: the message names the line and what is
// wrong with it. The controls are left as they were.
class EStepLineError : public platform::EConvertError {
public:
    using platform::EConvertError::EConvertError;
};

// The six steps whose line carries the gradient of their page.
bool IsGradientStep(std::string_view stepName);

// A line without its whole-line quotes ("\"Gain=...\"" -> "Gain=..."); a
// line that opens such a quote without closing it raises EStepLineError.
std::string UnquoteStepLine(std::string_view line);

// The step name of a line: before the first "=", without whole-line quotes
// and without the switch-off "*".
std::string StepNameOfLine(std::string_view line);

// Checks gradient text: "$" and eight hexadecimal digits per stop, ",", then
// "$" and four hexadecimal digits per stop, as many offsets as colours
// (1 to 51 stops).
bool IsGradientText(std::string_view text);

class TStepCodec {
public:
    explicit TStepCodec(TControls& controls);

    TControls& Controls() { return *controls_; }
    const TControls& Controls() const { return *controls_; }

    // The filter shown in the editor (the filter combo's text) and its
    // parameter page (the active tab), -1 when none.
    std::string FilterName;
    int ActivePage = -1;
    // Variant of the step being encoded or run (0..9999) and the variation
    // factor (1000, never changed).
    int32_t VariantX = 0;
    int32_t VariationX = 1000;

    // Shows a filter: FilterName := name and ActivePage := the page the
    // catalogue gives that step (-1 for an unknown name).
    void SelectFilter(std::string_view name);

    // The step line of the shown filter from the current controls and
    // VariantX; empty when no filter is shown.
    std::string FilterToMacro() const;

    // Writes the values of a step line into the controls, as program writes
    // (no change it makes may request a run). With withVariant, VariantX
    // takes the line's variant, Rnd's RandSeed := Round(VariantX x
    // VariationX / 1000) and the random key and noise tables are redrawn
    // (chain::InitRandom). Unknown names, list texts that are not among the
    // items and brush-stroke entries not in the catalogue change nothing.
    // A damaged line (open quote, a value that is not decimal text, NaN or
    // infinity, a gradient without its second item, malformed gradient text)
    // raises EStepLineError naming the line; nothing has changed then.
    void MacroToFilter(std::string_view line, bool withVariant);
    // Rnd's RandSeed := Round(VariantX x VariationX / 1000), then the random
    // key and noise tables are redrawn from it (chain::InitRandom).
    void SeedFromVariant() const;

    // Connects a chain model's host to this codec: FilterName, FilterToMacro,
    // SetVariantX and LoadStep (SelectFilter, check boxes CheckBox43 and
    // CheckBox47 on, then MacroToFilter with the variant; a damaged line
    // leaves the two boxes as they were). ExeFilter, ClearColorPick and
    // ReportError are left as they are.
    void BindChainHost(TChainHost& host);

private:
    std::string EncodeItem(const std::string& name) const;

    TControls* controls_;
};

}  // namespace chain
