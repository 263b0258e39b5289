#include "host/interrupt_flag.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace tl {

std::atomic<int32_t> interrupt_flag{0};
std::atomic<int32_t> interrupt_line_ended{0};
std::atomic<int32_t> ending_signal{0};
std::atomic<int32_t> session_ending{ending_claimed_by_nobody};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the flags are written by a signal handler");

namespace {

int wake_pipe[2] = {-1, -1};
// Written on each hang-up or termination for the thread that ends a session stuck in a long call.
int ending_pipe[2] = {-1, -1};
// How long the session has to reach a statement end of its own after an ending signal.
constexpr long ending_grace_ms = 5000;

void wake_reader() {
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);  // non-blocking: a full pipe is enough
    }
}

// A terminal that echoes control characters has just shown "^C" where the cursor was: what is
// written next starts on a line of its own. An editor reading a line has echo off and ends the
// line itself.
void end_echoed_interrupt_line() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    const tcflag_t echoed = ECHO | ECHOCTL | ISIG;
    if ((modes.c_lflag & echoed) != echoed) return;
    for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
        termios out{};
        if (tcgetattr(fd, &out) != 0) continue;
        [[maybe_unused]] ssize_t n = write(fd, "\n", 1);
        interrupt_line_ended.store(1, std::memory_order_relaxed);
        return;
    }
}

void on_interrupt(int) {
    const int saved = errno;
    interrupt_flag.store(1, std::memory_order_relaxed);
    end_echoed_interrupt_line();
    wake_reader();
    errno = saved;
}

void on_ending(int signal_number) {
    const int saved = errno;
    ending_signal.store(signal_number, std::memory_order_relaxed);
    interrupt_flag.store(1, std::memory_order_relaxed);  // running code stops at its next statement
    wake_reader();
    if (ending_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(ending_pipe[1], &byte, 1);
    }
    errno = saved;
}

// Waits for an ending signal, then gives the session the whole grace time to end at a statement
// (a closed terminal may well send its hang-up twice); a session still busy in one call is ended
// by the fallback, unless the main thread has begun to end it.
void watch_ending(void (*fallback)(int32_t status)) {
    pollfd waiting{ending_pipe[0], POLLIN, 0};
    while (poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
    timespec grace{ending_grace_ms / 1000, 0};
    while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    int32_t nobody = ending_claimed_by_nobody;
    if (!session_ending.compare_exchange_strong(nobody, ending_claimed_by_watcher, std::memory_order_acq_rel)) return;
    fallback(128 + ending_signal.load(std::memory_order_relaxed));
}

void install_ending_handler(int signal_number) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = &on_ending;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = 0;  // a plain read of piped input returns instead of waiting on
    sigaction(signal_number, &action, nullptr);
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

void install_ending_handlers() {
    install_interrupt_handler();
    install_ending_handler(SIGHUP);
    install_ending_handler(SIGTERM);
}

void set_ending_fallback(void (*fallback)(int32_t status)) {
    if (ending_pipe[0] >= 0 || pipe2(ending_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // The watcher takes no signals: a signal meant to wake the main thread's read reaches it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread(watch_ending, fallback).detach();
    } catch (...) {
        // Without the watcher an ending signal still ends the session at its next statement.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int interrupt_wake_fd() { return wake_pipe[0]; }

void drain_interrupt_wakes() {
    if (wake_pipe[0] < 0) return;
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace tl
