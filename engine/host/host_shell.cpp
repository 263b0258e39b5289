/*
 * Runs a shell in the foreground and waits for it, holding off the keyboard signals in this
 * process meanwhile. The attribute set-up is shared with the spawning code in host_spawn.cpp.
 */
#include "host/host_shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace tl {

void spawn_attributes_init(posix_spawnattr_t& attr) {
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without this flag the signal set above has no effect, and signals ignored here would stay
    // ignored across exec.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
}

namespace {

// While the child runs, Ctrl+C and Ctrl+\ belong to it (as with system()); the child gets the
// default dispositions back, SIGPIPE and SIGXFSZ included, which the interpreter itself ignores.
int32_t spawn_and_wait(const char* program, char* const* argv) {
    struct sigaction ignore {}, saved_int {}, saved_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored before the child starts, so that no keystroke can end this process in between;
    // restored once the wait is over.
    sigaction(SIGINT, &ignore, &saved_int);
    sigaction(SIGQUIT, &ignore, &saved_quit);

    posix_spawnattr_t attr;
    spawn_attributes_init(attr);

    pid_t child = 0;
    int32_t status = -1;
    if (posix_spawn(&child, program, nullptr, &attr, argv, environ) == 0) {
        int wait_status = 0;
        pid_t got;
        do {
            // A signal handler may interrupt the wait; giving up then would leave the child
            // uncollected.
            got = waitpid(child, &wait_status, 0);
        } while (got < 0 && errno == EINTR);
        // The raw status, not the exit code: on Linux, exit 3 arrives as 768.
        if (got == child) status = wait_status;
    }
    posix_spawnattr_destroy(&attr);
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    return status;
}

}  // namespace

int32_t host_run_shell(const char* command) {
    if (command && *command) {
        // argv takes writable characters, hence the copy.
        std::string text(command);
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), text.data(), nullptr};
        return spawn_and_wait("/bin/sh", argv);
    }
    const char* shell = std::getenv("SHELL");
    // posix_spawn does not search PATH, so SHELL must hold a path.
    std::string program = shell && *shell ? shell : "/bin/sh";
    char* argv[] = {program.data(), nullptr};
    return spawn_and_wait(program.c_str(), argv);
}

}  // namespace tl
