// The GL worker processes (solvendra_gl_worker) that are children of this
// process, read from /proc, and their death from outside, as the system's
// out-of-memory killer would deal it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct TChildProcess {
    pid_t Pid = 0;
    char State = '?';  // 'Z': ended, its exit not collected (a zombie)
};

// The children of this process whose name is the GL worker's.
inline std::vector<TChildProcess> GLWorkerChildren()
{
    const std::string name = std::string("solvendra_gl_worker").substr(0, 15);  // the kernel keeps 15 characters
    std::vector<TChildProcess> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        std::ifstream in(it->path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = '?';
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == name)
            found.push_back({static_cast<pid_t>(std::stol(pid)), state});
    }
    return found;
}

// Kills the running GL workers and waits, up to `seconds`, until none is
// left, not even as a zombie. False when one is left (or none ran).
inline bool KillGLWorkersAndWaitGone(double seconds = 10.0)
{
    const std::vector<TChildProcess> workers = GLWorkerChildren();
    if (workers.empty()) return false;
    for (const TChildProcess& w : workers)
        if (w.State != 'Z') ::kill(w.Pid, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!GLWorkerChildren().empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testing_support
