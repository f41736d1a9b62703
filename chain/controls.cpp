/*
 * Holds the catalogue's controls in one vector, in page order, with a map from name to position,
 * and answers reads and writes by name. A single-value setter gets its control from Writable,
 * which checks the kind, fits the value to the control where needed and compares it with the
 * stored one. Only a difference is stored and passed to Notify, which calls the connected
 * handlers. SetItems skips that comparison. The constructor and ResetDefaults share ApplyDefault,
 * which changes fields without telling anyone.
 */
#include "chain/controls.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "chain/painter_lists.h"
#include "pixel/blend_modes.h"

namespace chain {

namespace {

const char* KindName(TControlKind kind)
{
    switch (kind) {
        case TControlKind::TrackBar:
            return "track bar";
        case TControlKind::CheckBox:
            return "check box";
        case TControlKind::RadioButton:
            return "radio button";
        case TControlKind::ColorButton:
            return "colour button";
        case TControlKind::List:
            return "list";
        case TControlKind::GradientEditor:
            return "gradient editor";
        case TControlKind::SpinBox:
            return "spin box";
        case TControlKind::BrushPicker:
            return "brush-stroke picker";
        case TControlKind::PreviewBox:
            return "preview box";
    }
    return "control";
}

// Without the first mode, rows shift by one: row 0 of the short list is row 1 of
// pixel::BlendModeList, so an index is not interchangeable between the two kinds of list.
std::vector<std::string> BlendModeNames(bool withNormal)
{
    std::vector<std::string> names;
    const QStringList list = pixel::BlendModeList();
    for (qsizetype i = withNormal ? 0 : 1; i < list.size(); ++i) names.push_back(list[i].toStdString());
    return names;
}

// Turns any index outside the items, and so every index into an empty list, into -1, the mark for
// no choice.
int IndexWithin(int index, const std::vector<std::string>& items)
{
    return index >= 0 && index < static_cast<int>(items.size()) ? index : -1;
}

}  // namespace

std::string TControl::ItemText() const
{
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) return {};
    return Items[static_cast<size_t>(ItemIndex)];
}

double TrackBarValue(double value, double min, double max, double step)
{
    // With step 5, 12.5 gives 2.5 steps, rounds to 2 and becomes 10, while 17.5 gives 3.5, rounds
    // to 4 and becomes 20. Clamping comes last because rounding can leave the range: with step 10
    // and max 95, 97 rounds to 100 and ends at 95, which need not be a multiple.
    if (step != 0) value = std::nearbyint(value / step) * step;  // ties to the even multiple
    return std::clamp(value, min, max);
}

namespace {

// The value a track bar or a spin box takes for a written value.
double BoundedValue(const TControl& c, double value)
{
    // A spin box ignores its Step here, so a written value between two steps is kept.
    return c.Kind == TControlKind::TrackBar ? TrackBarValue(value, c.Min, c.Max, c.Step)
                                            : std::clamp(value, c.Min, c.Max);
}

}  // namespace

// Only the catalogue's address is kept, and ResetDefaults reads through it later, so the catalogue
// must outlive this object.
TControls::TControls(const TCatalogue& catalogue) : catalogue_(&catalogue)
{
    controls_.reserve(catalogue.ControlCount());
    for (const TPageDef& page : catalogue.Pages())
        for (const TControlDef& def : page.Controls) {
            TControl c;
            c.Name = def.Name;
            c.Kind = def.Kind;
            c.Page = def.Page;
            c.Caption = def.Caption;
            c.Min = def.Min;
            c.Max = def.Max;
            c.Step = def.Step;
            c.Group = def.Group;
            // The items and the limits must be in place before ApplyDefault, which checks the
            // default index against the items and bounds the default value by Min, Max and Step.
            FillItems(c, def);
            ApplyDefault(c, def);
            // The size before push_back is the position this control is about to take. emplace
            // keeps an existing entry, so a repeated name would still lead to the first control.
            index_.emplace(c.Name, controls_.size());
            controls_.push_back(std::move(c));
        }
}

void TControls::FillItems(TControl& c, const TControlDef& def)
{
    switch (def.ItemSource) {
        case TItemSource::Fixed:
            c.Items = def.Items;
            break;
        case TItemSource::BlendModes:
            c.Items = BlendModeNames(true);
            break;
        case TItemSource::BlendModesWithoutNormal:
            c.Items = BlendModeNames(false);
            break;
        case TItemSource::ColorProfiles:
        case TItemSource::Shaders:
            c.Items.clear();
            break;
        case TItemSource::PainterList:
            c.Items.assign(PainterList.begin(), PainterList.end());
            break;
        case TItemSource::PainterList2:
            c.Items.assign(PainterList2.begin(), PainterList2.end());
            break;
    }
}

void TControls::ApplyDefault(TControl& c, const TControlDef& def)
{
    switch (c.Kind) {
        case TControlKind::TrackBar:
        case TControlKind::SpinBox:
            c.Value = BoundedValue(c, def.Default);
            break;
        case TControlKind::CheckBox:
        case TControlKind::RadioButton:
        case TControlKind::PreviewBox:
            // Other buttons of a radio group are not touched here, so which of them start checked
            // rests on the catalogue's defaults alone.
            c.Checked = def.Default != 0;
            break;
        case TControlKind::ColorButton:
            c.Color = def.DefaultColor;
            break;
        case TControlKind::List:
        case TControlKind::BrushPicker:
            // The check uses the items present now: after SetItems has left two rows, a default of
            // 3 resets to -1.
            c.ItemIndex = IndexWithin(static_cast<int>(def.Default), c.Items);
            break;
        case TControlKind::GradientEditor:
            c.GradientText = def.DefaultGradient;
            break;
    }
}

const TControl* TControls::Find(std::string_view name) const
{
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &controls_[it->second];
}

const TControl& TControls::At(std::string_view name) const
{
    const TControl* c = Find(name);
    if (!c) throw EControlError("Unknown control \"" + std::string(name) + "\"");
    return *c;
}

// Both checks throw before the caller has changed anything, so a refused write leaves the control
// as it was and reaches no handler.
TControl& TControls::Writable(std::string_view name, std::initializer_list<TControlKind> kinds)
{
    const auto it = index_.find(std::string(name));
    if (it == index_.end()) throw EControlError("Unknown control \"" + std::string(name) + "\"");
    TControl& c = controls_[it->second];
    if (std::find(kinds.begin(), kinds.end(), c.Kind) == kinds.end())
        throw EControlError("Control \"" + c.Name + "\" is a " + KindName(c.Kind));
    return c;
}

// These readers check the name but not the kind: Value of a check box simply returns the unused
// field's 0.
double TControls::Value(std::string_view name) const { return At(name).Value; }
bool TControls::Checked(std::string_view name) const { return At(name).Checked; }
TAlphaColor TControls::Color(std::string_view name) const { return At(name).Color; }
int TControls::ItemIndex(std::string_view name) const { return At(name).ItemIndex; }
std::string TControls::ItemText(std::string_view name) const { return At(name).ItemText(); }
const std::string& TControls::GradientText(std::string_view name) const { return At(name).GradientText; }

bool TControls::SetValue(std::string_view name, double value, TWriter writer)
{
    TControl& c = Writable(name, {TControlKind::TrackBar, TControlKind::SpinBox});
    // A NaN would pass through the clamp and never compare equal to the stored value, so each
    // write of it would count as a change.
    if (!std::isfinite(value)) throw EControlError("Control \"" + c.Name + "\": the value is not a finite number");
    const double v = BoundedValue(c, value);
    // The comparison uses the bounded value: with step 5 and a stored 10, writing 11 rounds back
    // to 10 and tells nobody.
    if (v == c.Value) return false;
    c.Value = v;
    Notify(c, writer);
    return true;
}

bool TControls::SetChecked(std::string_view name, bool checked, TWriter writer)
{
    TControl& c = Writable(name, {TControlKind::CheckBox, TControlKind::RadioButton, TControlKind::PreviewBox});
    if (c.Checked == checked) return false;
    c.Checked = checked;
    Notify(c, writer);
    // The newly checked button is reported first, while the old one still reads as checked; then
    // each button switched off gets its own notification. Group names count per page. Unchecking a
    // button selects no other, so a group can end with none checked.
    if (checked && c.Kind == TControlKind::RadioButton) {
        for (TControl& other : controls_)
            if (other.Kind == TControlKind::RadioButton && other.Group == c.Group && other.Page == c.Page &&
                &other != &c && other.Checked) {
                other.Checked = false;
                Notify(other, writer);
            }
    }
    return true;
}

bool TControls::SetColor(std::string_view name, TAlphaColor color, TWriter writer)
{
    TControl& c = Writable(name, {TControlKind::ColorButton});
    if (c.Color == color) return false;
    c.Color = color;
    Notify(c, writer);
    return true;
}

bool TControls::SetItemIndex(std::string_view name, int index, TWriter writer)
{
    TControl& c = Writable(name, {TControlKind::List, TControlKind::BrushPicker});
    const int i = IndexWithin(index, c.Items);
    if (c.ItemIndex == i) return false;
    c.ItemIndex = i;
    Notify(c, writer);
    return true;
}

bool TControls::SelectItem(std::string_view name, std::string_view text, TWriter writer)
{
    // This call rejects a wrong name or kind before the search; SetItemIndex then does the
    // comparison, the write and the notification.
    const TControl& c = Writable(name, {TControlKind::List, TControlKind::BrushPicker});
    const auto it = std::find(c.Items.begin(), c.Items.end(), text);
    return SetItemIndex(name, it == c.Items.end() ? -1 : static_cast<int>(it - c.Items.begin()), writer);
}

bool TControls::SetGradientText(std::string_view name, std::string_view text, TWriter writer)
{
    TControl& c = Writable(name, {TControlKind::GradientEditor});
    if (c.GradientText == text) return false;
    c.GradientText = std::string(text);
    Notify(c, writer);
    return true;
}

void TControls::SetItems(std::string_view name, std::vector<std::string> items, int index)
{
    TControl& c = Writable(name, {TControlKind::List, TControlKind::BrushPicker});
    c.Items = std::move(items);
    c.ItemIndex = IndexWithin(index, c.Items);
    // Sent even when the index is unchanged, since the same index may now stand for another text.
    Notify(c, TWriter::Program);
}

void TControls::ResetDefaults(TWriter writer)
{
    // What a default can change (list items stay).
    auto state = [](const TControl& c) {
        // make_tuple copies the fields, so the earlier state stays intact while ApplyDefault
        // overwrites the control.
        return std::make_tuple(c.Value, c.Checked, c.Color, c.ItemIndex, c.GradientText);
    };
    for (TControl& c : controls_)
        if (const TControlDef* def = catalogue_->Control(c.Name)) {
            const auto before = state(c);
            ApplyDefault(c, *def);
            if (state(c) != before) Notify(c, writer);
        }
}

int TControls::Connect(THandler handler)
{
    // Ids only count up and the map is sorted by id, so handlers are called in the order they were
    // connected.
    const int id = nextHandler_++;
    handlers_.emplace(id, std::move(handler));
    return id;
}

void TControls::Disconnect(int id) { handlers_.erase(id); }

void TControls::Notify(const TControl& control, TWriter writer)
{
    // A count rather than a flag lets scopes nest: closing an inner one leaves the outer one in
    // force.
    if (programWrites_ > 0) writer = TWriter::Program;
    // A handler may connect or disconnect others: walk a copy of the ids.
    std::vector<int> ids;
    ids.reserve(handlers_.size());
    for (const auto& [id, h] : handlers_) ids.push_back(id);
    for (int id : ids) {
        // Looked up again because an earlier handler may have disconnected this one. A handler
        // connected during the walk is not among the ids and first hears of the next change.
        const auto it = handlers_.find(id);
        if (it == handlers_.end()) continue;
        const THandler handler = it->second;  // survives its own disconnection
        handler(control, writer);
    }
}

}  // namespace chain
