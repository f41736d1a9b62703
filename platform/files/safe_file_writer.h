// The one writer of every file the program writes over: settings, saved
// pictures, presets, the hand-back of host mode, clipboards, service
// settings, undo states.
//
// The new content goes to a temporary file in the target's own folder;
// every write and the close are checked, the data is fsync'ed, and only then
// is the temporary file renamed over the target. On any failure (a full
// disk, a file-size limit, a read-only folder) the temporary file is
// removed, the old file is left exactly as it was, and the reason is
// returned. The writer never writes through a symbolic link: the rename
// replaces a link standing at the target by a plain file (or, with
// RefuseLink, refuses it). A target that exists as anything but a plain file
// or a link (a folder, a device, a pipe) is refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct TSafeWriteOptions {
    // Permission bits of a file that did not exist (or whose old bits are
    // not kept): -1 means 0666 less the umask.
    int NewFileMode = -1;
    // An existing regular file keeps its permission bits.
    bool KeepMode = true;
    // A symbolic link standing at the target is refused (nothing is
    // written) instead of being replaced by a plain file.
    bool RefuseLink = false;
};

// A file being written. Write appends; Commit finishes the temporary file
// and renames it over the target. Dropping an uncommitted object removes the
// temporary file. Commit can be deferred, so several files are all written
// before any of them replaces its old one (see CommitAll).
class TSafeFile {
public:
    explicit TSafeFile(std::string path, TSafeWriteOptions options = {});
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    bool Write(std::string_view bytes);
    bool Write(std::span<const uint8_t> bytes)
    {
        return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Sets the mode, fsyncs and closes the temporary file (once); false when
    // anything failed so far.
    bool Finish();
    // Finish, then the rename into place.
    bool Commit();

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    // The temporary file (empty once committed or failed).
    const std::string& TempPath() const { return temp_; }

private:
    friend bool CommitAll(std::span<TSafeFile* const> files, std::string* error);
    // Finish, then the rename into place. With `kept`, the old target (when
    // there was one) stays beside it under a hidden name, given in *kept.
    bool Place(std::string* kept);
    void Failed(const std::string& what, int err);
    void Discard();

    std::string path_;
    std::string temp_;
    TSafeWriteOptions options_;
    std::string error_;
    int fd_ = -1;
    bool finished_ = false;
};

// Finishes every file, then renames them in order, all or nothing: false
// (with the first reason) when any could not be finished (then no file was
// replaced) or renamed into place (then the files renamed before it are put
// back: each old file, kept beside under a hidden name until every rename
// succeeded, returns, and a file that did not exist before is removed).
bool CommitAll(std::span<TSafeFile* const> files, std::string* error = nullptr);

// Moves a finished file of ours (written beside its place, on the same file
// system) over `to`: its data fsync'ed, renamed, the folder fsync'ed. False,
// with the reason in `error`, when it failed; `to` is then unchanged.
bool MoveFileSafely(const std::string& from, const std::string& to, std::string* error = nullptr);

// The rename the writer puts files into place with (and back, when a group
// commit is undone): ::rename, unless a test puts a failing one in its place.
using TRenameFunction = int (*)(const char* from, const char* to);
extern TRenameFunction SafeFileRename;

// Writes `bytes` as the whole new content of `path`. False, with the reason
// in `error`, when it failed; the old file is then unchanged.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     const TSafeWriteOptions& options = {});

}  // namespace platform
