// ZIP archives: the validity test, the one safe extractor that every archive
// of the program goes through (the data archive, library updates, texture
// packs, bonus packs), and the writer that builds archives.
//
// Extraction is all or nothing. Every entry name is checked before anything
// is written: an absolute name, a drive letter, a backslash, a "." or ".."
// component, a link, an entry outside the required top folder, or more
// entries or bytes than the limits allow refuses the whole archive. The
// archive is extracted into a fresh staging folder beside the destination;
// only when every entry was extracted completely is the result put in place:
//  - Replace: the top folder is swapped in whole (the old one is removed
//    afterwards), as for the data folder;
//  - Merge: the staged files are moved into the destination, replacing files
//    of the same name and keeping all others; `LastFile` (a pack's marker) is
//    moved last, so a marker never stands beside a partial pack. Every file
//    is checked against the destination before any is moved (a folder, a
//    link or a file standing where a file or a folder must go refuses the
//    archive), and a move that fails still puts every moved and replaced
//    file back.
// On any failure the destination is left as it was and the staging folder
// is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TZipLimits {
    uint64_t MaxEntries = 20000;
    uint64_t MaxTotalBytes = 2ull << 30;   // extracted bytes of the whole archive
    uint64_t MaxEntryBytes = 1ull << 30;   // extracted bytes of one entry
};

enum class TZipMode { Replace, Merge };

struct TZipInstall {
    // Every entry must lie under this folder ("Corvanta QX/"); empty: any.
    std::string RequiredTop;
    TZipMode Mode = TZipMode::Merge;
    // Merge mode: the entry (full name in the archive) moved into place last.
    std::string LastFile;
    TZipLimits Limits;
};

// True when `path` opens as a ZIP archive with a consistent central directory.
bool IsZipArchive(const std::string& path);

// Checks and extracts `archive` into `destination` (created when missing).
// Replace mode needs a RequiredTop: destination/RequiredTop is replaced.
// Returns false with a message in `error` when the archive was refused or
// could not be extracted; the destination is then unchanged.
bool InstallZip(const std::string& archive, const std::string& destination, const TZipInstall& options,
                std::string* error = nullptr);

// The reason an entry name is refused, or empty when it is a plain relative
// name (folders end with "/").
std::string CheckZipEntryName(const std::string& name);

// One entry of an archive to write. A name ending in "/" is a folder.
struct TZipEntry {
    std::string Name;
    std::string Data;
    bool SymbolicLink = false;  // Data is the link's target (for tests of the extractor)
};

// Writes the entries in the order given, deflated, all with one fixed time,
// so the same entries always give the same bytes. Written to a temporary
// file and renamed into place.
bool WriteZipArchive(const std::string& path, const std::vector<TZipEntry>& entries, std::string* error = nullptr);

}  // namespace platform
