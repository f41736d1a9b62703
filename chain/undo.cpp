/*
 * Keeps undo points as a list of state files plus one tail file for the chain as it stood before
 * the first Undo. BeginModify saves the chain before a change and appends the file. Undo loads the
 * file at FUndoPos and steps down, while Redo steps up and loads the file after that, or the tail
 * past the list's end. FUndoPos is thus the index the next Undo loads, -1 when none is left. Undo
 * and Redo refuse to run between BeginModify and EndModify.
 */
#include "chain/undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pixel/services.h"
#include "platform/rtl_random.h"

namespace chain {

namespace fs = std::filesystem;

std::string ExtTmp;

namespace {

constexpr const char* kSource = "UndoRedoState";

void DeleteIfExists(const std::string& path)
{
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);  // a file that has disappeared is skipped
}

const std::string& CurrentExtTmp()
{
    // The extension is drawn once and then kept, since RemoveStaleStateFiles tells this start's
    // files from older ones by it. The offset 1000 gives it four digits, as IsStateFileName
    // demands.
    if (ExtTmp.empty()) ExtTmp = "." + std::to_string(1000 + platform::rtl::Random(9000));
    return ExtTmp;
}

// "VRQ" + digits + "." + four digits.
bool IsStateFileName(const std::string& name)
{
    if (name.rfind("VRQ", 0) != 0) return false;
    size_t i = 3;
    const size_t digitsStart = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    // At least one digit must precede the dot: "VRQ52340.1234" passes, "VRQ.1234" does not.
    if (i == digitsStart || i >= name.size() || name[i] != '.') return false;
    const std::string ext = name.substr(i + 1);
    if (ext.size() != 4) return false;
    for (char c : ext)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

EAssertionFailed::EAssertionFailed(const std::string& message, int line)
    : std::logic_error(message + " (" + kSource + ", ligne " + std::to_string(line) + ")")
{
}

std::string GetTempDir()
{
    // "/cfg" and "/cfg/" both give "/cfg/Temp/"; an empty ParamsPath gives the relative "Temp/".
    std::string base = pixel::ParamsPath;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + "Temp/";
}

std::string GetTempFileName(const std::string& prefix)
{
    const std::string dir = GetTempDir();
    std::error_code ec;
    // A failure here is not tested: the open below then fails with something other than EEXIST and
    // ends in the throw.
    fs::create_directories(dir, ec);
    const std::string& ext = CurrentExtTmp();
    // Numbers already taken by this or another program start are skipped:
    // the file is created only when it did not exist.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = dir + prefix + std::to_string(1000 + platform::rtl::Random(999000)) + ext;
        // O_EXCL makes the existence test and the creation one step, so no other process can take
        // the name in between.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("Cannot create a temporary state file in " + dir);
}

int RemoveStaleStateFiles()
{
    const std::string dir = GetTempDir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    const std::string& ext = CurrentExtTmp();
    int removed = 0;
    // Paths are collected first and deleted afterwards, because removing entries during a
    // directory iteration may disturb it.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsStateFileName(name)) continue;
        if (it->path().extension().string() == ext) continue;  // this program start's own
        if (!it->is_regular_file(ec)) continue;
        stale.push_back(it->path());
    }
    for (const fs::path& p : stale)
        if (fs::remove(p, ec)) ++removed;
    return removed;
}

TUndoRedoState::TUndoRedoState(IState* AState)
{
    if (AState == nullptr)
        throw EAssertionFailed("AState should not be nil for \"TUndoRedoState.Create(AState: IState)\"", 84);
    FState = AState;
    RemoveStaleStateFiles();
}

TUndoRedoState::~TUndoRedoState()
{
    for (const std::string& path : FUndoRedoList) DeleteIfExists(path);
    DeleteIfExists(FTailState);
    // The provider is not owned, so it is only let go.
    FState = nullptr;
}

void TUndoRedoState::BeginModify()
{
    ++FModifyCount;
    // Nested calls only count; the chain is saved on the step from 0 to 1.
    if (FModifyCount != 1) return;
    try {
        RecordState();
    } catch (...) {
        --FModifyCount;  // the caller's EndModify will not come
        throw;
    }
}

std::string TUndoRedoState::SaveState()
{
    // Declared outside the try so that a partial file can be deleted after a failure; it is still
    // empty when no file could be created.
    std::string path;
    std::string problem;
    try {
        path = GetTempFileName("VRQ");
        if (FState->GetState(path)) return path;
        problem = "The undo state file " + path + " could not be written completely; no undo point was recorded.";
    } catch (const std::runtime_error& e) {
        problem = std::string(e.what()) + "; no undo point was recorded.";
    }
    DeleteIfExists(path);
    if (!ReportError) throw EUndoStateError(problem);
    ReportError(problem);
    // Callers take the empty path as "nothing saved" and leave list and position alone.
    return {};
}

void TUndoRedoState::RecordState()
{
    FModified = true;
    // The current chain is saved first: a failed write leaves the list whole.
    const std::string path = SaveState();
    if (path.empty()) return;
    // Drop the redo branch.
    for (int32_t i = static_cast<int32_t>(FUndoRedoList.size()) - 1; i > FUndoPos; --i) {
        DeleteIfExists(FUndoRedoList[i]);
        FUndoRedoList.erase(FUndoRedoList.begin() + i);
        --FCurrUsage;
    }
    FUndoRedoList.push_back(path);
    ++FCurrUsage;
    FUndoPos = static_cast<int32_t>(FUndoRedoList.size()) - 1;
    // The tail belonged to the dropped redo branch. Its path stays in FTailState, which is
    // harmless because deleting a missing file does nothing.
    if (!FTailState.empty()) DeleteIfExists(FTailState);
    TrimToLimit();
}

void TUndoRedoState::EndModify()
{
    if (FModifyCount < 1)
        throw EAssertionFailed("TUndoRedoState.EndModify: EndModify was called more times than BeginModify", 136);
    --FModifyCount;
}

void TUndoRedoState::Undo()
{
    if (FModifyCount > 0) throw EAssertionFailed("TUndoRedoState.Undo: should not be called while modifying", 204);
    if (FUndoPos < 0) return;
    if (FUndoPos == static_cast<int32_t>(FUndoRedoList.size()) - 1) {
        // Keep the chain as it is now, so that Redo can come back to it.
        const std::string tail = SaveState();
        if (tail.empty()) return;
        if (!FTailState.empty() && FTailState != tail) DeleteIfExists(FTailState);
        FTailState = tail;
    }
    // The position moves first: a preview that fails after the state was
    // loaded leaves the manager in step with the chain.
    const std::string path = FUndoRedoList[FUndoPos];
    --FUndoPos;
    FState->SetState(path);
    TrimToLimit();
}

void TUndoRedoState::Redo()
{
    if (FModifyCount > 0) throw EAssertionFailed("TUndoRedoState.Redo: should not be called while modifying", 147);
    const int32_t count = static_cast<int32_t>(FUndoRedoList.size());
    if (count == 0 || FUndoPos >= count - 1) return;
    // The file at FUndoPos + 1 holds the chain before the change being redone, so the state after
    // it is one further. With 3 files and FUndoPos 0, k is 2 and file 2 is loaded; the next Redo
    // has k = 3, past the end, and loads the tail.
    const int32_t k = FUndoPos + 2;
    ++FUndoPos;
    if (k > count - 1) {
        // The destructor deletes the tail file on return and also when SetState throws.
        struct TDropTail {
            const std::string& path;
            ~TDropTail() { DeleteIfExists(path); }
        } drop{FTailState};
        FState->SetState(FTailState);
    } else {
        FState->SetState(FUndoRedoList[k]);
    }
}

void TUndoRedoState::TrimToLimit()
{
    while (!FUndoRedoList.empty() && FCurrUsage > FMaxUsage) {
        DeleteIfExists(FUndoRedoList.front());
        FUndoRedoList.erase(FUndoRedoList.begin());
        --FCurrUsage;
        // Removing the oldest file shifts the rest down by one, so the position must follow to
        // point at the same state.
        --FUndoPos;
    }
    if (FUndoRedoList.empty() && FCurrUsage > FMaxUsage) DeleteIfExists(FTailState);
}

}  // namespace chain
