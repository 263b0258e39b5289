// Ctrl+C in console mode: the handler sets the interrupt flag, which running code tests at every
// statement start, and wakes a console read so that the line being typed is abandoned.
#pragma once

#include <atomic>
#include <cstdint>

namespace tl {

// Set by Ctrl+C; cleared by whoever acts on it.
extern std::atomic<int32_t> interrupt_flag;

// Installs the SIGINT handler (once; later calls do nothing). SIGPIPE and SIGXFSZ are ignored as well.
void install_interrupt_handler();

// Readable after each Ctrl+C since the last drain; -1 before the handler is installed.
int interrupt_wake_fd();
void drain_interrupt_wakes();

}  // namespace tl
