// The parameter controls of the filter editor as a model: every named control
// of the catalogue with its current value. Step adapters read their
// parameters from it by name; the step-line codec writes into it; the
// editor's widgets are views of it.
//
// Every change is told to the connected handlers together with who wrote it:
// the user (a widget) or the program (a step line applied, a list filled).
// Only a user's change may request a run. Inside a TProgramWrite scope every
// change is reported as the program's, whatever writer the call names, so a
// cascade (a radio group switching, a list box following its choice) can
// never start a run while a step line is being applied.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chain/catalogue.h"

namespace chain {

enum class TWriter { User, Program };

struct TControl {
    std::string Name;
    TControlKind Kind = TControlKind::TrackBar;
    int Page = -1;
    std::string Caption;
    // Track bar and spin box.
    double Min = 0, Max = 100, Step = 0;
    double Value = 0;
    // Check box, radio button, preview box.
    bool Checked = false;
    std::string Group;
    // Colour button.
    TAlphaColor Color = 0;
    // List and brush picker: the items and the chosen index (-1 for none).
    std::vector<std::string> Items;
    int ItemIndex = -1;
    // Gradient editor: the gradient text.
    std::string GradientText;

    // The chosen item's text; empty when nothing is chosen.
    std::string ItemText() const;
};

class EControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TControls {
public:
    using THandler = std::function<void(const TControl&, TWriter)>;

    // All controls of the catalogue at their defaults, with the lists filled
    // as at the creation of the editor: the blend-mode lists from
    // pixel::BlendModeList, the brush pickers from PainterList/PainterList2
    // (row 0 chosen). The colour-profile list "cbcc" and the shader list
    // "cbsh" start empty (index -1) until their owners call SetItems.
    explicit TControls(const TCatalogue& catalogue = TCatalogue::BuiltIn());

    const TCatalogue& Catalogue() const { return *catalogue_; }
    const std::vector<TControl>& All() const { return controls_; }
    const TControl* Find(std::string_view name) const;
    // Raises EControlError for an unknown name.
    const TControl& At(std::string_view name) const;

    // Readers by name (raise EControlError for an unknown name).
    double Value(std::string_view name) const;
    bool Checked(std::string_view name) const;
    TAlphaColor Color(std::string_view name) const;
    int ItemIndex(std::string_view name) const;
    std::string ItemText(std::string_view name) const;
    const std::string& GradientText(std::string_view name) const;

    // Writers; each returns true when the value changed (and only then tells
    // the handlers). They raise EControlError for an unknown name or a
    // control of another kind, and for a value that is not finite.
    //
    // Track bar: rounded to the nearest multiple of its step (ties to the
    // even multiple) when the step is not 0, then kept within [Min, Max].
    // Spin box: kept within [Min, Max].
    bool SetValue(std::string_view name, double value, TWriter writer);
    // Check box, preview box, radio button; checking a radio button unchecks
    // the others of its group.
    bool SetChecked(std::string_view name, bool checked, TWriter writer);
    bool SetColor(std::string_view name, TAlphaColor color, TWriter writer);
    // List or brush picker; an index outside the items gives -1.
    bool SetItemIndex(std::string_view name, int index, TWriter writer);
    // List: chooses the first item whose text equals text exactly, -1 when
    // none does.
    bool SelectItem(std::string_view name, std::string_view text, TWriter writer);
    bool SetGradientText(std::string_view name, std::string_view text, TWriter writer);
    // Replaces a list's items and chooses index (kept only when inside the
    // items, else -1). Always a program write.
    void SetItems(std::string_view name, std::vector<std::string> items, int index);

    // Puts every control back to its catalogue default (list items stay).
    void ResetDefaults(TWriter writer);

    // Change notifications.
    int Connect(THandler handler);
    void Disconnect(int id);

    // True while a TProgramWrite scope is open.
    bool ProgramWriting() const { return programWrites_ > 0; }

    // Whether a change reported with this writer may request a run.
    static bool MayRequestRun(TWriter writer) { return writer == TWriter::User; }

    class TProgramWrite {
    public:
        explicit TProgramWrite(TControls& controls) : controls_(controls) { ++controls_.programWrites_; }
        ~TProgramWrite() { --controls_.programWrites_; }
        TProgramWrite(const TProgramWrite&) = delete;
        TProgramWrite& operator=(const TProgramWrite&) = delete;

    private:
        TControls& controls_;
    };

private:
    TControl& Writable(std::string_view name, std::initializer_list<TControlKind> kinds);
    void Notify(const TControl& control, TWriter writer);
    void FillItems(TControl& control, const TControlDef& def);
    static void ApplyDefault(TControl& control, const TControlDef& def);

    const TCatalogue* catalogue_;
    std::vector<TControl> controls_;
    std::unordered_map<std::string, size_t> index_;
    std::map<int, THandler> handlers_;
    int nextHandler_ = 1;
    int programWrites_ = 0;
};

// The value a track bar takes for a written value: rounded to the nearest
// multiple of step (ties to even) when step is not 0, then within [min, max].
double TrackBarValue(double value, double min, double max, double step);

}  // namespace chain
