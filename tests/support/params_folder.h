// A settings folder of a test's own: a fresh folder under the system's
// temporary folder, set as ParamsPath (with its trailing slash) while it lives,
// removed with all it holds afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "pixel/services.h"

namespace testing_support {

class ParamsFolder {
public:
    // `name` tells tests apart; the process id keeps parallel runs apart.
    explicit ParamsFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);  // what an interrupted run left
        std::filesystem::create_directories(path_);
        pixel::ParamsPath = path_.string() + "/";
    }
    ~ParamsFolder()
    {
        pixel::ParamsPath.clear();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ParamsFolder(const ParamsFolder&) = delete;
    ParamsFolder& operator=(const ParamsFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
