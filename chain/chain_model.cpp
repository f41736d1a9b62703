/*
 * Keeps the edited chain in two forms, the step lines of SourceList and the tree items built from
 * them, and turns editing commands into changes of one or both. InitEditTree goes from lines to
 * items and SetSourceList goes back, so a command that edits items must write them back before it
 * rebuilds the tree. Most commands end in TreeViewItemClick, which loads the current step into the
 * controls and may request a run through Host. Four shared flags hold back runs, loading and undo
 * points while several items change, and the order in which they are set and cleared matters.
 */
#include "chain/chain_model.h"

#include <algorithm>
#include <filesystem>

#include "pixel/services.h"
#include "platform/rtl_random.h"
#include "platform/files/safe_file_writer.h"
#include "platform/files/string_list.h"
#include "platform/files/utf16.h"

namespace chain {

namespace {

// Continues after the inserted text, so a replacement that contains `from` is not replaced again.
// `from` must not be empty, since an empty string matches at every position and the loop would not
// end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

}  // namespace

bool WriteLinesFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    size_t mark = 0;
    if (!lines.empty()) platform::DetectEncoding(lines.front(), &mark);
    if (mark > 0) text = "\xEF\xBB\xBF";
    for (const std::string& line : lines) text += line + '\n';
    return platform::WriteFileSafely(path, text);
}

// Assigns `lines` only after both reading and decoding succeed, so on false the caller's list is
// untouched. Paste and SetState rely on this to keep what they already have.
bool ReadLinesFile(const std::string& path, std::vector<std::string>& lines)
{
    const auto bytes = platform::ReadFileBytes(path);
    if (!bytes) return false;
    const auto text = platform::DecodeText(*bytes);
    if (!text) return false;
    lines = platform::SplitTextLines(*text);
    return true;
}

TChainModel::TChainModel(TChainHost host) : Host(std::move(host))
{
    FUndo = std::make_unique<TUndoRedoState>(this);
    // Host.ReportError is looked up when an error occurs, so a handler installed after
    // construction is still used.
    FUndo->ReportError = [this](const std::string& message) {
        if (!Host.ReportError) throw EUndoStateError(message);
        Host.ReportError(message);
    };
}

TChainModel::~TChainModel() = default;

std::string TChainModel::FilterName() const { return Host.FilterName ? Host.FilterName() : std::string(); }

std::string TChainModel::LineName(const std::string& line)
{
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// Drops the first quote and the first "*" of the name: a line beginning "*Blur=Size=3 with a quote
// in front gives *Blur, then Blur.
std::string TChainModel::ItemText(const std::string& line)
{
    std::string text = LineName(line);
    if (const size_t q = text.find('"'); q != std::string::npos) text.erase(q, 1);
    if (const size_t s = text.find('*'); s != std::string::npos) text.erase(s, 1);
    return text;
}

std::string TChainModel::StripLineQuotes(const std::string& line)
{
    std::string s = line;
    if (!s.empty() && s[0] == '"') s.erase(0, 1);
    // The closing quote goes only when it is the sole quote left. In a line such as Blur="Text=a
    // b",X=1 the first quote is not the last character, so quotes around parameters stay.
    const size_t q = s.find('"');
    if (q != std::string::npos && q == s.size() - 1) s.erase(q, 1);
    return s;
}

void TChainModel::InitEditTree()
{
    FlagRunStop = true;
    Selected = -1;
    Items.clear();
    for (const std::string& line : SourceList) {
        std::string name = LineName(line);
        if (const size_t q = name.find('"'); q != std::string::npos) name.erase(q, 1);
        // The final-stage line gets no item. With that line last, an item's index equals its
        // line's index in SourceList, which paste relies on.
        if (name == "QX") continue;
        TEditItem item;
        item.IsChecked = line.find('*') == std::string::npos;
        item.Text = ItemText(line);
        item.TagString = StripLineQuotes(line);
        Items.push_back(std::move(item));
    }
    // Under FlagNotUpdate the tree is left with no current item and FlagRunStop still set; the
    // caller has to select an item and release the lock itself.
    if (!FlagNotUpdate) {
        if (!Items.empty()) SelectItem(0);
        FlagRunStop = false;
        if (FlagInitEditTree) TreeViewItemClick(true);
    }
}

// An index out of range is ignored and leaves both the current item and the selection as they
// were.
void TChainModel::SelectItem(int32_t index, bool extend)
{
    if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
    if (!extend) EditTreeClearSelection();
    Items[index].IsSelected = true;
    Selected = index;
}

void TChainModel::EditTreeClearSelection()
{
    for (TEditItem& item : Items) item.IsSelected = false;
}

void TChainModel::TreeViewItemClick(bool withSender)
{
    if (Items.empty()) return;
    if (Host.ClearColorPick) Host.ClearColorPick();
    // Without a current item there is nothing to load; a run may still follow.
    if (Selected >= 0 && Selected < static_cast<int32_t>(Items.size()) && !Items[Selected].Text.empty()) {
        // Loading changes the controls, so runs are locked out meanwhile. The lock ends with this
        // block, on a normal exit, a return or an exception, and is therefore already open when
        // ExeFilter is called below.
        FlagRunStop = true;
        std::string name = Items[Selected].Text;
        // Only the name used to pick the filter is mapped; the step line is passed on unchanged.
        ReplaceAll(name, "White Balance", "Colors Profile");
        // A damaged step line is reported (or, with nobody to report to, raised
        // to the caller); the run lock is released all the same.
        struct TRelease {
            bool& flag;
            ~TRelease() { flag = false; }
        } release{FlagRunStop};
        try {
            if (Host.LoadStep) Host.LoadStep(name, Items[Selected].TagString);
        } catch (const platform::EConvertError& e) {
            if (!Host.ReportError) throw;
            Host.ReportError(e.what());
            return;
        }
    }
    if (!withSender && Host.ExeFilter) Host.ExeFilter(FilterName());
}

void TChainModel::ClickItem(int32_t index, bool extend)
{
    if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
    SelectItem(index, extend);
    TreeViewItemClick(true);
}

void TChainModel::SetItemChecked(int32_t index, bool checked)
{
    if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
    // An unchanged check mark returns here, so it causes no new run.
    if (Items[index].IsChecked == checked) return;
    Items[index].IsChecked = checked;
    EditTreeChangeCheck();
}

void TChainModel::EditTreeChangeCheck()
{
    if (FlagNotUpdate) return;
    // SetMacro leaves a line that already agrees with its check mark alone, so one tick can be
    // handled by going over the whole tree.
    for (TEditItem& item : Items) SetMacro(item);
    TreeViewItemClick(false);
}

void TChainModel::SetMacro(TEditItem& item)
{
    const bool off = item.TagString.find('*') != std::string::npos;
    if (!off && !item.IsChecked) {
        item.TagString.insert(0, "*");
    } else if (off && item.IsChecked) {
        item.TagString.erase(0, 1);
    }
}

std::vector<std::string> TChainModel::TreeSourceList() const
{
    // The final-stage line as it stands, else in whole-line quotes.
    auto lineNamed = [&](const char* name) {
        return std::find_if(SourceList.begin(), SourceList.end(),
                            [&](const std::string& line) { return LineName(line) == name; });
    };
    // LineName keeps a leading quote, so a quoted final line has the name "QX with that quote and
    // needs the second search. The line is copied unchanged, and the result has one line more than
    // Items.
    auto found = lineNamed("QX");
    if (found == SourceList.end()) found = lineNamed("\"QX");
    std::vector<std::string> lines;
    lines.reserve(Items.size() + 1);
    for (const TEditItem& item : Items) lines.push_back(item.TagString);
    lines.push_back(found != SourceList.end() ? *found : std::string("QX=null"));
    return lines;
}

void TChainModel::SetSourceList() { SourceList = TreeSourceList(); }

// Replaces the current item's text and line with what the controls now hold, keeping its on/off
// state. It also reduces a multiple selection to this item.
void TChainModel::SetNode(int32_t mode)
{
    if (Selected < 0 || Selected >= static_cast<int32_t>(Items.size())) return;
    TEditItem& item = Items[Selected];
    if (mode == 0) {
        const size_t eq = item.TagString.find('=');
        const std::string params = eq == std::string::npos ? std::string() : item.TagString.substr(eq + 1);
        // The step's own variant; a line too damaged to tell it gets a new one.
        int32_t variant = -1;
        try {
            // For Blur=Size=3,Variant=17 the parameters are Size=3 and Variant=17, which gives 17.
            // The name must match in full, and the first match ends the search.
            for (const std::string& it : platform::SplitStrictCommaText(params)) {
                const size_t e = it.find('=');
                if (e != std::string::npos && it.compare(0, e, "Variant") == 0) {
                    variant = platform::TextToInt(it.substr(e + 1));
                    break;
                }
            }
        } catch (const platform::EConvertError&) {
            variant = -1;
        }
        // A missing, unreadable or negative variant is replaced by a random one from 0 to 9999. It
        // must be set before FilterToMacro below, which writes the variant into the line.
        if (variant < 0) variant = platform::rtl::Random(10000);
        if (Host.SetVariantX) Host.SetVariantX(variant);
    }
    // Read before TagString is overwritten, because the new line comes from the controls and the
    // step's off mark has to be put back.
    const bool off = item.TagString.find('*') != std::string::npos;
    item.Text = FilterName();
    item.TagString = (off ? "*" : "") + (Host.FilterToMacro ? Host.FilterToMacro() : std::string());
    SelectItem(Selected);
}

void TChainModel::BringSourceListUpToDate()
{
    // As a run would: the controls into the current step, then the tree into
    // the chain. Without a filter on show the current step keeps its line.
    if (Selected >= 0 && !FilterName().empty()) SetNode(0);
    SetSourceList();
}

// Callers use this before they replace SourceList and then set FlagUndoRedo, so that the run that
// follows does not record a second point.
void TChainModel::RecordUndoPoint()
{
    FUndo->BeginModify();
    FUndo->EndModify();
}

void TChainModel::btnNewClick()
{
    // The new step goes below the current one: with item 2 current it lands at index 3. With no
    // current item it goes to the top.
    const int32_t pos = Selected >= 0 ? Selected + 1 : 0;
    TEditItem item;
    const std::string name = FilterName();
    if (!name.empty()) {
        item.Text = name;
        item.TagString = Host.FilterToMacro ? Host.FilterToMacro() : std::string();
    } else {
        item.Text = "Empty";
    }
    item.IsChecked = true;
    // Only the old current item is deselected; the rest of the selection stays.
    if (Selected >= 0 && Selected < static_cast<int32_t>(Items.size())) Items[Selected].IsSelected = false;
    Items.insert(Items.begin() + std::min<std::ptrdiff_t>(pos, static_cast<std::ptrdiff_t>(Items.size())), item);
    SelectItem(std::min<int32_t>(pos, static_cast<int32_t>(Items.size()) - 1), true);
    TreeViewItemClick(false);
}

// Removes one step, the topmost selected one, even when several are selected.
void TChainModel::btnDeleteClick()
{
    if (Items.empty()) return;
    int32_t first = -1;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].IsSelected) {
            first = static_cast<int32_t>(i);
            break;
        }
    }
    // Nothing selected: nothing is removed, but the first step is still made
    // current and previewed, as after any deletion.
    if (first >= 0) Items.erase(Items.begin() + first);
    Selected = -1;
    if (!Items.empty()) {
        SelectItem(0);
        TreeViewItemClick(false);
    }
}

namespace {

// Moves the selected step to `neighbour` (the one above or below it), rebuilds
// the chain and the tree, and selects the step at its new place.
void SwapSelectedWith(TChainModel& model, int32_t neighbour)
{
    // Check marks need no swap because InitEditTree derives them again from the "*" in the lines.
    // For steps A, B, C with C current, moving up gives A, C, B with index 1 current.
    std::swap(model.Items[model.Selected].Text, model.Items[neighbour].Text);
    std::swap(model.Items[model.Selected].TagString, model.Items[neighbour].TagString);
    model.SelectItem(neighbour);
    // Keeps the rebuild from loading the first step into the controls. InitEditTree still selects
    // item 0, which is why the moved step is selected again afterwards.
    model.FlagInitEditTree = false;
    model.SetSourceList();
    model.InitEditTree();
    model.EditTreeClearSelection();
    model.SelectItem(neighbour);
    model.TreeViewItemClick(false);
}

// Rebuilds the tree from the source list while no run may start, lets the run
// that follows record no undo point, and ends the multi-item update.
void RebuildTreeAfterUpdate(TChainModel& model)
{
    // Expects the caller to have set FlagNotUpdate, so that InitEditTree neither selects an item
    // nor opens the run lock early. Selected is -1 on return, so callers needing the old position
    // must save it first.
    model.FlagRunStop = true;
    model.FlagInitEditTree = true;
    model.InitEditTree();
    model.FlagRunStop = false;
    model.FlagUndoRedo = true;
    model.FlagNotUpdate = false;
}

}  // namespace

void TChainModel::btnUpClick()
{
    if (Selected <= 0 || Selected >= static_cast<int32_t>(Items.size())) return;
    SwapSelectedWith(*this, Selected - 1);
}

void TChainModel::btnDownClick()
{
    if (Selected < 0 || Selected + 1 >= static_cast<int32_t>(Items.size())) return;
    SwapSelectedWith(*this, Selected + 1);
}

void TChainModel::btnFUndoClick()
{
    // Undo and redo replace SourceList, which a run in progress is walking.
    if (!pixel::FlagRun) FUndo->Undo();
}

void TChainModel::btnFRedoClick()
{
    if (!pixel::FlagRun) FUndo->Redo();
}

void TChainModel::mnShowAllClick()
{
    FlagNotUpdate = true;
    for (TEditItem& item : Items) {
        if (const size_t s = item.TagString.find('*'); s != std::string::npos) {
            item.TagString.erase(s, 1);
            item.IsChecked = true;
        }
    }
    FlagNotUpdate = false;
    // One call after the loop gives a single run for the whole change.
    TreeViewItemClick(false);
}

void TChainModel::mnHideAllClick()
{
    FlagNotUpdate = true;
    for (TEditItem& item : Items) {
        if (item.TagString.find('*') == std::string::npos) {
            item.TagString.insert(0, "*");
            item.IsChecked = false;
        }
    }
    FlagNotUpdate = false;
    TreeViewItemClick(false);
}

void TChainModel::mnClearClick()
{
    RecordUndoPoint();
    Items.clear();
    Selected = -1;
    SourceList.clear();
    FlagUndoRedo = true;
    // Requested directly, because TreeViewItemClick does nothing on an empty tree.
    if (Host.ExeFilter) Host.ExeFilter(FilterName());
}

std::string TChainModel::GetCopyPasteFile()
{
    const std::string dir = GetTempDir();
    std::error_code ec;
    // The error code form keeps a failed creation from throwing; writing the file then fails
    // instead. The file name is appended directly, so the folder path has to end in a separator.
    std::filesystem::create_directories(dir, ec);
    return dir + "Clip.data";
}

void TChainModel::mnCopyAllClick()
{
    if (pixel::FlagRun) return;  // the run walks SourceList
    BringSourceListUpToDate();
    // Includes the final-stage line, unlike a copy of selected steps, so pasting into an empty
    // tree brings back the whole chain.
    InternalSource = SourceList;
    WriteLinesFile(GetCopyPasteFile(), InternalSource);
}

void TChainModel::CutCopySourceList(bool cut)
{
    // Nothing selected: the clipboard becomes empty, and a cut still makes
    // the first step current and previews the chain.
    InternalSource.clear();
    // Lines are taken in tree order, whatever order the items were selected in.
    for (const TEditItem& item : Items)
        if (item.IsSelected) InternalSource.push_back(item.TagString);
    WriteLinesFile(GetCopyPasteFile(), InternalSource);
    if (!cut) return;
    std::vector<TEditItem> kept;
    for (TEditItem& item : Items)
        if (!item.IsSelected) kept.push_back(std::move(item));
    Items = std::move(kept);
    Selected = -1;
    if (Items.empty()) {
        if (Host.ExeFilter) Host.ExeFilter("");
    } else {
        SelectItem(0);
        TreeViewItemClick(false);
    }
}

void TChainModel::mnPasteClick()
{
    if (pixel::FlagRun) return;  // the run walks SourceList
    // A clipboard file that is missing or unreadable leaves the internal one.
    std::vector<std::string> lines;
    if (ReadLinesFile(GetCopyPasteFile(), lines)) InternalSource = std::move(lines);
    if (InternalSource.empty()) return;

    // The controls and tree are written to SourceList before the undo point is taken, so undoing
    // the paste also returns edits not yet run.
    BringSourceListUpToDate();
    RecordUndoPoint();
    FlagNotUpdate = true;
    if (Items.empty()) {
        SourceList = InternalSource;
    } else {
        // After the current step; after the last step when there is none.
        size_t at = Selected >= 0 ? static_cast<size_t>(Selected) + 1 : Items.size();
        at = std::min(at, SourceList.size());
        SourceList.insert(SourceList.begin() + static_cast<std::ptrdiff_t>(at), InternalSource.begin(),
                          InternalSource.end());
    }
    RebuildTreeAfterUpdate(*this);
    if (!Items.empty()) {
        SelectItem(0);
        TreeViewItemClick(false);
    }
}

bool TChainModel::GetState(const std::string& path) { return WriteLinesFile(path, SourceList); }

void TChainModel::SetState(const std::string& path)
{
    std::vector<std::string> lines;
    if (ReadLinesFile(path, lines)) SourceList = std::move(lines);
    // Saved now because the rebuild resets Selected to -1.
    int32_t pos = Selected;
    FlagNotUpdate = true;
    RebuildTreeAfterUpdate(*this);
    // The last line is taken to be the final stage. Four lines give 2, so an old position of 5
    // becomes 2; a lone final line gives -1 and an empty chain -2, which selects nothing.
    const int32_t lastStep = static_cast<int32_t>(SourceList.size()) - 2;
    if (pos > lastStep) pos = lastStep;
    if (pos == -1) {
        if (!Items.empty()) {
            SelectItem(0);
            TreeViewItemClick(false);
        }
    } else if (pos >= 0) {  // pos <= lastStep: at least one step and the final line
        // A final-stage line out of place leaves fewer items than lines.
        pos = std::min(pos, static_cast<int32_t>(Items.size()) - 1);
        if (pos >= 0) {
            SelectItem(pos);
            TreeViewItemClick(false);
        }
    }
    // A chain with no step beside its final line leaves the tree empty and the branches above
    // request no run, so the preview is refreshed from here.
    if (SourceList.size() < 2 && Host.ExeFilter) Host.ExeFilter(FilterName());
}

}  // namespace chain
