// One row per step name of the catalogue: an apply run of the step alone at
// its catalogue defaults over the 3500 x 2333 bench picture (8 MP), through
// the executor as the application runs it, with one worker and with all, the
// ratio all / one, and the peak memory of the run above what the process
// held before it. Every step runs in a process of its own (this program
// started again with --one NAME), so one step's peak is not another's and a
// step that fails costs only its own row. Times are the fastest of up to
// three runs of each kind, one-worker and all-worker runs interleaved, fewer
// for runs over two seconds. On a busy machine the wall times say little
// about the cores; "serial" says it without the load: the processor time of
// the calling thread in the all-worker run over the processor time of the
// one-worker run (that thread runs everything that stays serial and its share
// of the bands, so on a quiet machine it is about all / 1; 1/N for a step
// wholly on N workers, 1 for one that never leaves the calling thread).
// "stopped": the run did not complete. bench/run.sh --steps prints the table.
//
// usage: bench_step_table [--only TEXT]   all rows (or those whose name holds TEXT)
//        bench_step_table --one NAME      one row, as a tab-separated line
//        bench_step_table --one NAME N    only N workers, twice (for perf stat and the like)
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_picture.h"
#include "chain/executor.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory now, in MB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Peak resident memory of this process so far, in MB.
double PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs one step (NAME) and prints "name, one [s], all [s], peak above start [MB]".
int RunOne(const std::string& step, int only = 0)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bench_support::TBenchParams params("bench_step_table_");
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    chain::TEngineHost host;  // Post runs the run at once
    double best[2] = {1e30, 1e30};
    double peak = 0, estimate = 0;
    bool completed = true;
    {
        chain::TExecutor engine(registry, host);
        bench_support::PrepareBenchEngine(engine);
        engine.Codec.SelectFilter(step);
        engine.Codec.VariantX = 7;
        engine.Chain.SourceList = {engine.Codec.FilterToMacro(), "QX=null"};
        engine.Codec.FilterName.clear();
        engine.Chain.InitEditTree();
        double mainCpu = 1e30, oneCpu = 1e30;  // of the fastest runs
        const auto run = [&](int workers) {
            platform::SetWorkerCount(workers);
            const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const auto t0 = Clock::now();
            const chain::TRunRequest request = engine.Run(chain::TRunMode::Apply);
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            completed = completed && request.Completed;
            if (workers == 1) oneCpu = std::min(oneCpu, CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0);
            else mainCpu = std::min(mainCpu, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
            return seconds;
        };
        if (only > 0) {
            run(only);
            best[0] = run(only);
        } else {
            // The first run, with all workers, gives the peak.
            const double start = ResidentMb();
            best[1] = run(all);
            peak = PeakMb() - start;
            best[0] = run(1);
            for (int k = 0; k < 2 && best[0] < 2.0; ++k) {
                best[1] = std::min(best[1], run(all));
                best[0] = std::min(best[0], run(1));
            }
            estimate = oneCpu > 0 ? mainCpu / oneCpu : 0;
        }
    }
    if (only > 0) {
        std::printf("%s\t%.3f\n", step.c_str(), best[0]);
        return 0;
    }
    std::printf("%s\t%.3f\t%.3f\t%.0f\t%.2f\t%s\n", step.c_str(), best[0], best[1], peak, estimate,
                completed ? "" : "stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0) return RunOne(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    const char* only = argc == 3 && std::strcmp(argv[1], "--only") == 0 ? argv[2] : nullptr;

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    std::vector<std::string> names = registry.Names();
    std::sort(names.begin(), names.end());
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("== Every step at its catalogue defaults, %d x %d (8 MP), one worker and %d; "
                "fastest of up to 3; peak: resident memory above the start, MB\n",
                bench_support::kWidth, bench_support::kHeight, all);
    std::printf("%-28s %10s %10s %8s %8s %9s\n", "step", "1 [s]", "all [s]", "all/1", "serial", "peak MB");
    std::fflush(stdout);
    for (const std::string& name : names) {
        if (only && name.find(only) == std::string::npos) continue;
        // The step in a process of its own; its line comes back through a pipe.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execl("/proc/self/exe", argv[0], "--one", name.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        std::string line;
        char buffer[512];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        char step[256] = {0};
        double one = 0, many = 0, peak = 0, estimate = 0;
        char note[64] = {0};
        const int got =
            std::sscanf(line.c_str(), "%255[^\t]\t%lf\t%lf\t%lf\t%lf\t%63s", step, &one, &many, &peak, &estimate, note);
        if (got < 5 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-28s %10s\n", name.c_str(), "failed");
        } else {
            std::printf("%-28s %10.3f %10.3f %8.2f %8.2f %9.0f %s\n", name.c_str(), one, many,
                        one > 0 ? many / one : 0.0, estimate, peak, note);
        }
        std::fflush(stdout);
    }
    return 0;
}
