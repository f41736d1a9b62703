/*
 * Turns the embedded JSON description of pages and their controls into a checked, searchable
 * catalogue, and derives text tables from it. Parse walks the pages in order, passes each control
 * through ParseControl, and fills the page list together with two name indexes that the lookups
 * use. The first broken rule throws ECatalogueError, so a caller gets either a complete catalogue
 * or none. The built-in catalogue and the tables made from it are built on first use and then
 * shared for the rest of the process.
 */
#include "chain/catalogue.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cctype>

#include "platform/files/ini_file.h"

namespace chain {

// Defined by the source file the build generates from resources/.
std::string_view EmbeddedControlsJson();
std::string_view EmbeddedFilterList();

namespace {

// A name shorter than the prefix is simply unequal, because substr cuts the length to what is
// there.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A value that is absent or not a string becomes empty text, so callers detect both cases by
// testing for empty.
std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

// Since this never returns, ParseColour may leave its digit unset and ParseItemSource may end
// without a return value on the failing path.
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw ECatalogueError("Control catalogue, " + where + ": " + what);
}

// The fallback covers only an absent key. A key that is present with another type fails even when
// it is optional.
double Number(const QJsonObject& o, const char* key, const std::string& where, bool required, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        if (required) Fail(where, std::string("missing \"") + key + "\"");
        return fallback;
    }
    if (!v.isDouble()) Fail(where, std::string("\"") + key + "\" is not a number");
    return v.toDouble();
}

TAlphaColor ParseColour(const std::string& text, const std::string& where)
{
    // "$AARRGGBB"
    if (text.size() != 9 || text[0] != '$') Fail(where, "colour \"" + text + "\" is not $AARRGGBB");
    TAlphaColor c = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which non-ASCII bytes can be.
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            Fail(where, "colour \"" + text + "\" is not $AARRGGBB");
        // Each digit pushes the earlier ones up four bits, so the first pair ends on top:
        // "$80FF0010" gives 0x80FF0010.
        c = (c << 4) | static_cast<TAlphaColor>(d);
    }
    return c;
}

TItemSource ParseItemSource(const std::string& s, const std::string& where)
{
    if (s == "blend-modes") return TItemSource::BlendModes;
    if (s == "blend-modes-without-normal") return TItemSource::BlendModesWithoutNormal;
    if (s == "colour-profiles") return TItemSource::ColorProfiles;
    if (s == "shaders") return TItemSource::Shaders;
    Fail(where, "unknown item source \"" + s + "\"");
}

// Checks one control according to its kind, then checks that its name agrees with that kind.
// Messages carry the page and the control name, so "name" is read before anything that can fail.
TControlDef ParseControl(const QJsonObject& o, int page)
{
    TControlDef c;
    c.Name = Str(o.value("name"));
    c.Page = page;
    const std::string where = "page " + std::to_string(page) + ", control \"" + c.Name + "\"";
    if (c.Name.empty()) Fail(where, "missing name");
    c.Caption = Str(o.value("caption"));
    const std::string kind = Str(o.value("kind"));
    if (kind == "trackbar" || kind == "spinbox") {
        c.Kind = kind == "trackbar" ? TControlKind::TrackBar : TControlKind::SpinBox;
        c.Min = Number(o, "min", where, true, 0);
        c.Max = Number(o, "max", where, true, 100);
        c.Step = Number(o, "step", where, false, 0);
        c.Default = Number(o, "default", where, true, 0);
        // Both ends of the range are valid defaults, and Min may equal Max. A step left out is
        // stored as 0, which passes.
        if (c.Min > c.Max || c.Step < 0 || c.Default < c.Min || c.Default > c.Max)
            Fail(where, "range, step or default out of order");
    } else if (kind == "checkbox" || kind == "radio" || kind == "previewbox") {
        c.Kind = kind == "checkbox" ? TControlKind::CheckBox
                 : kind == "radio"  ? TControlKind::RadioButton
                                    : TControlKind::PreviewBox;
        c.Default = Number(o, "default", where, true, 0);
        if (c.Default != 0 && c.Default != 1) Fail(where, "default is not 0 or 1");
        if (c.Kind == TControlKind::RadioButton) {
            c.Group = Str(o.value("group"));
            if (c.Group.empty()) Fail(where, "radio button without a group");
        }
    } else if (kind == "colour") {
        c.Kind = TControlKind::ColorButton;
        c.DefaultColor = ParseColour(Str(o.value("default")), where);
    } else if (kind == "list") {
        c.Kind = TControlKind::List;
        c.Default = Number(o, "default", where, true, 0);
        if (o.contains("items")) {
            // toArray gives an empty array for a value that is not an array, so that mistake is
            // also caught by the empty check below.
            for (const QJsonValue& item : o.value("items").toArray()) c.Items.push_back(Str(item));
            if (c.Items.empty()) Fail(where, "empty item list");
            // The index counts from 0 and -1 is accepted too: with three items, -1 to 2 pass and 3
            // fails.
            if (c.Default < -1 || c.Default >= static_cast<double>(c.Items.size()))
                Fail(where, "default index outside the items");
        } else {
            // These lists have no items here, so the default index goes unchecked against a
            // length.
            c.ItemSource = ParseItemSource(Str(o.value("itemsFrom")), where);
        }
    } else if (kind == "gradient") {
        c.Kind = TControlKind::GradientEditor;
        c.DefaultGradient = Str(o.value("default"));
        // Exactly one comma is required; the two parts around it are not examined here.
        if (std::count(c.DefaultGradient.begin(), c.DefaultGradient.end(), ',') != 1)
            Fail(where, "initial gradient is not gradient text");
    } else if (kind == "brushpicker") {
        c.Kind = TControlKind::BrushPicker;
        c.Default = Number(o, "default", where, false, 0);
        const std::string list = Str(o.value("list"));
        if (list == "PainterList")
            c.ItemSource = TItemSource::PainterList;
        else if (list == "PainterList2")
            c.ItemSource = TItemSource::PainterList2;
        else
            Fail(where, "unknown brush-stroke catalogue \"" + list + "\"");
    } else {
        Fail(where, "unknown kind \"" + kind + "\"");
    }
    TControlKind byName;
    // Code that has only a control's name can get its kind from KindOfName, so the two must agree.
    // byName is read only after KindOfName succeeds, as it is unset otherwise.
    if (!KindOfName(c.Name, byName) || byName != c.Kind) Fail(where, "the name does not announce its kind");
    return c;
}

}  // namespace

// Looks at the third and fourth characters only. "cb65" and "cb5" pass, "cbwf" does not, and "cb"
// is too short.
bool NumberFollowsFirstTwo(std::string_view name)
{
    if (name.size() < 3) return false;
    for (char c : name.substr(2, 2))
        if (c < '0' || c > '9') return false;
    return true;
}

// The order of the "cb" tests matters: the two exact brush names come first, then digits mean a
// colour button, and whatever remains is a list. Thus "cbbs" is a brush picker, "cb65" a colour
// button and "cbwf" a list. On false, kind is left untouched.
bool KindOfName(std::string_view name, TControlKind& kind)
{
    if (StartsWith(name, "Slider") || StartsWith(name, "TrackBar"))
        kind = TControlKind::TrackBar;
    else if (StartsWith(name, "CheckBox"))
        kind = TControlKind::CheckBox;
    else if (StartsWith(name, "RadioButton"))
        kind = TControlKind::RadioButton;
    else if (StartsWith(name, "GradientEditor"))
        kind = TControlKind::GradientEditor;
    else if (StartsWith(name, "SpinBox"))
        kind = TControlKind::SpinBox;
    else if (name == "AutoPreview")
        kind = TControlKind::PreviewBox;
    else if (name == "cbbs" || name == "cbbs2")
        kind = TControlKind::BrushPicker;
    else if (StartsWith(name, "cb") && NumberFollowsFirstTwo(name))
        kind = TControlKind::ColorButton;
    else if (StartsWith(name, "cb") && name.size() > 2)
        kind = TControlKind::List;
    else
        return false;
    return true;
}

TCatalogue TCatalogue::Parse(std::string_view json)
{
    QJsonParseError error{};
    // The length is passed explicitly because a string_view need not end in a null byte.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError)
        throw ECatalogueError("Control catalogue: " + error.errorString().toStdString() + " at offset " +
                              std::to_string(error.offset));
    if (!doc.isObject() || !doc.object().value("pages").isArray())
        throw ECatalogueError("Control catalogue: no \"pages\" array");
    TCatalogue cat;
    for (const QJsonValue& pv : doc.object().value("pages").toArray()) {
        const QJsonObject po = pv.toObject();
        TPageDef page;
        page.Index = static_cast<int>(cat.pages_.size());
        const std::string where = "page " + std::to_string(page.Index);
        // The written index must equal the position in the array, because Page and the name
        // indexes use it directly as a subscript.
        if (Number(po, "index", where, true, -1) != page.Index) Fail(where, "pages out of order");
        page.Text = Str(po.value("text"));
        if (page.Text.empty()) Fail(where, "missing text");
        for (const QJsonValue& s : po.value("steps").toArray()) {
            page.Steps.push_back(Str(s));
            // emplace refuses a key already present, so a step listed twice on the same page fails
            // here as well.
            if (!cat.steps_.emplace(page.Steps.back(), page.Index).second)
                Fail(where, "step \"" + page.Steps.back() + "\" already served by another page");
        }
        for (const QJsonValue& cv : po.value("controls").toArray()) {
            page.Controls.push_back(ParseControl(cv.toObject(), page.Index));
            const int pos = static_cast<int>(page.Controls.size()) - 1;
            // Positions are stored instead of pointers, since Controls may reallocate as it grows
            // and the page is moved into the list afterwards. Control names must be unique across
            // all pages, not just within one.
            if (!cat.controls_.emplace(page.Controls.back().Name, std::make_pair(page.Index, pos)).second)
                Fail(where, "control \"" + page.Controls.back().Name + "\" named twice");
        }
        // Uses the same comparison as PageByText, so that lookup can match at most one page.
        for (const TPageDef& other : cat.pages_)
            if (platform::TMemIniFile::SameText(other.Text, page.Text))
                Fail(where, "page text \"" + page.Text + "\" used twice");
        cat.pages_.push_back(std::move(page));
    }
    return cat;
}

const TCatalogue& TCatalogue::BuiltIn()
{
    // Initialised once, even with several threads calling. If Parse throws, nothing is kept and
    // the next call tries again.
    static const TCatalogue catalogue = Parse(EmbeddedControlsJson());
    return catalogue;
}

const TPageDef* TCatalogue::Page(int index) const
{
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return &pages_[static_cast<size_t>(index)];
}

const TPageDef* TCatalogue::PageByText(std::string_view text) const
{
    for (const TPageDef& p : pages_)
        if (platform::TMemIniFile::SameText(p.Text, text)) return &p;
    return nullptr;
}

// Returns -1 for an unknown step, which Page in turn answers with null, so the two calls can be
// chained.
int TCatalogue::PageOfStep(std::string_view step) const
{
    const auto it = steps_.find(std::string(step));
    return it == steps_.end() ? -1 : it->second;
}

// The pointer refers into this catalogue's own pages and is valid only while they exist; null
// means an unknown name.
const TControlDef* TCatalogue::Control(std::string_view name) const
{
    const auto it = controls_.find(std::string(name));
    if (it == controls_.end()) return nullptr;
    return &pages_[static_cast<size_t>(it->second.first)].Controls[static_cast<size_t>(it->second.second)];
}

std::vector<std::string> TCatalogue::FilterMacro() const
{
    std::vector<std::string> lines;
    lines.reserve(pages_.size());
    for (const TPageDef& p : pages_) {
        // Every name is followed by a comma, the last one too: a page "P" with controls A and B
        // gives "P=A,B,", and one without controls gives "P=".
        std::string line = p.Text + "=";
        for (const TControlDef& c : p.Controls) line += c.Name + ",";
        lines.push_back(std::move(line));
    }
    return lines;
}

const std::vector<std::string>& FilterMacro()
{
    static const std::vector<std::string> table = TCatalogue::BuiltIn().FilterMacro();
    return table;
}

// An empty result means either an unknown page or a page without controls.
std::string FilterMacroValue(std::string_view pageText)
{
    for (const std::string& line : FilterMacro()) {
        const size_t eq = line.find('=');
        if (platform::TMemIniFile::SameText(std::string_view(line).substr(0, eq), pageText)) return line.substr(eq + 1);
    }
    return {};
}

std::string_view BuiltInControlsJson() { return EmbeddedControlsJson(); }

const std::string& FilterListText()
{
    static const std::string text = [] {
        std::string out;
        // Makes every line end CR LF whatever the input had: carriage returns are dropped and one
        // is put before each line feed, so "A\nB\r\n" becomes "A\r\nB\r\n".
        for (char c : EmbeddedFilterList()) {
            if (c == '\r') continue;
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }();
    return text;
}

}  // namespace chain
