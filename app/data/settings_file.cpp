/*
 * Loads and saves the settings file as a whole and turns some of its keys into typed values.
 * UpdateSettings is the way to disk: it reads through ReadSettings, lets the callback change that
 * copy and saves it. The other functions work on an ini already loaded, so what SaveGeometry
 * writes is kept only if its caller saves the ini, for instance from within an UpdateSettings
 * callback.
 */
#include "app/data/settings_file.h"

#include <algorithm>

namespace app {

platform::TMemIniFile ReadSettings(const std::string& path)
{
    platform::TMemIniFile ini;
    if (!ini.LoadFromFile(path)) ini.Clear();
    // UpdateSettings takes the modified flag as the sign that its callback changed something, so
    // it has to start out cleared.
    ini.ClearModified();
    return ini;
}

bool UpdateSettings(const std::string& path, const std::function<void(platform::TMemIniFile&)>& change,
                    std::string* error)
{
    platform::TMemIniFile ini = ReadSettings(path);
    change(ini);
    if (!ini.Modified()) return true;
    if (ini.SaveToFile(path)) return true;
    if (error) *error = "The settings file " + path + " could not be written.";
    return false;
}

void SaveGeometry(platform::TMemIniFile& ini, const TGeometry& mainWindow, const TGeometry& editor)
{
    // RestoreGeometry ignores the saved bounds unless it finds this 100.
    ini.WriteInteger("Settings", "State", 100);
    ini.WriteInteger("Settings", "Top", mainWindow.Top);
    ini.WriteInteger("Settings", "Left", mainWindow.Left);
    ini.WriteInteger("Settings", "Height", mainWindow.Height);
    ini.WriteInteger("Settings", "Width", mainWindow.Width);
    ini.WriteInteger("Settings", "fg.Top", editor.Top);
    ini.WriteInteger("Settings", "fg.Left", editor.Left);
    ini.WriteInteger("Settings", "fg.Height", editor.Height);
    ini.WriteInteger("Settings", "fg.Width", editor.Width);
}

std::optional<TGeometry> RestoreGeometry(const platform::TMemIniFile& ini, const std::string& prefix, int screenWidth,
                                         int screenHeight)
{
    if (ini.ReadInteger("Settings", "State", 0) != 100) return std::nullopt;
    const bool editor = !prefix.empty();
    const int32_t top = ini.ReadInteger("Settings", prefix + "Top", editor ? 150 : 0);
    const int32_t left = ini.ReadInteger("Settings", prefix + "Left", editor ? 150 : 0);
    const int32_t height = ini.ReadInteger("Settings", prefix + "Height", editor ? 630 : 500);
    const int32_t width = ini.ReadInteger("Settings", prefix + "Width", editor ? 1030 : 800);
    TGeometry g;
    // The lower bound is applied last and wins. On a screen 1080 high a saved 2000 becomes 980 and
    // -500 becomes -20.
    g.Top = std::max(-20, std::min(top, screenHeight - 100));
    g.Left = std::max(-20, std::min(left, screenWidth - 100));
    // On a screen 150 high the inner min gives 150 and the max raises it to 200, so the minimum
    // size outranks the screen.
    g.Height = std::max(kMinWindowHeight, std::min(height, screenHeight));
    g.Width = std::max(kMinWindowWidth, std::min(width, screenWidth));
    return g;
}

int32_t RecordedDataVersion(const platform::TMemIniFile& ini) { return ini.ReadInteger("ToolPalette", "Version", 0); }

int64_t LayerMemoryLimit(const platform::TMemIniFile& ini)
{
    const int32_t megabytes = ini.ReadInteger("Settings", "LayerMemoryMB", 0);
    // Widened before the shift, because 4096 << 20 is 4294967296 and does not fit 32 bits.
    return megabytes > 0 ? int64_t{megabytes} << 20 : 0;
}

}  // namespace app
