#include "platform/files/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

mode_t DefaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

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

bool TSafeFile::Commit()
{
    if (!Finish()) return false;
    if (temp_.empty()) return true;  // committed before
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        Failed("cannot be replaced", errno);
        return false;
    }
    temp_.clear();
    // The rename itself is made durable with the folder.
    const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool CommitAll(std::span<TSafeFile* const> files, std::string* error)
{
    for (TSafeFile* f : files)
        if (!f->Finish()) {
            if (error) *error = f->Error();
            return false;
        }
    for (TSafeFile* f : files)
        if (!f->Commit()) {
            if (error) *error = f->Error();
            return false;
        }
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
