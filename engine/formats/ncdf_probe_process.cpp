#include "formats/ncdf_probe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace tl {

namespace {

[[noreturn]] void run_child(int32_t (*work)(void*), void* context, const s_probe_limits& limits, int result_fd,
                            int null_fd) {
    // A fault ends the child by its signal: no handler of the session's, or of a sanitizer's,
    // runs in it. An interrupt typed at the terminal is the session's to handle.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU}) signal(s, SIG_DFL);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // No core file, not even one a core-dump handler of the system would collect.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    prctl(PR_SET_DUMPABLE, 0);
    // Past the soft limit SIGXCPU ends the child, past the hard one SIGKILL.
    const rlimit cpu{rlim_t(limits.cpu_seconds), rlim_t(limits.cpu_seconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const int32_t value = work(context);
    const char* at = reinterpret_cast<const char*>(&value);
    size_t left = sizeof value;
    while (left > 0) {
        const ssize_t n = write(result_fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        left -= size_t(n);
    }
    _exit(0);
}

}  // namespace

s_probe_outcome run_probe(int32_t (*work)(void*), void* context, const s_probe_limits& limits) {
    s_probe_outcome out;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.error = errno;
        return out;
    }
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        out.error = errno;
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        run_child(work, context, limits, fds[1], null_fd);
    }
    const int fork_error = errno;
    close(fds[1]);
    close(null_fd);
    if (pid < 0) {
        close(fds[0]);
        out.error = fork_error;
        return out;
    }
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::seconds(limits.wait_seconds);
    int32_t value = 0;
    size_t got = 0;
    bool ended = false, overran = false;
    while (got < sizeof value && !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            overran = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;  // an interrupt waits for the statement's end
        if (ready == 0) continue;                   // the deadline is tested above
        if (ready < 0) break;
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) ended = true;  // the child has gone, with its end of the pipe
        got += size_t(n);
    }
    close(fds[0]);
    // A child still running is ended here, so the wait below never blocks for long.
    if (got < sizeof value && !ended) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool out_of_time =
        WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && ended));
    if (got == sizeof value)
        out.end = e_probe_end::finished;
    else if (overran || out_of_time)
        out.end = e_probe_end::overran;
    else
        out.end = e_probe_end::crashed;
    out.value = value;
    return out;
}

}  // namespace tl
