// A fresh HOME for one test: HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR and
// TMPDIR point into a new temporary folder while it lives; the old values
// come back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <QTemporaryDir>

namespace app_test {

// saved_ remembers what each variable held before this object first changed it, and the destructor
// puts that back. The environment belongs to the whole process, so overlapping instances must end
// in reverse order of creation, or an older value returns too early.
class TempHome {
public:
    TempHome()
    {
        root_ = dir_.path().toStdString();
        Set("HOME", root_);
        // Only the paths are set here; the subfolders do not exist until something creates them,
        // as WriteFile does for its parent folder.
        Set("XDG_CONFIG_HOME", root_ + "/.config");
        Set("XDG_DOCUMENTS_DIR", root_ + "/Documents");
        Set("TMPDIR", root_ + "/tmp");
    }
    ~TempHome()
    {
        // This body runs before the members are destroyed, so the variables stop pointing into the
        // folder before dir_ removes it.
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Root() const { return root_; }
    std::string Documents() const { return root_ + "/Documents"; }
    std::string Params() const { return Documents() + "/Corvanta QX"; }
    std::string Data() const { return Params() + "/Corvanta QX"; }
    std::string Settings() const { return Params() + "/Corvanta QX.ini"; }

    void Set(const std::string& name, const std::string& value)
    {
        // Only the first change of a name is recorded. If HOME was /a and is set to /b and then
        // /c, saved_ still holds /a.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // nullopt marks a variable that did not exist, which the destructor unsets again
            // instead of leaving it present but empty.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::unsetenv(name.c_str());
    }

private:
    QTemporaryDir dir_;
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same result as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace app_test
