// What the benchmarks of apply runs share: a parameters folder of their own
// with fresh run services, and an executor set up as the application runs
// it (no pauses) on the bench picture.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "pixel/services.h"
#include "platform/hooks.h"

namespace bench_support {

// While it lives: a parameters folder named `prefix` plus the process id in
// the temporary folder (runs of other checkouts may go on at the same time),
// fresh services with ParamsPath there, and Pause doing nothing. At the end
// the folder is removed and the services are reset again.
class TBenchParams {
public:
    explicit TBenchParams(const std::string& prefix)
        : path_((std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))).string())
    {
        std::filesystem::create_directories(path_);
        pixel::ResetServices();
        pixel::ParamsPath = path_ + "/";
        platform::Pause = [](int) {};
    }
    ~TBenchParams()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        pixel::ResetServices();
    }
    TBenchParams(const TBenchParams&) = delete;
    TBenchParams& operator=(const TBenchParams&) = delete;

private:
    std::string path_;
};

// An executor as the application runs it, without pauses, on the bench
// picture; the caller fills engine.Chain.SourceList and builds the tree.
inline void PrepareBenchEngine(chain::TExecutor& engine)
{
    engine.PauseBeforeStep = 0;
    engine.PauseAfterStep = 0;
    *engine.FSourceEdit = BenchPicture();
}

}  // namespace bench_support
