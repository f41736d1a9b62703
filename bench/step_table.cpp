// Every step of the dispatch table at its page's defaults on the bench
// picture (3500 x 2333, the photo of SOLVENDRA_BENCH_PHOTO scaled), through
// the executor as the application runs it: the time of one run with one
// worker (the process pinned to one core) and with all workers, their ratio,
// and the peak resident memory. Each run is a child process of its own, so
// the peak (getrusage's ru_maxrss of the child) is that one step's, on top
// of the picture itself (the "(picture only)" row: the same child running
// nothing). "cores" is the all-worker run's processor time over its wall
// time: the cores it kept busy on average, which a loaded machine lowers
// for every step alike (set it against the one-worker run's, "1 core");
// "own" is the share of that processor time spent on the thread that ran
// the step: near 1 for a step that leaves the other workers idle, however
// loaded the machine.
// The steps find the build's data folder (built-in textures and shaders) as
// the application finds its own, and the steps that draw with downloaded
// textures get them (bench/bench_texture_pack.h), written before the timed
// run. Runs that do not complete or show a message, fail or take longer than
// SOLVENDRA_STEP_TIMEOUT seconds (default 300) are marked.
//
//   bench_step_table                 the table (bench/run.sh --steps)
//   bench_step_table NAME...         only these steps
//   bench_step_table --child NAME WORKERS   one run, for the table
//
// The last column flags the steps whose all-worker time is more than half
// their one-worker time. SOLVENDRA_STEP_TABLE=file also writes the rows as
// tab-separated values.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_picture.h"
#include "bench/bench_texture_pack.h"
#include "chain/executor.h"
#include "chain/step_registry.h"
#include "chain/steps/steps.h"
#include "platform/thread_pool.h"

namespace {

constexpr const char* kPictureOnly = "(picture only)";
constexpr const char* kPreset = "Bench Preset";
constexpr std::string_view kPackSteps[] = {"Brush Stroke Texture", "Brush Stroke Texture 2", "Watercolor Pattern"};

double ProcessorSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// One run of `step` with `workers` workers; prints
// "RESULT seconds completed processor-seconds own-thread-seconds".
int Child(const std::string& step, int workers)
{
    if (workers == 1) {
        // The last core the process may use, so the run has a core to itself
        // as far as the machine allows.
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            int last = -1;
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &allowed)) last = c;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(last, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
    }
    platform::SetWorkerCount(workers);
    const bench_support::TBenchParams params("bench_step_table_");
    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    bench_support::TBenchHost host;
    chain::TExecutor engine(registry, host);
    bench_support::PrepareBenchEngine(engine);
    if (step == kPictureOnly) {
        std::printf("RESULT 0 1 0 0\n");
        return 0;
    }
    // The steps that draw with downloaded textures find them installed, as in
    // the application once they were downloaded: the chosen packs, and the
    // texture of the preset the step is loaded as.
    const bool packs = std::find(std::begin(kPackSteps), std::end(kPackSteps), step) != std::end(kPackSteps);
    if ((packs && !bench_support::InstallChosenTexturePacks(engine.Controls)) ||
        ((step == "Texture AI" || step == "Bokeh Texture") && !bench_support::InstallPresetTexture(kPreset))) {
        std::fprintf(stderr, "cannot write the textures\n");
        return 1;
    }
    engine.Chain.SourceList = {step + "=Variant=7", "QX=null"};
    engine.Chain.InitEditTree();
    // As a preset of that one step picked in the editor: its name, which the
    // editor already showed (no preview crop to set up), and the texture
    // flags its list sets.
    engine.Internals().ClickHint = engine.Internals().ClickHintSav = kPreset;
    engine.Internals().FlagTextureAIinList = step == "Texture AI";
    engine.Internals().FlagBokehTexInList = step == "Bokeh Texture";
    const double processor = ProcessorSeconds(), own = ProcessorSeconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    bool completed = engine.Run(chain::TRunMode::Apply).Completed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A message shown (a missing texture, say) is a run the user would not
    // have had as timed.
    for (const std::string& message : host.Messages) std::fprintf(stderr, "%s: %s\n", step.c_str(), message.c_str());
    completed = completed && host.Messages.empty();
    std::printf("RESULT %.4f %d %.4f %.4f\n", seconds, completed ? 1 : 0, ProcessorSeconds() - processor,
                ProcessorSeconds(RUSAGE_THREAD) - own);
    return 0;
}

struct Run {
    double seconds = -1;  // below 0: no result
    double processor = 0, own = 0;
    bool completed = false;
    bool timedOut = false;
    long peakKiB = 0;
};

Run RunChild(const std::string& self, const std::string& step, int workers, int timeout)
{
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string w = std::to_string(workers);
        execl(self.c_str(), self.c_str(), "--child", step.c_str(), w.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKiB = usage.ru_maxrss;
    const size_t at = text.rfind("RESULT ");
    if (!run.timedOut && at != std::string::npos && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::istringstream line(text.substr(at + 7));
        int completed = 0;
        line >> run.seconds >> completed >> run.processor >> run.own;
        run.completed = completed != 0;
    }
    return run;
}

std::string Seconds(const Run& r)
{
    if (r.timedOut) return "timeout";
    if (r.seconds < 0) return "failed";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f%s", r.seconds, r.completed ? "" : "?");
    return b;
}

std::string LoadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], std::atoi(argv[3]));
    const std::string self = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    const std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(argv[0]);
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) steps.emplace_back(argv[i]);
    if (steps.empty())
        for (const std::string_view name : chain::DispatchTable()) steps.emplace_back(name);
    steps.insert(steps.begin(), kPictureOnly);
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const char* limit = std::getenv("SOLVENDRA_STEP_TIMEOUT");
    const int timeout = limit ? std::max(1, std::atoi(limit)) : 300;
    std::ofstream tsv;
    if (const char* file = std::getenv("SOLVENDRA_STEP_TABLE")) tsv.open(file);
    std::printf("Steps at their defaults on %d x %d, one run each; load average before: %s\n", bench_support::kWidth,
                bench_support::kHeight, LoadAverage().c_str());
    std::printf("%-28s %9s %9s %7s %7s %7s %5s %9s\n", "step", "1 [s]", "all [s]", "all/1", "1 core", "cores",
                "own", "peak MiB");
    std::fflush(stdout);
    for (const std::string& step : steps) {
        const Run one = RunChild(exe, step, 1, timeout);
        const Run many = RunChild(exe, step, all, timeout);
        const long peak = std::max(one.peakKiB, many.peakKiB);
        std::string ratio = "-", flag;
        if (one.seconds > 0 && many.seconds >= 0) {
            char b[32];
            const double r = many.seconds / one.seconds;
            std::snprintf(b, sizeof b, "%.2f", r);
            ratio = b;
            if (r > 0.5 && step != kPictureOnly) flag = "  *";
        }
        auto busy = [](const Run& r) { return r.seconds > 0 ? r.processor / r.seconds : 0.0; };
        const double own = many.processor > 0 ? many.own / many.processor : 0.0;
        std::printf("%-28s %9s %9s %7s %7.2f %7.2f %5.2f %9.0f%s\n", step.c_str(), Seconds(one).c_str(),
                    Seconds(many).c_str(), ratio.c_str(), busy(one), busy(many), own,
                    static_cast<double>(peak) / 1024.0, flag.c_str());
        std::fflush(stdout);
        if (tsv)
            tsv << step << '\t' << Seconds(one) << '\t' << Seconds(many) << '\t' << ratio << '\t' << busy(one) << '\t'
                << busy(many) << '\t' << own << '\t' << static_cast<double>(peak) / 1024.0 << '\n';
    }
    std::printf("Load average after: %s\n", LoadAverage().c_str());
    std::printf("* all workers take more than half the one-worker time; ? the run did not complete or showed a message\n");
    return 0;
}
