#include "app/data/data_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/data/settings_file.h"
#include "platform/files/safe_file_writer.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// Holds an exclusive flock on a file for its life. It waits at most
// `waitMs` for another holder; TimedOut tells that one kept it.
class TLockFile {
public:
    TLockFile(const std::string& path, int waitMs)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EINTR) continue;
            if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                timedOut_ = err == EWOULDBLOCK;
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TLockFile()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;
    bool Held() const { return fd_ >= 0; }
    bool TimedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
};

}  // namespace

TInstallResult InstallDataIfNeeded(std::string_view archive, const TInstallOptions& options)
{
    const std::string params = options.ParamsPath;
    std::error_code ec;
    fs::create_directories(params, ec);
    if (!fs::is_directory(params, ec)) throw std::runtime_error("Cannot create the folder " + params);
    const std::string settings = params + "/Corvanta QX.ini";

    TInstallResult result;
    int32_t version = RecordedDataVersion(ReadSettings(settings));
    result.Version = std::to_string(version);
    if (options.FolderReady) options.FolderReady();
    if (version >= options.CodeVersion) return result;

    TLockFile lock(params + "/Corvanta QX.lock", options.LockWaitMs);
    if (!lock.Held()) {
        // Another start holds the lock: this one goes on with the data
        // installed so far.
        result.Failed = true;
        result.Error = lock.TimedOut() ? kInstallingElsewhere : "The data folder's lock file cannot be opened.";
        return result;
    }
    // Another program start may have installed while this one waited.
    version = RecordedDataVersion(ReadSettings(settings));
    result.Version = std::to_string(version);
    if (version >= options.CodeVersion) return result;

    // The archive file is written in full by the one safe writer, checked and
    // extracted from its temporary name, and renamed to "Corvanta QX.data"
    // only once the installation succeeded.
    platform::TSafeWriteOptions mode;
    mode.NewFileMode = 0644;
    mode.KeepMode = false;
    platform::TSafeFile archiveFile(params + "/Corvanta QX.data", mode);
    if (!archiveFile.Write(archive) || !archiveFile.Finish()) {
        result.Failed = true;
        result.Error = "The data archive could not be written to " + params + ": " + archiveFile.Error();
        return result;
    }
    const std::string temp = archiveFile.TempPath();

    if (!platform::IsZipArchive(temp)) {
        result.Failed = true;
        result.Error = "The data archive is not a valid ZIP archive.";
        return result;
    }
    if (options.BeforeExtract) options.BeforeExtract();
    platform::TZipInstall install;
    install.RequiredTop = "Corvanta QX/";
    install.Mode = platform::TZipMode::Replace;
    install.Limits = options.Limits;
    std::string why;
    if (!platform::InstallZip(temp, params, install, &why)) {
        result.Failed = true;
        result.Error = "The data archive could not be installed: " + why;
        return result;
    }
    archiveFile.Commit();

    const std::string recorded = std::to_string(options.CodeVersion);
    std::string error;
    if (!UpdateSettings(settings, [&](platform::TMemIniFile& ini) { ini.WriteString("ToolPalette", "Version", recorded); },
                        &error)) {
        result.Failed = true;
        result.Error = error;
        return result;
    }
    result.Installed = true;
    result.Version = recorded;
    return result;
}

}  // namespace app
