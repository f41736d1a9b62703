/*
 * Works out the program's folders from environment variables and user-dirs.dirs, and gives helpers
 * that join, find, list and sort paths. The settings, data and preset paths all build on
 * DocumentsFolder, so a change in its answer moves them together. GetTempDossier stands apart: it
 * starts from TMPDIR and checks type, owner and mode before handing the folder out.
 * BuildPresetLists returns its lists by value and leaves the namespace-level vectors of the same
 * names untouched.
 */
#include "app/data/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace app {

std::vector<std::string> FiltersList;
std::vector<std::string> MyBonusPacksList;
std::vector<std::string> BonusPacksHintImages;
std::vector<std::string> MyFiltersList;

namespace {

// An unset variable and an empty one both give an empty string, so callers need only one test.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string Home()
{
    std::string home = Env("HOME");
    // Without HOME the root stands in. The loop below keeps the last character, so "/" survives
    // while "/home/a//" becomes "/home/a".
    if (home.empty()) home = "/";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: "$HOME/..." or an absolute path, in
// double quotes.
std::string UserDirsDocuments()
{
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = Home() + "/.config";
    // When the file is missing, the first getline fails and the result is empty, which sends
    // DocumentsFolder to its last fallback.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // Searching backwards from position 0 tests only the start of the line, so a line
        // commented out with "#" is passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // The 5 characters of "$HOME" are replaced: with the home /home/a, "$HOME/Docs" becomes
        // "/home/a/Docs".
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        // A value that is still relative does not end the search; a later line with the same key
        // can supply the folder.
        if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
    }
    return std::string();
}

// An empty first part gives the second alone, so a relative name does not turn into an absolute
// one.
std::string Join(const std::string& a, const std::string& b) { return a.empty() || a.back() == '/' ? a + b : a + "/" + b; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

}  // namespace

std::string DocumentsFolder()
{
    const std::string env = Env("XDG_DOCUMENTS_DIR");
    if (!env.empty() && env[0] == '/') return WithoutTrailingSlash(env);
    const std::string dirs = UserDirsDocuments();
    if (!dirs.empty()) return dirs;
    return Home() + "/Documents";
}

std::string ParamsPath() { return Join(DocumentsFolder(), "Corvanta QX"); }
std::string ToolsPath() { return Join(ParamsPath(), "Corvanta QX"); }
std::string ToolsUpDatePath() { return ParamsPath(); }
std::string HelpPath() { return FindNoCase(Join(Join(ToolsPath(), "Help"), "Index1.html")); }
std::string SettingsFilePath() { return Join(ParamsPath(), "Corvanta QX.ini"); }
std::string DataArchiveFilePath() { return Join(ParamsPath(), "Corvanta QX.data"); }

std::string GetTempDossier()
{
    std::string base = Env("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    base = WithoutTrailingSlash(base);
    std::error_code ec;
    // An error is not looked at here: if the base is still missing, the mkdir below fails and
    // throws.
    fs::create_directories(base, ec);
    const uid_t uid = ::geteuid();
    const std::string folder = Join(base, "solvendra-" + std::to_string(uid));
    // EEXIST is the normal case after an earlier call; whatever already has this name is checked
    // below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the temporary folder " + folder);
    struct stat st{};
    // lstat does not follow links, so a symbolic link fails S_ISDIR even when it points to a
    // folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("The temporary folder " + folder + " is not a folder");
    if (st.st_uid != uid) throw std::runtime_error("The temporary folder " + folder + " belongs to another user");
    // The mask 07777 takes in the set-id and sticky bits, so these also lead to the chmod, not
    // only group and other permissions.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("Cannot make the temporary folder " + folder + " private");
    return folder + "/";
}

std::string GetPathMyFilter() { return Join(DocumentsFolder(), "Corvanta/My Filters/"); }
std::string GetPathMyBonusPacks() { return Join(DocumentsFolder(), "Corvanta/My Bonus Filters Packs/"); }
std::string GetGifPath() { return Join(DocumentsFolder(), "Corvanta QX/Corvanta QX/Data/Gif/"); }
std::string GetShaderPath() { return Join(DocumentsFolder(), "Corvanta QX/Corvanta QX/Data/Shaders/"); }
std::string GetHintImagesPath() { return Join(DocumentsFolder(), "Corvanta QX/Corvanta QX/Data/Hint Images/"); }

std::string FindNoCase(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec)) return path;
    const fs::path p(path);
    // Empty for a relative path; the listing below then starts at ".".
    fs::path found = p.root_path();
    bool missing = false;
    for (const fs::path& part : p.relative_path()) {
        // The exact spelling is tried first at each level, so only a component spelled differently
        // costs a folder listing.
        const fs::path exact = found / part;
        if (!missing && fs::exists(exact, ec)) {
            found = exact;
            continue;
        }
        missing = true;
        fs::path match;
        int matches = 0;
        for (auto it = fs::directory_iterator(found.empty() ? fs::path(".") : found, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (SameNoCase(it->path().filename().string(), part.string())) {
                match = it->path();
                ++matches;
            }
        }
        // Two candidates are as useless as none: with "Help" and "HELP" side by side, "help" picks
        // neither and the path comes back as given. A folder that cannot be opened counts as
        // having no match.
        if (matches != 1) return path;
        found = match;
        missing = false;
    }
    return found.string();
}

int CompareText(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so the bytes of non-ASCII UTF-8 letters sort after ASCII even
        // where char is signed.
        const unsigned char x = static_cast<unsigned char>(Upper(a[i]));
        const unsigned char y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When the common part is equal the shorter text comes first: "Wood" before "Wood 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    // Errors go to ec instead of being thrown; one that stops the walk leaves the files found so
    // far as the result.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The extension of a path includes its dot, so `extension` must have it too: ".vrx"
        // matches "a.VRX", "vrx" matches nothing.
        if (SameNoCase(it->path().extension().string(), extension)) files.push_back(it->path().string());
    }
    return files;
}

void SortText(std::vector<std::string>& list)
{
    // std::sort is not stable, so names that differ only in ASCII case may end up in either order.
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

TPresetLists BuildPresetLists(const std::string& toolsPath, const std::string& bonusPacksFolder)
{
    TPresetLists lists;
    lists.FiltersList = ListFiles(toolsPath, ".vrx");
    SortText(lists.FiltersList);
    lists.MyBonusPacksList = ListFiles(bonusPacksFolder, ".vrx");
    SortText(lists.MyBonusPacksList);
    lists.BonusPacksHintImages = ListFiles(bonusPacksFolder, ".jpg");
    // Inserted after both lists were sorted, so the result is two sorted runs: packs B, D and data
    // A, C give B, D, A, C.
    if (!lists.MyBonusPacksList.empty())
        lists.FiltersList.insert(lists.FiltersList.begin(), lists.MyBonusPacksList.begin(), lists.MyBonusPacksList.end());
    return lists;
}

}  // namespace app
