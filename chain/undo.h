// Undo and redo of the edited chain. Each undo point is the whole chain saved
// by the state provider as a small text file in the "Temp" folder of the
// settings folder; undo and redo load such a file back through the provider.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace chain {

// A broken calling rule of the undo manager: "message (UndoRedoState, ligne n)".
class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(const std::string& message, int line);
};

// A state file that could not be written completely (a full disk): no undo
// point was recorded.
class EUndoStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the manager saves and loads (the filter editor's chain).
class IState {
public:
    virtual ~IState() = default;
    // Saves the chain into path; false when it could not be written completely.
    virtual bool GetState(const std::string& path) = 0;
    virtual void SetState(const std::string& path) = 0;  // load the chain from path
};

// Extension of this program start's temporary state files ("." and four
// digits). The application sets it at start; when it is empty the first
// state file picks one from the run-time library's generator.
extern std::string ExtTmp;

// The folder "Temp" in pixel::ParamsPath, ending with a separator (not created).
std::string GetTempDir();
// A new state file: "Temp" folder (created when missing) + prefix + a number
// drawn in 1000..999999 + ExtTmp. The file is created empty and exclusively,
// so two states never share a file; throws std::runtime_error when no file
// can be created.
std::string GetTempFileName(const std::string& prefix);
// Deletes the state files ("VRQ" + digits + "." + four digits) that an
// earlier program start left in the "Temp" folder (any extension but
// ExtTmp). Returns how many were deleted.
int RemoveStaleStateFiles();

class TUndoRedoState {
public:
    // AState must not be null (EAssertionFailed). Removes state files left by
    // earlier program starts.
    explicit TUndoRedoState(IState* AState);
    // Deletes every state file of the list and the tail file.
    ~TUndoRedoState();
    TUndoRedoState(const TUndoRedoState&) = delete;
    TUndoRedoState& operator=(const TUndoRedoState&) = delete;

    // Bracket a change of the chain; the outermost BeginModify records the
    // current chain as a new undo point. A state file that cannot be written
    // completely records nothing (the list, the position and the redo branch
    // stay as they were, the partial file is deleted) and is reported.
    void BeginModify();
    void EndModify();
    // When the chain as it is cannot be saved first (the newest state), Undo
    // is reported and changes nothing, so that Redo never loads a partial chain.
    void Undo();
    void Redo();

    // Where a failed state write is reported; when empty, it raises
    // EUndoStateError (BeginModify then leaves no modification open).
    std::function<void(const std::string& message)> ReportError;

    uint16_t MaxUsage() const { return FMaxUsage; }
    void SetMaxUsage(uint16_t value) { FMaxUsage = value; }
    bool Modified() const { return FModified; }

    // Inspection (tests, button states).
    const std::vector<std::string>& UndoRedoList() const { return FUndoRedoList; }
    int32_t UndoPos() const { return FUndoPos; }
    const std::string& TailState() const { return FTailState; }
    int16_t CurrUsage() const { return FCurrUsage; }
    bool CanUndo() const { return FUndoPos >= 0; }
    bool CanRedo() const { return !FUndoRedoList.empty() && FUndoPos < static_cast<int32_t>(FUndoRedoList.size()) - 1; }

private:
    void RecordState();
    void TrimToLimit();
    // A new state file holding the chain; empty (reported) when it cannot be
    // written completely.
    std::string SaveState();

    IState* FState = nullptr;
    std::vector<std::string> FUndoRedoList;
    int32_t FModifyCount = 0;
    int32_t FUndoPos = -1;
    std::string FTailState;
    uint16_t FMaxUsage = 30;
    int16_t FCurrUsage = 0;
    bool FModified = false;
};

}  // namespace chain
