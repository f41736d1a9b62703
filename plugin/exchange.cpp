// The hand-off: checks, the data request, the private exchange folder, the
// launch of the application and the wait for it.
#include "plugin/exchange.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "plugin/plugin_state.h"
#include "plugin/plugin_windows.h"
#include "plugin/sdk/record_helpers.h"

// Carries out one filter run as a chain in which each step must succeed before the next. LaunchApp
// checks the image mode and plane count, obtains a private folder, and asks the host for the whole
// filter rectangle. It then has the layer saved as a PNG, runs the application on that file and,
// if it exits with 0, has the picture read back. Progress is shared with the host through
// gFilterRecord and gResult, and failures along the way end the run with false.
extern char** environ;

#ifndef SOLVENDRA_FILTER_DEFAULT_APP
#define SOLVENDRA_FILTER_DEFAULT_APP "/usr/local/bin/Solvendra"
#endif

namespace plugin {

using namespace sdk;
namespace fs = std::filesystem;

namespace {

void EmptyRects(FilterRecord* r) { SetRequestRects(r, VRect{0, 0, 0, 0}); }

bool PlanesSupported(int16_t mode, int16_t planes)
{
    // The upper bound also protects ReadPNTinLayer, whose plane map has six entries indexed by
    // plane number.
    if (planes < 1 || planes > 6) return false;
    // Colour documents need at least their colour channels: no exchange layout
    // exists for RGB with 1 or 2 planes or CMYK with 1 to 3.
    if (mode == plugInModeRGBColor && planes < 3) return false;
    if (mode == plugInModeCMYKColor && planes < 4) return false;
    return true;
}

}  // namespace

fs::path GetTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored, so the result never depends on the host's current
    // directory.
    if (tmp != nullptr && tmp[0] == '/') return fs::path(tmp);
    return fs::path("/tmp");
}

std::optional<fs::path> ExchangeFolder(const fs::path& tempFolder, std::string* error)
{
    const uid_t uid = geteuid();
    const fs::path dir = tempFolder / ("solvendra-filter-" + std::to_string(uid));
    // EEXIST is no failure: a folder left by an earlier run is reused, but only after passing the
    // same checks below as a new one.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "The folder " + dir.string() + " cannot be created: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // lstat examines the entry itself; stat would follow a link and report its target, so the link
    // test below could never match.
    if (::lstat(dir.c_str(), &st) != 0) {
        *error = "The folder " + dir.string() + " cannot be examined: " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = "The folder " + dir.string() + " is a link.";
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = dir.string() + " is not a folder.";
        return std::nullopt;
    }
    if (st.st_uid != uid) {
        *error = "The folder " + dir.string() + " belongs to another user.";
        return std::nullopt;
    }
    // Any group or other permission bit refuses the folder: 0755 & 077 leaves 055, while 0700
    // leaves 0.
    if ((st.st_mode & 077) != 0) {
        *error = "The folder " + dir.string() + " is open to other users.";
        return std::nullopt;
    }
    return dir;
}

fs::path GetPaths()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&GetPaths), &info) == 0 || info.dli_fname == nullptr) {
        DebugAlert("widgetBundle = NULL!!!");
        return {};
    }
    std::error_code ec;
    fs::path library = fs::canonical(fs::path(info.dli_fname), ec);
    // canonical resolves links but can fail; absolute then serves as fallback and clears ec if it
    // succeeds, so the next test sees only a double failure.
    if (ec) library = fs::absolute(fs::path(info.dli_fname), ec);
    if (ec) {
        DebugAlert("Error convert bundle to FS Path!");
        return {};
    }
    return library.parent_path();
}

fs::path ApplicationPath()
{
    const char* setting = std::getenv(kApplicationSetting);
    if (setting != nullptr && setting[0] != '\0') return fs::path(setting);
    return fs::path(SOLVENDRA_FILTER_DEFAULT_APP);
}

void DeleteFile(const fs::path& path)
{
    // With the error_code overload a missing file or failed removal raises no filesystem error,
    // which matters when LaunchApp calls this while handling another exception.
    std::error_code ec;
    fs::remove(path, ec);
}

int LaunchExeSynchronously(const fs::path& executable, const fs::path& file)
{
    if (!executable.is_absolute()) {
        DebugAlert("The application cannot be started:\n" + executable.string() + "\nis not an absolute path.");
        return -1;
    }
    // argv needs writable char pointers, so both strings are copied into locals that outlive the
    // spawn call.
    std::string exe = executable.string();
    std::string arg = file.string();
    char* argv[] = {exe.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
        DebugAlert("The application cannot be started:\n" + exe + "\n" + std::strerror(rc));
        return rc;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal caught by the host may interrupt the wait; only that case is retried.
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) Log("The application ended with signal " + std::to_string(WTERMSIG(status)));
    return -1;
}

bool LaunchApp()
{
    FilterRecord* r = gFilterRecord;
    const int16_t mode = r->imageMode;
    if (mode != plugInModeGrayScale && mode != plugInModeRGBColor && mode != plugInModeCMYKColor) {
        DebugAlert(
            "Unsupported ImageMode!\nThe plug-in supports only Grayscale, RGB or CMYK ImageMode.\n"
            "Please, just go to Photoshop's menu \"Image\" and change the Image Mode");
        return false;
    }
    if (!PlanesSupported(mode, r->planes)) {
        DebugAlert("Unsupported number of planes.\nFilter cannot be applied!");
        return false;
    }

    std::string folderError;
    // Settled before the host is asked for data, so a refused folder leaves the request fields
    // untouched.
    const std::optional<fs::path> folder = ExchangeFolder(GetTempPath(), &folderError);
    GetPaths();
    if (!folder) {
        DebugAlert("The exchange file cannot be written.\n" + folderError);
        return false;
    }
    const fs::path file = *folder / kExchangeFileName;
    const fs::path application = ApplicationPath();

    // Ask for the whole filter rectangle at once, every plane.
    r->inLoPlane = r->outLoPlane = 0;
    // Plane numbers are inclusive and start at 0: a layer of 4 planes asks for 0 to 3.
    r->inHiPlane = r->outHiPlane = static_cast<int16_t>(r->planes - 1);
    SetRequestRects(r, GetFilterRect(r));
    r->inputRate = kFixedOne;
    r->maskRate = kFixedOne;
    *gResult = r->advanceState != nullptr ? r->advanceState() : errPlugInHostInsufficient;
    if (*gResult != noErr) {
        EmptyRects(r);
        DebugAlert("AdvanceState function has returned an error!\nFilter cannot be applied");
        return false;
    }

    if (SaveLayerAsPNG(file) == 0) {
        EmptyRects(r);
        return false;
    }
    int status = -1;
    try {
        status = LaunchExeSynchronously(application, file);
        // The picture is read only after exit status 0; if it is refused, status becomes -1 so
        // that the run still reports failure.
        if (status == 0 && ReadPNTinLayer(file) == 0) status = -1;
    } catch (...) {
        // Out of memory while taking the picture back: the file still goes.
        DeleteFile(file);
        throw;
    }
    DeleteFile(file);
    return status == 0;
}

}  // namespace plugin
