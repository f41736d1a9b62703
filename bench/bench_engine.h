// What the benchmarks of apply runs share: a parameters folder of their own
// with fresh run services, the build's data folder, a host that keeps the
// messages shown, and an executor set up as the application runs it (no
// pauses, the shader list of the data folder) on the bench picture.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/shader_steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace bench_support {

// The data folder with the built-in textures and shaders the application
// installs: SOLVENDRA_DATA_FOLDER, else the build's (bench/../data/Corvanta
// QX; the target builtin_textures makes it).
inline std::string DataFolder()
{
    if (const char* folder = std::getenv("SOLVENDRA_DATA_FOLDER")) return folder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "data" / "Corvanta QX").string();
}

// A host that keeps the messages a run shows (a missing texture, an error)
// and the download requests, which an application run would show the user.
struct TBenchHost : chain::TEngineHost {
    std::vector<std::string> Messages;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Messages.push_back("download: " + caption); }
};

// While it lives: a parameters folder named `prefix` plus the process id in
// the temporary folder (runs of other checkouts may go on at the same time),
// fresh services with ParamsPath there, ToolsPath at the data folder, and
// Pause doing nothing. At the end the folder is removed and the services
// and ToolsPath are reset again.
class TBenchParams {
public:
    explicit TBenchParams(const std::string& prefix)
        : path_((std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))).string())
    {
        std::filesystem::create_directories(path_);
        pixel::ResetServices();
        pixel::ParamsPath = path_ + "/";
        chain::ToolsPath = DataFolder() + "/";
        platform::Pause = [](int) {};
    }
    ~TBenchParams()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        pixel::ResetServices();
        chain::ToolsPath = toolsPath_;
    }
    TBenchParams(const TBenchParams&) = delete;
    TBenchParams& operator=(const TBenchParams&) = delete;

private:
    std::string path_;
    std::string toolsPath_ = chain::ToolsPath;
};

// An executor as the application runs it, without pauses, with the shader
// list the editor reads at its start, on the bench picture; the caller
// fills engine.Chain.SourceList and builds the tree.
inline void PrepareBenchEngine(chain::TExecutor& engine)
{
    engine.Internals().PauseBeforeStep = 0;
    engine.Internals().PauseAfterStep = 0;
    chain::steps::InitShader(engine.Controls);
    *engine.Internals().FSourceEdit = BenchPicture();
}

}  // namespace bench_support
