// Reading effect presets ("vrx" files): a JPEG thumbnail, then the settings
// text (an ini text, UTF-16LE with its byte-order mark as written; UTF-16BE
// and UTF-8 are read too, by their marks), then the offset of the settings
// text as a 32-bit little-endian number in the last four bytes.
//
// Sections read: "Info" ("VRQ": version of the writing program, "TPack":
// texture pack the chain needs) and "Data" ("0", "1", ...: the step lines,
// whole-line quotes kept).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace chain {

class TControls;

// The data version of this program; presets written by a newer one are refused.
extern int32_t CodeVersion;  // 10060950
// Texture pack of the last loaded preset: "TP22" .. "TP28" or empty.
extern std::string CodeTPack;
// 45000 after a successful load; the preset writer stores it as "Tag".
extern int32_t ClickTag;

enum class TPresetStatus {
    Loaded,   // the chain is in the list
    Refused,  // written by a newer program; only CodeTPack changed
    Failed,   // unreadable or damaged; nothing changed
};

struct TPresetLoad {
    TPresetStatus Status = TPresetStatus::Failed;
    std::string Error;  // why it failed (Failed only)
    explicit operator bool() const { return Status == TPresetStatus::Loaded; }
};

// Largest preset file read (a thumbnail and a few kilobytes of settings).
inline constexpr int64_t kMaxPresetFileBytes = int64_t{16} << 20;

// Lines of a preset's settings text. False, with the reason in error, when
// the file cannot be read, is larger than kMaxPresetFileBytes, is shorter
// than its trailer, its offset lies
// outside the file before the trailer, or the text cannot be decoded (odd
// UTF-16 byte count); lines is then left as it was.
bool ReadParams(const std::string& path, std::vector<std::string>& lines, std::string* error = nullptr);

// Loads a preset's chain into sourceList. resetControls is called (before the
// version test) once the file was read, to put the check boxes older presets
// do not carry back to their defaults. A damaged file (also: no "Data"
// section, a "VRQ" that is not a whole number) fails and changes nothing; a
// newer file is refused after CodeTPack was set; a good one replaces
// sourceList and sets ClickTag.
TPresetLoad LoadData(const std::string& path, std::vector<std::string>& sourceList,
                     const std::function<void()>& resetControls = {});

// Puts back, as program writes, the check boxes that older presets do not
// carry: "Transparent Paper" and "Draw with mask from Alpha channel" off,
// "Draw the background opaque." on. The resetControls argument of LoadData
// for the editor's controls.
void ResetPresetDefaults(TControls& controls);

// The texture-pack code as the engine accepts it: "TP22" .. "TP28", else empty.
std::string SanitizeTPack(const std::string& value);

}  // namespace chain
