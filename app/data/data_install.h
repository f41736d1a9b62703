// The installation of the data archive into the settings folder: on the
// first start and whenever the data version recorded in the settings file is
// lower than the program's, the archive is unpacked there as the data folder
// "Corvanta QX" and the new version is recorded.
//
// Safe form: the archive's bytes are written to a temporary file in the
// settings folder, checked as a ZIP archive and extracted by the one safe
// extractor (platform/files/zip_archive.h) into a staging folder; only when the
// whole archive was good is the staged data folder swapped in for the old
// one, the temporary file renamed to "Corvanta QX.data" and the version
// recorded. A refused or broken archive leaves the old data folder, the old
// "Corvanta QX.data" and the recorded version as they were. The installation
// holds a lock file ("Corvanta QX.lock", flock) and reads the version again
// once it has the lock, so two program starts do not both install. A start
// waits for the lock a bounded time only, so a hung holder never hangs the
// starts after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/zip_archive.h"

namespace app {

struct TInstallResult {
    bool Installed = false;  // the archive was unpacked and the version recorded
    bool Failed = false;     // an installation was due and did not succeed
    std::string Error;       // why it failed
    std::string Version;     // the version recorded after the call
};

struct TInstallOptions {
    std::string ParamsPath;   // the settings folder (created with all missing levels)
    int32_t CodeVersion = 0;  // the program's data version
    // Called after the archive was checked, right before the extraction
    // (the program appends "104" and lets the splash repaint).
    std::function<void()> BeforeExtract;
    // Called once the settings folder exists and the version was read ("103").
    std::function<void()> FolderReady;
    platform::TZipLimits Limits;
    // How long to wait for another program start that holds the lock; then
    // this start goes on with the installed data (Failed, kInstallingElsewhere).
    int LockWaitMs = 30000;
};

inline constexpr const char* kInstallingElsewhere =
    "Another start of the program is installing the data; this start goes on with the data installed so far.";

// Installs `archive` when the recorded version is lower than
// options.CodeVersion. Throws std::runtime_error only when the settings
// folder cannot be created.
TInstallResult InstallDataIfNeeded(std::string_view archive, const TInstallOptions& options);

}  // namespace app
