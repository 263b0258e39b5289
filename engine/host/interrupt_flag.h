// Ctrl+C in console mode: the handler sets the interrupt flag, which running code tests at every
// statement start, and wakes a console read so that the line being typed is abandoned.
// Hang-up and termination are kept the same way: the handler only records the signal, stops
// running code through the interrupt flag and wakes a waiting read; the session then saves its
// history and ends from its own loop.
#pragma once

#include <atomic>
#include <cstdint>

namespace tl {

// Set by Ctrl+C; cleared by whoever acts on it.
extern std::atomic<int32_t> interrupt_flag;

// Set when Ctrl+C has ended the terminal's line (the terminal echoed "^C", and a line end
// followed it); cleared by the next output written to the console.
extern std::atomic<int32_t> interrupt_line_ended;

// The number of a hang-up or termination signal received, else 0. Never cleared.
extern std::atomic<int32_t> ending_signal;
// Who ends the session once its end has begun: the main thread (history saved, files finished,
// which nothing cuts short) or the watcher of a stuck ending. Whoever claims it second waits.
inline constexpr int32_t ending_claimed_by_nobody = 0;
inline constexpr int32_t ending_claimed_by_main = 1;
inline constexpr int32_t ending_claimed_by_watcher = 2;
extern std::atomic<int32_t> session_ending;

// Installs the SIGINT handler (once; later calls do nothing). SIGPIPE and SIGXFSZ are ignored.
void install_interrupt_handler();
// The same, and handlers for SIGHUP and SIGTERM that only record the signal for a reader that acts
// on it (the console's). A hang-up or termination the process was started ignoring stays ignored.
void install_ending_handlers();

// A session busy in one long call (a built-in that tests no interrupt) would not end on a hang-up
// or termination: a few seconds after one, a watcher thread calls `fallback` with 128 + the
// signal number unless the main thread has claimed the end. The fallback runs while the main
// thread is still in that call, which touches neither the history nor the environment. The
// first call starts the watcher; later calls do nothing.
void set_ending_fallback(void (*fallback)(int32_t status));

// Readable after each Ctrl+C, hang-up or termination since the last drain; -1 before the
// handler is installed.
int interrupt_wake_fd();
void drain_interrupt_wakes();

}  // namespace tl
