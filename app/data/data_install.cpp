#include "app/data/data_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "app/data/settings_file.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// Holds an exclusive flock on a file for its life (waiting for it).
class TLockFile {
public:
    explicit TLockFile(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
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

private:
    int fd_ = -1;
};

// Writes the bytes to a new temporary file in `folder`; its path, or "".
std::string WriteTemporary(const std::string& folder, std::string_view bytes)
{
    std::string path = folder + "/.Corvanta QX.data.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return std::string();
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok) ok = ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return std::string();
    }
    return path;
}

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

    TLockFile lock(params + "/Corvanta QX.lock");
    if (!lock.Held()) {
        result.Failed = true;
        result.Error = "The data folder is locked.";
        return result;
    }
    // Another program start may have installed while this one waited.
    version = RecordedDataVersion(ReadSettings(settings));
    result.Version = std::to_string(version);
    if (version >= options.CodeVersion) return result;

    const std::string temp = WriteTemporary(params, archive);
    if (temp.empty()) {
        result.Failed = true;
        result.Error = "The data archive could not be written to " + params + ".";
        return result;
    }
    struct TRemove {
        std::string path;
        ~TRemove()
        {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } removeTemp{temp};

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
    if (::rename(temp.c_str(), (params + "/Corvanta QX.data").c_str()) == 0) removeTemp.path.clear();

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
