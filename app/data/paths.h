// The folders of the program and the path helpers every window uses.
//
// The settings folder `ParamsPath` is the user's documents folder + "Corvanta
// QX"; the data folder `ToolsPath` (the unpacked data archive) lies inside
// it. The user's own presets and installed bonus packs live in the documents
// folder + "Corvanta". Each helper builds its path afresh at every call.
// ParamsPath, ToolsPath and ToolsUpDatePath end without a separator; the
// Get... helpers end with one.
//
// The documents folder: $XDG_DOCUMENTS_DIR when it is set to an absolute
// path, else XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config
// when unset), else $HOME/Documents.
//
// File names that the code and the data spell differently (the help page
// "Index1.html" is "index1.html" in the archive) are found without regard to
// case (FindNoCase).
#pragma once

#include <string>
#include <vector>

namespace app {

std::string DocumentsFolder();
std::string ParamsPath();
std::string ToolsPath();
std::string ToolsUpDatePath();
// The help page: ToolsPath + "Help" + "Index1.html", resolved without regard
// to case when the data folder spells it otherwise.
std::string HelpPath();
// ParamsPath + "Corvanta QX.ini".
std::string SettingsFilePath();
// ParamsPath + "Corvanta QX.data": the installed copy of the data archive.
std::string DataArchiveFilePath();

// A private folder of this user for temporary files, ending with "/":
// $TMPDIR (when absolute) or /tmp, + "solvendra-<uid>". Created with mode
// 0700 when missing (and the base folder with all missing levels); an
// existing one must be a real folder (no link) owned by this user, and is
// given mode 0700. Throws std::runtime_error when that cannot be had.
std::string GetTempDossier();
std::string GetPathMyFilter();
std::string GetPathMyBonusPacks();
std::string GetGifPath();
std::string GetShaderPath();
std::string GetHintImagesPath();

// The path itself when it exists; else, component by component from the
// first missing one, the single entry of the parent folder whose name equals
// it without regard to ASCII case. The path as given when nothing matches.
std::string FindNoCase(const std::string& path);

// The run-time library's CompareText: letters a-z compare as A-Z, every
// other byte by its code; <0, 0, >0.
int CompareText(const std::string& a, const std::string& b);

// Every regular file under `folder` (and its subfolders) whose extension
// equals `extension` (".vrx") without regard to case, as full paths, in the
// order the listing gives. Empty when the folder is missing.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension);
// Sorted with CompareText.
void SortText(std::vector<std::string>& list);

// The preset lists of the program start.
struct TPresetLists {
    std::vector<std::string> FiltersList;            // bonus-pack presets, then the data folder's
    std::vector<std::string> MyBonusPacksList;       // presets of the bonus-pack folder, sorted
    std::vector<std::string> BonusPacksHintImages;  // JPEG pictures of the bonus-pack folder
};
TPresetLists BuildPresetLists(const std::string& toolsPath, const std::string& bonusPacksFolder);

// The lists of this program start (built once by the main window).
extern std::vector<std::string> FiltersList;
extern std::vector<std::string> MyBonusPacksList;
extern std::vector<std::string> BonusPacksHintImages;
extern std::vector<std::string> MyFiltersList;  // filled by the preset browser

}  // namespace app
