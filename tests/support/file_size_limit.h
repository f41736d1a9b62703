// Runs a write in a child process whose file-size limit (RLIMIT_FSIZE) is a
// few bytes, with SIGXFSZ ignored: every write past the limit fails with
// EFBIG, as a full disk fails a write. No special rights are needed.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace test_support {

struct TLimitedWrite {
    bool Ran = false;          // the child ran and ended normally
    bool ReportedOk = false;   // the write said it succeeded
    std::string Error;         // the reason it gave otherwise
};

// `write` returns whether it succeeded and fills its reason otherwise.
inline TLimitedWrite RunWithFileSizeLimit(rlim_t limitBytes, const std::function<bool(std::string&)>& write)
{
    TLimitedWrite result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::alarm(60);  // a child that hangs ends all the same
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool ok = write(error);
        const std::string message = (ok ? "1" : "0") + error;
        (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        message.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.Ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !message.empty();
    if (result.Ran) {
        result.ReportedOk = message[0] == '1';
        result.Error = message.substr(1);
    }
    return result;
}

}  // namespace test_support
