// The hand-off to the application: the layer is written to the exchange file
// "CorvantaTmpFile000.png" in a private folder of the user, the application is
// started on it and waited for, and the picture it leaves there is read back
// into the host's output buffer. The file is deleted after every launch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plugin {

constexpr const char* kExchangeFileName = "CorvantaTmpFile000.png";

// The largest layer handed to the application: 2^27 pixels (what it decodes
// within its memory budget as 8-bit RGBA), at most 300,000 a side (the
// host's largest document). A larger layer gets the memory alert; readers of
// exchange files check a file's declared size against the same limits before
// allocating.
constexpr int64_t kMaxExchangeSide = 300000;
constexpr int64_t kMaxExchangePixels = int64_t{1} << 27;
inline bool WithinExchangeLimits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxExchangeSide && height <= kMaxExchangeSide &&
           width * height <= kMaxExchangePixels;
}

// Environment variable that names the application's executable; without it the
// Solvendra built with this plug-in is started.
constexpr const char* kApplicationSetting = "SOLVENDRA_FILTER_APP";

// Runs the whole hand-off; true when the application ran, exited with status 0
// and its picture was taken back.
bool LaunchApp();

// Writes the host's input buffer as an 8-bit PNG: to a temporary file beside
// the path, every write checked and fsync'ed, then renamed over the path (a
// file or link standing there is replaced, a link's target never written).
// 1 on success; 0 when it failed, with an alert that names the path and why,
// and whatever stood at the path is left as it was.
int SaveLayerAsPNG(const std::filesystem::path& path);

// Reads the PNG the application left into the host's output buffer, every
// plane written: from the file's grey (standing for red, green and blue, and
// taken from red for a grey layer), colour and alpha (255 when the file has
// none) as the layer's planes were written, converted to inks for CMYK, and
// from the input where the file carries nothing for a plane. 1 when the file
// was taken; 0 when it was refused (anything but a regular 8-bit grey, grey
// and alpha, RGB or RGBA PNG of the layer's size), with an alert naming the
// file and why, and the buffer untouched.
int ReadPNTinLayer(const std::filesystem::path& path);

// Starts the executable with the file as its only argument (no shell) and
// waits for it: its exit status, or a non-zero value when it could not be
// started or did not exit normally.
int LaunchExeSynchronously(const std::filesystem::path& executable, const std::filesystem::path& file);

void DeleteFile(const std::filesystem::path& path);

// The user's temporary folder: $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path GetTempPath();

// The user's private folder for the exchange file inside the temporary folder,
// created with mode 0700 when missing. Refused (with the reason in *error)
// when the path is a link, not a folder, not the user's own, or open to others.
std::optional<std::filesystem::path> ExchangeFolder(const std::filesystem::path& tempFolder, std::string* error);

// The folder that holds the plug-in library, found from the library's own
// address; empty when it cannot be found.
std::filesystem::path GetPaths();

// The application's executable: the setting when given, else the built default.
std::filesystem::path ApplicationPath();

}  // namespace plugin
