/*
 * Installs and writes ZIP archives through libzip. An installation checks the options, opens the
 * archive, unpacks it into a temporary folder inside the destination and then either swaps in one
 * top folder or merges file by file. Unpacking must finish before anything is put in place,
 * because the later steps take the staged names and contents as already checked. Writing builds
 * the archive under a temporary name and renames it at the end. Failures travel back as false plus
 * a message in the caller's optional string.
 */
#include "platform/files/zip_archive.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Dates every written entry: 2026-01-01 00:00 UTC.
constexpr time_t kFixedTime = 1767225600;

// Discarding closes the archive without writing changes, so an early return from WriteZipArchive
// abandons the entries added so far.
struct TZipCloser {
    void operator()(zip_t* z) const
    {
        if (z) zip_discard(z);
    }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

// Returns false so that callers can report and leave in one statement. The caller's string is
// written only on failure and may be null.
bool Fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

// Copies libzip's text, which belongs to the handle, so the message outlives a later zip_discard.
std::string ZipError(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

bool IsLink(zip_t* z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
    // For entries made on Unix the upper 16 bits hold the file mode. Example: 0xA1FF0000 gives
    // 0xA1FF, whose type bits 0xA000 mean a symbolic link.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A fresh folder beside (inside) `parent`, or empty on failure.
std::string MakeTempFolder(const fs::path& parent, const char* prefix)
{
    // mkdtemp replaces the six X in place, hence the writable copy. Making the folder inside the
    // parent normally keeps it on the same file system, which the later renames need.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Writes every entry of `z` under `staging` after checking all names and sizes.
bool ExtractAll(zip_t* z, const fs::path& staging, const TZipInstall& options, std::string* error)
{
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0) return Fail(error, "The archive cannot be read: " + ZipError(z));
    if (static_cast<uint64_t>(count) > options.Limits.MaxEntries)
        return Fail(error, "The archive holds too many entries (" + std::to_string(count) + ").");

    // The first pass writes nothing, so a bad name in the last entry is found before the first
    // file is created. The sum is compared after each addition, and each size has already passed
    // its own limit.
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Fail(error, "The archive cannot be read: " + ZipError(z));
        const std::string name = st.name;
        if (const std::string why = CheckZipEntryName(name); !why.empty())
            return Fail(error, "The archive entry \"" + name + "\" is refused: " + why + ".");
        // Must match at the very start of the name. With "data/" the entry "data/a.txt" passes,
        // "database/a.txt" does not.
        if (!options.RequiredTop.empty() && name.rfind(options.RequiredTop, 0) != 0)
            return Fail(error, "The archive entry \"" + name + "\" lies outside \"" + options.RequiredTop + "\".");
        if (IsLink(z, static_cast<zip_uint64_t>(i)))
            return Fail(error, "The archive entry \"" + name + "\" is a link.");
        if (st.valid & ZIP_STAT_SIZE) {
            if (st.size > options.Limits.MaxEntryBytes)
                return Fail(error, "The archive entry \"" + name + "\" is too large.");
            declared += st.size;
            if (declared > options.Limits.MaxTotalBytes) return Fail(error, "The archive is too large.");
        }
    }

    // The second pass counts the bytes really unpacked, since an entry's stated size may be absent
    // or wrong.
    uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        const std::string name = rawName ? rawName : "";
        const fs::path target = staging / fs::path(name);
        std::error_code ec;
        // back() needs a name that is not empty; CheckZipEntryName ensured that in the first pass.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            if (ec) return Fail(error, "Cannot create the folder \"" + name + "\": " + ec.message());
            continue;
        }
        // An archive need not list its folders, so a file's parents are created here even without
        // entries of their own.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Fail(error, "Cannot create the folder of \"" + name + "\": " + ec.message());
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0),
                                                               &zip_fclose);
        if (!in) return Fail(error, "Cannot read the archive entry \"" + name + "\": " + ZipError(z));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) return Fail(error, "Cannot write \"" + target.string() + "\".");
        uint64_t entryBytes = 0;
        for (;;) {
            // Reading goes on until 0 is returned, since libzip compares the checksum only at the
            // end of the data; a mismatch comes back as a negative count.
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) return Fail(error, "The archive entry \"" + name + "\" is damaged.");
            if (n == 0) break;
            entryBytes += static_cast<uint64_t>(n);
            total += static_cast<uint64_t>(n);
            // Compared before the write, so the block that exceeds a limit does not reach the
            // disk.
            if (entryBytes > options.Limits.MaxEntryBytes)
                return Fail(error, "The archive entry \"" + name + "\" is too large.");
            if (total > options.Limits.MaxTotalBytes) return Fail(error, "The archive is too large.");
            out.write(buffer.data(), n);
        }
        // Closing flushes the stream's buffer, so a full disk may show only now; the state is
        // therefore tested after it.
        out.close();
        if (!out) return Fail(error, "Cannot write \"" + target.string() + "\" completely.");
    }
    return true;
}

bool SwapIn(const fs::path& staging, const fs::path& destination, const std::string& top, std::string* error)
{
    // Drops the slash: "data/" becomes "data". InstallZip has made sure that the top is a single
    // folder name.
    const std::string folder = top.substr(0, top.find('/'));
    const fs::path staged = staging / folder;
    const fs::path target = destination / folder;
    std::error_code ec;
    if (!fs::exists(staged, ec)) fs::create_directories(staged, ec);  // an archive of nothing but the top
    std::string old;
    if (fs::exists(target, ec)) {
        // The existing folder must leave its place first, because a rename cannot replace a folder
        // that has content.
        old = MakeTempFolder(destination, ".old-");
        if (old.empty()) return Fail(error, "Cannot prepare the replacement of \"" + target.string() + "\".");
        fs::rename(target, fs::path(old) / folder, ec);
        if (ec) {
            fs::remove_all(old, ec);
            return Fail(error, "Cannot replace \"" + target.string() + "\": " + ec.message());
        }
    }
    fs::rename(staged, target, ec);
    if (ec) {
        // Taken now because the calls below overwrite ec.
        const std::string why = ec.message();
        if (!old.empty()) fs::rename(fs::path(old) / folder, target, ec);  // put the old folder back
        if (!old.empty()) fs::remove_all(old, ec);
        return Fail(error, "Cannot move the new \"" + folder + "\" into place: " + why);
    }
    if (!old.empty()) fs::remove_all(old, ec);
    return true;
}

// Why `rel` cannot be moved into `destination` ("" when it can): each folder
// on its way must be a real folder or missing, and the file itself a plain
// file or missing.
std::string MergeObstacle(const fs::path& destination, const fs::path& rel)
{
    std::error_code ec;
    fs::path at = destination;
    for (auto part = rel.begin(); part != rel.end(); ++part) {
        at /= *part;
        // symlink_status does not follow links, so a link to a folder counts as an obstacle.
        // Otherwise files could be moved through it to a place outside the destination.
        const fs::file_status st = fs::symlink_status(at, ec);
        // Once a part is missing nothing can exist below it, so the rest of the path needs no
        // look.
        if (ec || !fs::exists(st)) return {};
        const bool last = std::next(part) == rel.end();
        if (!last && !fs::is_directory(st))
            return "\"" + fs::relative(at, destination).string() + "\" is not a folder";
        if (last && !fs::is_regular_file(st)) return "\"" + rel.string() + "\" is not a plain file";
    }
    return {};
}

// Moves every staged file into place, all or nothing: every file is checked
// against the destination first, a replaced file is kept aside until the
// end, and a move that still fails puts everything back as it was.
bool MergeIn(const fs::path& staging, const fs::path& destination, const std::string& lastFile, std::string* error)
{
    std::error_code ec;
    std::vector<fs::path> files;
    // Collects plain files only; folders are made later as files need them, so an empty folder in
    // the archive does not reach the destination.
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), staging));
    if (ec) return Fail(error, "Cannot list the extracted files: " + ec.message());
    std::sort(files.begin(), files.end());
    const fs::path last = lastFile.empty() ? fs::path() : fs::path(lastFile);
    // Puts the last file at the end and keeps the others sorted: a, m, z with m as the last file
    // become a, z, m. A name that is not among the files changes nothing.
    std::stable_partition(files.begin(), files.end(), [&](const fs::path& p) { return p != last; });
    for (const fs::path& rel : files)
        if (const std::string why = MergeObstacle(destination, rel); !why.empty())
            return Fail(error, "The archive cannot be installed: " + why + " in \"" + destination.string() + "\".");

    const std::string aside = MakeTempFolder(destination, ".replaced-");
    if (aside.empty()) return Fail(error, "Cannot prepare the installation in \"" + destination.string() + "\".");
    std::vector<fs::path> moved, replaced, madeFolders;
    // Works through references, so it sees whatever the lists hold when it is called. New files go
    // first, then the old ones return, then the created folders are removed in reverse, deepest
    // first, since fs::remove takes only empty folders.
    const auto rollBack = [&] {
        std::error_code ignored;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::remove(destination / *it, ignored);
        for (const fs::path& rel : replaced) fs::rename(fs::path(aside) / rel, destination / rel, ignored);
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ignored);
        fs::remove_all(aside, ignored);
    };
    for (const fs::path& rel : files) {
        // The folders this file needs, remembered so that a roll-back removes them.
        fs::path at = destination;
        // Visits the parents from the top down and leaves out the file name: for "a/b/c.txt" it
        // checks "a", then "a/b". An error ends only this loop; ec then makes the steps below skip
        // themselves.
        for (auto part = rel.begin(); std::next(part) != rel.end(); ++part) {
            at /= *part;
            if (!fs::exists(at, ec)) {
                fs::create_directory(at, ec);
                if (ec) break;
                madeFolders.push_back(at);
            }
        }
        if (!ec && fs::exists(destination / rel)) {
            fs::create_directories((fs::path(aside) / rel).parent_path(), ec);
            if (!ec) fs::rename(destination / rel, fs::path(aside) / rel, ec);
            // Recorded only after the old file has really been set aside. If the next rename
            // fails, the file is in this list but not yet in moved, and the roll-back brings the
            // old one back.
            if (!ec) replaced.push_back(rel);
        }
        if (!ec) fs::rename(staging / rel, destination / rel, ec);
        if (ec) {
            const std::string why = ec.message();
            rollBack();
            return Fail(error, "Cannot move \"" + rel.string() + "\" into place: " + why);
        }
        moved.push_back(rel);
    }
    // From here the new files stay; a failure to delete the replaced ones does not change the
    // result.
    fs::remove_all(aside, ec);
    return true;
}

}  // namespace

std::string CheckZipEntryName(const std::string& name)
{
    if (name.empty()) return "empty name";
    if (name.front() == '/' || name.front() == '\\') return "absolute name";
    // Refuses any name with a colon in second place, "C:x" as well as "a:b".
    if (name.size() >= 2 && name[1] == ':') return "drive letter";
    if (name.find('\\') != std::string::npos) return "backslash in the name";
    if (name.find('\0') != std::string::npos) return "NUL in the name";
    size_t start = 0;
    // A trailing slash leaves start at the end of the name and stops the loop, so "a/b/" is
    // accepted while "a//b" fails on its empty middle part.
    while (start < name.size()) {
        const size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) return "empty component";
        if (part == "." || part == "..") return "\"" + part + "\" component";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool IsZipArchive(const std::string& path)
{
    int code = 0;
    // Opening does not unpack entries, so damaged contents are noticed only when ExtractAll reads
    // them.
    TZipHandle z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    return z != nullptr;
}

bool InstallZip(const std::string& archive, const std::string& destination, const TZipInstall& options,
                std::string* error)
{
    // With an empty top, SwapIn would take the destination itself as the folder to replace.
    if (options.Mode == TZipMode::Replace && options.RequiredTop.empty())
        return Fail(error, "Replacing needs the archive's top folder.");
    // The first slash must also be the last character: "data/" passes (4 == 5 - 1), "a/b/" and
    // "data" do not. The name check also keeps out "../".
    if (!options.RequiredTop.empty() &&
        (options.RequiredTop.back() != '/' || options.RequiredTop.find('/') != options.RequiredTop.size() - 1 ||
         !CheckZipEntryName(options.RequiredTop).empty()))
        return Fail(error, "The top folder must be one plain folder name ending with \"/\".");
    int code = 0;
    TZipHandle z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) {
        // Without a handle there is only the number, so a temporary error object turns it into
        // text. The text is copied before zip_error_fini releases it.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        return Fail(error, "\"" + archive + "\" is not a valid ZIP archive: " + why);
    }
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return Fail(error, "Cannot create \"" + destination + "\": " + ec.message());
    const std::string staging = MakeTempFolder(destination, ".staging-");
    if (staging.empty()) return Fail(error, "Cannot create a staging folder in \"" + destination + "\".");
    bool ok = ExtractAll(z.get(), staging, options, error);
    if (ok)
        ok = options.Mode == TZipMode::Replace ? SwapIn(staging, destination, options.RequiredTop, error)
                                               : MergeIn(staging, destination, options.LastFile, error);
    // Runs after success as well: a merge leaves the emptied folders behind, a swap the empty
    // staging folder.
    fs::remove_all(staging, ec);
    return ok;
}

bool WriteZipArchive(const std::string& path, const std::vector<TZipEntry>& entries, std::string* error)
{
    // Lies next to the final file, so the closing rename stays in one folder and an existing
    // archive remains until the new one is complete.
    const std::string temporary = path + ".part";
    int code = 0;
    TZipHandle z(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) return Fail(error, "Cannot create \"" + temporary + "\".");
    for (const TZipEntry& e : entries) {
        zip_int64_t index = -1;
        zip_uint32_t mode = S_IFREG | 0644;
        if (!e.Name.empty() && e.Name.back() == '/' && !e.SymbolicLink) {
            index = zip_dir_add(z.get(), e.Name.c_str(), ZIP_FL_ENC_UTF_8);
            mode = S_IFDIR | 0755;
        } else {
            // The final 0 leaves the buffer with the caller and libzip reads it only in zip_close,
            // so entries must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(z.get(), e.Data.data(), e.Data.size(), 0);
            if (source) index = zip_file_add(z.get(), e.Name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // zip_file_add takes over the source only when it succeeds; after a failure it must be
            // freed here.
            if (index < 0 && source) zip_source_free(source);
            if (e.SymbolicLink) mode = S_IFLNK | 0777;
        }
        if (index < 0) return Fail(error, "Cannot add \"" + e.Name + "\": " + ZipError(z.get()));
        const auto i = static_cast<zip_uint64_t>(index);
        // Replaces the current time that libzip would store. The mode goes into the upper 16 bits,
        // where IsLink looks for it.
        if (zip_file_set_mtime(z.get(), i, kFixedTime, 0) != 0 ||
            zip_file_set_external_attributes(z.get(), i, 0, ZIP_OPSYS_UNIX, mode << 16) != 0)
            return Fail(error, "Cannot set the attributes of \"" + e.Name + "\": " + ZipError(z.get()));
    }
    // zip_close frees the handle on success, so the smart pointer must let go first. On failure
    // the handle is still open and is discarded by hand, after its message has been read.
    zip_t* raw = z.release();
    if (zip_close(raw) != 0) {
        const std::string why = ZipError(raw);
        zip_discard(raw);
        std::remove(temporary.c_str());
        return Fail(error, "Cannot write \"" + path + "\": " + why);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail(error, "Cannot move \"" + temporary + "\" into place.");
    }
    return true;
}

}  // namespace platform
