#include "platform/files/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes renames and removals in the folder durable.
void SyncFolder(const std::string& path)
{
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

mode_t DefaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TRenameFunction SafeFileRename = &::rename;

TSafeFile::TSafeFile(std::string path, TSafeWriteOptions options) : path_(std::move(path)), options_(options)
{
    const std::string name = NameOf(path_);
    if (name.empty() || name == "." || name == "..") {
        Failed("is not a file name", 0);
        return;
    }
    struct stat st{};
    const bool exists = ::lstat(path_.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode) && options_.RefuseLink) {
        Failed("is a symbolic link; it is not written", 0);
        return;
    }
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        Failed(S_ISDIR(st.st_mode) ? "is a folder" : "is not a plain file", 0);
        return;
    }
    // A hidden name beside the target, short enough for any file system.
    const std::string folder = FolderOf(path_);
    temp_ = (folder == "/" ? std::string() : folder) + "/." + name.substr(0, 200) + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        Failed("cannot be written in its folder", err);
        return;
    }
    mode_t mode = options_.NewFileMode >= 0 ? static_cast<mode_t>(options_.NewFileMode) : DefaultMode();
    if (options_.KeepMode && exists && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    if (::fchmod(fd_, mode) != 0) Failed("cannot be given its permissions", errno);
}

TSafeFile::~TSafeFile() { Discard(); }

void TSafeFile::Failed(const std::string& what, int err)
{
    if (!error_.empty()) return;
    error_ = "\"" + path_ + "\" " + what;
    if (err != 0) error_ += std::string(": ") + std::strerror(err);
    error_ += ".";
    Discard();
}

void TSafeFile::Discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool TSafeFile::Write(std::string_view bytes)
{
    if (!Ok()) return false;
    if (finished_) {
        Failed("was written after its end", 0);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Failed("cannot be written", n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TSafeFile::Finish()
{
    if (!Ok()) return false;
    if (finished_) return true;
    if (::fsync(fd_) != 0) {
        Failed("cannot be written", errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Failed("cannot be written", errno);
        return false;
    }
    finished_ = true;
    return true;
}

bool TSafeFile::Commit() { return Place(nullptr); }

bool TSafeFile::Place(std::string* kept)
{
    if (!Finish()) return false;
    if (temp_.empty()) return true;  // committed before
    std::string backup;
    bool movedAside = false;
    struct stat st{};
    if (kept && ::lstat(path_.c_str(), &st) == 0) {
        // A second name for the old file; where the file system has no hard
        // links, the old file itself moves aside for the moment of the rename.
        backup = temp_ + ".old";
        if (::link(path_.c_str(), backup.c_str()) != 0) {
            if (SafeFileRename(path_.c_str(), backup.c_str()) != 0) {
                Failed("cannot be replaced", errno);
                return false;
            }
            movedAside = true;
        }
    }
    if (SafeFileRename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        if (movedAside)
            SafeFileRename(backup.c_str(), path_.c_str());
        else if (!backup.empty())
            ::unlink(backup.c_str());
        Failed("cannot be replaced", err);
        return false;
    }
    temp_.clear();
    if (kept) *kept = backup;
    // The rename itself is made durable with the folder.
    SyncFolder(path_);
    return true;
}

bool CommitAll(std::span<TSafeFile* const> files, std::string* error)
{
    for (TSafeFile* f : files)
        if (!f->Finish()) {
            if (error) *error = f->Error();
            return false;
        }
    std::vector<std::string> kept(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i]->Place(&kept[i])) continue;
        // Undone newest first: each old file returns over the new one, a
        // file that did not exist before goes again.
        bool restored = true;
        for (size_t j = i; j-- > 0;) {
            const std::string& target = files[j]->Path();
            restored &= kept[j].empty() ? ::unlink(target.c_str()) == 0
                                        : SafeFileRename(kept[j].c_str(), target.c_str()) == 0;
            SyncFolder(target);
        }
        if (error) {
            *error = files[i]->Error();
            if (!restored) *error += " The files written with it could not all be put back.";
        }
        return false;
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (!kept[i].empty()) {
            ::unlink(kept[i].c_str());
            SyncFolder(files[i]->Path());
        }
    return true;
}

bool MoveFileSafely(const std::string& from, const std::string& to, std::string* error)
{
    const auto fail = [&](const std::string& what, int err) {
        if (error) *error = "\"" + to + "\" " + what + ": " + std::strerror(err) + ".";
        return false;
    };
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot be installed", errno);
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced) return fail("cannot be installed", syncError);
    if (SafeFileRename(from.c_str(), to.c_str()) != 0) return fail("cannot be replaced", errno);
    SyncFolder(to);
    if (FolderOf(from) != FolderOf(to)) SyncFolder(from);
    return true;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error,
                     const TSafeWriteOptions& options)
{
    TSafeFile file(path, options);
    if (file.Write(bytes) && file.Commit()) return true;
    if (error) *error = file.Error();
    return false;
}

}  // namespace platform
