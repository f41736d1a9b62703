// The settings file "Corvanta QX.ini" in ParamsPath: what the program
// remembers between runs (window geometry, the recorded data version, the
// preset browser's history, the author fields, the explorer's position, a
// limit on the memory of a run's picture layers).
//
// Every reader loads the whole file afresh; every writer loads it afresh
// right before it changes keys and saves the whole file at once, written to
// a temporary file and renamed into place, so one window's save never wipes
// keys another wrote, and a failed save leaves the old file. A file that is
// missing, too large or not text reads as empty. A value that is not a
// number where one is expected reads as the key's default.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/ini_file.h"

namespace app {

// The file's content now (empty when it is missing or unreadable).
platform::TMemIniFile ReadSettings(const std::string& path);
// Loads the file afresh, applies `change`, and saves it when something
// changed. False (with the reason in error) when it could not be saved.
bool UpdateSettings(const std::string& path, const std::function<void(platform::TMemIniFile&)>& change,
                    std::string* error = nullptr);

// Window bounds in logical units.
struct TGeometry {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    bool operator==(const TGeometry&) const = default;
};

// Smallest height and width a restored window gets (a saved 0 or less is
// raised to these).
inline constexpr int kMinWindowHeight = 200;
inline constexpr int kMinWindowWidth = 300;

// Writes "State" = 100, the main window's "Top", "Left", "Height", "Width"
// and the filter editor's "fg." keys under "Settings", in that order.
void SaveGeometry(platform::TMemIniFile& ini, const TGeometry& mainWindow, const TGeometry& editor);
// The geometry to give a window when "State" is 100 (nothing otherwise),
// clamped to the screen: top at most screen height - 100 and at least -20,
// left likewise with the width, height and width at most the screen's and at
// least the minimum. `prefix` is "" for the main window (defaults 0, 0, 500,
// 800) and "fg." for the filter editor (defaults 150, 150, 630, 1030).
std::optional<TGeometry> RestoreGeometry(const platform::TMemIniFile& ini, const std::string& prefix, int screenWidth,
                                         int screenHeight);

// The data version recorded under "ToolPalette"/"Version" (0 when missing or
// not a whole number).
int32_t RecordedDataVersion(const platform::TMemIniFile& ini);

// The most memory a run's picture layers may take, as the user limits it:
// "Settings"/"LayerMemoryMB" in megabytes, in bytes; 0 (no limit of the
// user's) when missing, not a whole number or not positive.
int64_t LayerMemoryLimit(const platform::TMemIniFile& ini);

}  // namespace app
