#include "chain/step_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include "chain/chain_model.h"
#include "chain/random_state.h"
#include "pixel/random.h"
#include "platform/numeric.h"

namespace chain {

namespace {

constexpr size_t kMaxGradientStops = 51;

bool Contains(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

size_t CountHexGroups(std::string_view part, size_t digits)
{
    // "$" + digits hexadecimal digits, repeated; 0 when malformed.
    if (part.empty() || part.size() % (digits + 1) != 0) return 0;
    for (size_t i = 0; i < part.size(); i += digits + 1) {
        if (part[i] != '$') return 0;
        for (size_t k = 1; k <= digits; ++k)
            if (!IsHex(part[i + k])) return 0;
    }
    return part.size() / (digits + 1);
}

std::string Shorten(std::string_view text)
{
    constexpr size_t kMax = 300;
    if (text.size() <= kMax) return std::string(text);
    return std::string(text.substr(0, kMax)) + "...";
}

// A message is read up to its first NUL: a NUL of the line is shown as "\0".
std::string Visible(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

[[noreturn]] void Damaged(std::string_view line, const std::string& what)
{
    throw EStepLineError("Step line \"" + Visible(Shorten(line)) + "\": " + Visible(what));
}

// The reason a conversion error gives for `text`. Its message quotes the
// text and would end at a NUL inside it, so such a text gets a reason of its own.
std::string ReasonOf(const platform::EConvertError& e, std::string_view text)
{
    if (text.find('\0') == std::string_view::npos) return e.what();
    return "'" + Visible(Shorten(text)) + "' holds a NUL character";
}

// One value of a decoded line, converted and checked before anything is
// written into the controls.
struct TAssignment {
    const TControl* Control = nullptr;
    double Number = 0;
    bool Checked = false;
    TAlphaColor Color = 0;
    std::string Text;
};

}  // namespace

bool IsGradientStep(std::string_view stepName)
{
    return stepName == "Cellular 2" || stepName == "Brownian Motion" || stepName == "Wood" ||
           stepName == "Colors Change" || stepName == "Gradient Sweep" || stepName == "Gradient Radial";
}

std::string UnquoteStepLine(std::string_view line)
{
    if (line.empty() || line.front() != '"') return std::string(line);
    if (line.size() < 2 || line.back() != '"') Damaged(line, "the quote that encloses the line is left open");
    return std::string(line.substr(1, line.size() - 2));
}

std::string StepNameOfLine(std::string_view line)
{
    std::string_view s = line;
    if (!s.empty() && s.front() == '"') s.remove_prefix(1);
    s = s.substr(0, s.find('='));
    if (!s.empty() && s.back() == '"') s.remove_suffix(1);
    std::string name(s);
    if (const size_t star = name.find('*'); star != std::string::npos) name.erase(star, 1);
    return name;
}

bool IsGradientText(std::string_view text)
{
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    // As the gradient reader takes it: 1 to 51 colours, at least one offset
    // and no more offsets than colours.
    const size_t colours = CountHexGroups(text.substr(0, comma), 8);
    const size_t offsets = CountHexGroups(text.substr(comma + 1), 4);
    return colours > 0 && colours <= kMaxGradientStops && offsets > 0 && offsets <= colours;
}

TStepCodec::TStepCodec(TControls& controls) : controls_(&controls) {}

void TStepCodec::SelectFilter(std::string_view name)
{
    FilterName = std::string(name);
    ActivePage = controls_->Catalogue().PageOfStep(name);
}

std::string TStepCodec::EncodeItem(const std::string& name) const
{
    const TControl* c = controls_->Find(name);
    if (!c) return {};
    auto number = [&] { return name + "=" + platform::FloatToText(c->Value); };
    auto check = [&] { return name + "=" + (c->Checked ? "1" : "0"); };
    // The name tells the format, tested word by word in this order.
    if (Contains(name, "SpinBox") || Contains(name, "Slider") || Contains(name, "TrackBar")) {
        if (c->Kind == TControlKind::TrackBar || c->Kind == TControlKind::SpinBox) return number();
        return {};
    }
    if (Contains(name, "CheckBox")) return c->Kind == TControlKind::CheckBox ? check() : std::string();
    if (Contains(name, "cb")) {
        if (name == "cbbs" || name == "cbbs2") {
            if (c->Kind != TControlKind::BrushPicker) return {};
            return platform::QuotedStr(name + "=" + c->ItemText());
        }
        // A name that contains "cb" is a colour button's when a number follows
        // its first two characters.
        if (NumberFollowsFirstTwo(name)) {
            if (c->Kind != TControlKind::ColorButton) return {};
            return name + "=" + std::to_string(static_cast<uint32_t>(c->Color));
        }
        if (c->Kind != TControlKind::List) return {};
        return platform::QuotedStr(name + "=" + c->ItemText());
    }
    if (Contains(name, "RadioButton")) return c->Kind == TControlKind::RadioButton ? check() : std::string();
    if (Contains(name, "GradientEditor")) {
        if (c->Kind != TControlKind::GradientEditor) return {};
        // The gradient goes with the step being encoded, whatever is selected
        // in the tree; other steps of the page keep the line's shape with an
        // empty value and an empty item.
        if (IsGradientStep(FilterName)) return name + "=" + c->GradientText;
        return name + "=,";
    }
    // The editor's "Preview" box, listed for the bokeh page: written as the
    // check box it is, so that re-encoding a step keeps the user's setting.
    if (c->Kind == TControlKind::PreviewBox) return check();
    return {};  // no rule covers the name: an empty item
}

std::string TStepCodec::FilterToMacro() const
{
    if (FilterName.empty()) return {};
    std::string line = FilterName + "=";
    const TPageDef* page = controls_->Catalogue().Page(ActivePage);
    if (page) {
        for (const std::string& name : platform::SplitCommaText(FilterMacroValue(page->Text))) {
            line += EncodeItem(name);
            line += ',';
        }
    }
    line += "Variant=" + std::to_string(VariantX);
    return line;
}

void TStepCodec::MacroToFilter(std::string_view line, bool withVariant)
{
    const std::string unquoted = UnquoteStepLine(line);
    const size_t eq = unquoted.find('=');
    const std::string params = eq == std::string::npos ? std::string() : unquoted.substr(eq + 1);

    std::vector<std::string> items;
    try {
        items = platform::SplitStrictCommaText(params);
    } catch (const platform::EConvertError& e) {
        Damaged(line, ReasonOf(e, params));
    }

    // Convert and check every value first, so that a damaged line changes
    // nothing.
    std::vector<TAssignment> plan;
    std::unordered_set<std::string> seen;
    std::optional<int32_t> variant;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        const size_t sep = item.find('=');
        const std::string name = sep == std::string::npos ? std::string() : item.substr(0, sep);
        const std::string value = sep == std::string::npos ? std::string() : item.substr(sep + 1);
        if (name == "Variant") {
            if (withVariant && !variant) {
                try {
                    variant = platform::TextToInt(value);
                } catch (const platform::EConvertError& e) {
                    Damaged(line, "variant: " + ReasonOf(e, value));
                }
            }
            continue;
        }
        const TControl* c = controls_->Find(name);
        if (!c) continue;
        if (!seen.insert(name).second) continue;  // the first item of a name wins
        try {
            switch (c->Kind) {
                case TControlKind::TrackBar:
                case TControlKind::SpinBox:
                    plan.push_back({c, platform::TextToFloat(value), false, 0, {}});
                    break;
                case TControlKind::CheckBox:
                case TControlKind::RadioButton:
                case TControlKind::PreviewBox:
                    plan.push_back({c, 0, platform::TextToInt64(value) != 0, 0, {}});
                    break;
                case TControlKind::ColorButton: {
                    const auto word = static_cast<uint32_t>(static_cast<uint64_t>(platform::TextToInt64(value)));
                    plan.push_back({c, 0, false, static_cast<TAlphaColor>(word | 0xFF000000u), {}});
                    break;
                }
                case TControlKind::List:
                case TControlKind::BrushPicker:
                    plan.push_back({c, 0, false, 0, value});
                    break;
                case TControlKind::GradientEditor: {
                    if (i + 1 >= items.size()) Damaged(line, "the gradient of " + name + " lacks its offsets");
                    const std::string joined = value + "," + items[i + 1];
                    if (joined == ",") break;  // written for a step that keeps no gradient
                    if (!IsGradientText(joined)) Damaged(line, "\"" + Shorten(joined) + "\" is not gradient text");
                    plan.push_back({c, 0, false, 0, joined});
                    break;
                }
            }
        } catch (const platform::EConvertError& e) {
            if (dynamic_cast<const EStepLineError*>(&e)) throw;
            Damaged(line, name + ": " + ReasonOf(e, value));
        }
    }

    {
        TControls::TProgramWrite scope(*controls_);
        for (const TAssignment& a : plan) {
            const std::string& name = a.Control->Name;
            switch (a.Control->Kind) {
                case TControlKind::TrackBar:
                case TControlKind::SpinBox:
                    controls_->SetValue(name, a.Number, TWriter::Program);
                    break;
                case TControlKind::CheckBox:
                case TControlKind::RadioButton:
                case TControlKind::PreviewBox:
                    controls_->SetChecked(name, a.Checked, TWriter::Program);
                    break;
                case TControlKind::ColorButton:
                    controls_->SetColor(name, a.Color, TWriter::Program);
                    break;
                case TControlKind::List:
                    controls_->SelectItem(name, a.Text, TWriter::Program);
                    break;
                case TControlKind::BrushPicker: {
                    // An entry that the catalogue does not hold leaves the choice.
                    const auto& items = a.Control->Items;
                    const auto it = std::find(items.begin(), items.end(), a.Text);
                    if (it != items.end())
                        controls_->SetItemIndex(name, static_cast<int>(it - items.begin()), TWriter::Program);
                    break;
                }
                case TControlKind::GradientEditor:
                    controls_->SetGradientText(name, a.Text, TWriter::Program);
                    break;
            }
        }
    }

    if (variant) {
        VariantX = *variant;
        SeedFromVariant();
    }
}

void TStepCodec::SeedFromVariant() const
{
    pixel::Rnd::RandSeed = platform::Round(static_cast<double>(VariantX) * static_cast<double>(VariationX) / 1000.0);
    InitRandom();
}

void TStepCodec::BindChainHost(TChainHost& host)
{
    host.FilterName = [this] { return FilterName; };
    host.FilterToMacro = [this] { return FilterToMacro(); };
    host.SetVariantX = [this](int32_t v) { VariantX = v; };
    host.LoadStep = [this](const std::string& name, const std::string& line) {
        SelectFilter(name);
        // "Maintain the aspect ratio." and "Blur also Alpha Channel" are on
        // for lines that do not carry them; a damaged line puts them back.
        struct TBox {
            const char* Name;
            bool Was;
        };
        std::vector<TBox> boxes;
        for (const char* box : {"CheckBox43", "CheckBox47"})
            if (const TControl* c = controls_->Find(box); c && c->Kind == TControlKind::CheckBox)
                boxes.push_back({box, c->Checked});
        auto setBoxes = [&](bool restore) {
            TControls::TProgramWrite scope(*controls_);
            for (const TBox& b : boxes) controls_->SetChecked(b.Name, restore ? b.Was : true, TWriter::Program);
        };
        setBoxes(false);
        try {
            MacroToFilter(line, true);
        } catch (...) {
            setBoxes(true);
            throw;
        }
    };
}

}  // namespace chain
