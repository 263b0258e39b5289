#include "host/interrupt_flag.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tl {

std::atomic<int32_t> interrupt_flag{0};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the flag is written by a signal handler");

namespace {

int wake_pipe[2] = {-1, -1};

void on_interrupt(int) {
    const int saved = errno;
    interrupt_flag.store(1, std::memory_order_relaxed);
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);  // non-blocking: a full pipe is enough
    }
    errno = saved;
}

}  // namespace

void install_interrupt_handler() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = &on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // plain reads go on; the console read wakes through the pipe
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails with EFBIG and is reported as a write error.
    signal(SIGXFSZ, SIG_IGN);
}

int interrupt_wake_fd() { return wake_pipe[0]; }

void drain_interrupt_wakes() {
    if (wake_pipe[0] < 0) return;
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace tl
