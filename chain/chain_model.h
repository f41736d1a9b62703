// The chain being edited, as the model behind the filter editor's edit tree:
// one checkable item per step (text, step line, check mark), a multiple
// selection with one current item, the chain SourceList, the editing
// commands, the step clipboard ("Clip.data") and the undo manager. The window
// draws the items and forwards clicks; what the model needs of the parameter
// controls and of the executor goes through TChainHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chain/undo.h"

namespace chain {

// What the chain model asks of the editor. Every member may be left empty
// (the model then treats it as doing nothing / returning empty text).
struct TChainHost {
    // Text of the filter combo: the filter the editor shows; empty when none.
    std::function<std::string()> FilterName;
    // Step line of the shown filter from the current controls and VariantX.
    std::function<std::string()> FilterToMacro;
    // VariantX := value (SetNode keeps a step's own variant this way).
    std::function<void(int32_t)> SetVariantX;
    // Clears the colour-pick state and hides the colour panel.
    std::function<void()> ClearColorPick;
    // Loads a step into the controls: selects the filter `name` (its page
    // shows, no run) and decodes `line` with its variant.
    std::function<void(const std::string& name, const std::string& line)> LoadStep;
    // Requests a run of the chain (the executor's ExeFilter).
    std::function<void(const std::string& name)> ExeFilter;
    // Shows why a step could not be loaded (a damaged step line). When set,
    // the model reports the conversion error here, requests no run for that
    // click and goes on; when empty, the error reaches the caller.
    std::function<void(const std::string& message)> ReportError;
};

struct TEditItem {
    std::string Text;       // step name without "*" and quotes
    std::string TagString;  // step line without whole-line quotes, "*" first when off
    bool IsChecked = true;  // the step is switched on
    bool IsSelected = false;
};

class TChainModel : public IState {
public:
    // Creates the undo manager (which clears state files of earlier program
    // starts from the "Temp" folder of pixel::ParamsPath).
    explicit TChainModel(TChainHost host = {});
    ~TChainModel() override;

    TChainHost Host;

    // The chain: step lines in order, the final-stage line ("QX...") last.
    std::vector<std::string> SourceList;
    // The step clipboard, mirrored in "Clip.data".
    std::vector<std::string> InternalSource;
    // The edit tree.
    std::vector<TEditItem> Items;
    int32_t Selected = -1;  // the current item, -1 when none

    bool FlagNotUpdate = false;     // a command rewrites several items
    bool FlagInitEditTree = false;  // InitEditTree loads the first step
    bool FlagRunStop = false;       // no run may start
    bool FlagUndoRedo = false;      // the next run records no undo point

    TUndoRedoState& UndoState() { return *FUndo; }

    // Rebuilds the tree from SourceList.
    void InitEditTree();
    // Loads the current step into the controls; without a sender (by
    // program) also requests a run. Nothing happens on an empty tree.
    void TreeViewItemClick(bool withSender);
    // The user ticked or unticked an item.
    void EditTreeChangeCheck();
    void EditTreeClearSelection();

    // A user's click on an item: it becomes current and selected (added to
    // the selection when extend), and its step is loaded without a run.
    void ClickItem(int32_t index, bool extend = false);
    // A user's change of an item's check mark.
    void SetItemChecked(int32_t index, bool checked);
    // By program: make the item the current one, selected (alone unless extend).
    void SelectItem(int32_t index, bool extend = false);

    // Rebuilds SourceList from the tree, keeping the final-stage line.
    void SetSourceList();
    // What SetSourceList would make of SourceList now (the tree's lines and
    // the final-stage line), SourceList left as it is.
    std::vector<std::string> TreeSourceList() const;
    // Brings one item's "*" mark in line with its check mark.
    void SetMacro(TEditItem& item);
    // Writes the current controls into the current item. Mode 0 keeps the
    // item's own variant; other modes keep the variant already set.
    void SetNode(int32_t mode);

    // Commands.
    void btnNewClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void btnFUndoClick();
    void btnFRedoClick();
    void mnShowAllClick();
    void mnHideAllClick();
    void mnClearClick();
    void mnCopyAllClick();
    void mnCutClick() { CutCopySourceList(true); }
    void mnCopyClick() { CutCopySourceList(false); }
    void mnPasteClick();
    void CutCopySourceList(bool cut);

    // Full path of "Clip.data" in the "Temp" folder (created when missing).
    static std::string GetCopyPasteFile();

    // IState: the chain as a UTF-8 text file, one line per entry, LF ends.
    // A failed undo write is reported through Host.ReportError (raised as
    // EUndoStateError when nobody listens).
    bool GetState(const std::string& path) override;
    void SetState(const std::string& path) override;

    // Text helpers shared with the tree view.
    static std::string LineName(const std::string& line);         // before the first "=", "" without one
    static std::string ItemText(const std::string& line);         // the item text of a chain line
    static std::string StripLineQuotes(const std::string& line);  // without whole-line quotes

private:
    void BringSourceListUpToDate();
    void RecordUndoPoint();
    std::string FilterName() const;

    std::unique_ptr<TUndoRedoState> FUndo;
};

// Text files of step lines (clipboard, undo states): written as UTF-8 with
// LF line ends; read by byte-order mark. A first line that itself begins with
// bytes a reader would take for a mark (U+FEFF, FF FE, FE FF) is preceded by
// the UTF-8 mark, so that every chain reads back as it was written.
// WriteLinesFile gives false when the file could not be written completely,
// ReadLinesFile when it cannot be read or decoded.
bool WriteLinesFile(const std::string& path, const std::vector<std::string>& lines);
bool ReadLinesFile(const std::string& path, std::vector<std::string>& lines);

}  // namespace chain
