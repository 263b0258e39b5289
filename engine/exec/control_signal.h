// Control events: STOP, breakpoints, step ends, RETURN typed while stopped, RETALL and the user
// interrupt. They end or redirect a run without being errors, travel as thrown enumeration values
// and are caught only by machine_run. The user interrupt starts as the interrupt flag (set by
// Ctrl+C, host/interrupt_flag.h), which the next statement start turns into SIGNAL_INTERRUPT.
#pragma once

#include "host/interrupt_flag.h"

#include <cstdint>

namespace tl {
namespace arch {

enum e_signal : int32_t {
    SIGNAL_STOP_PRINTED = 0,    // STOP with arguments, after printing them
    SIGNAL_STOP = 1,            // STOP without arguments
    SIGNAL_BREAKPOINT = 2,
    SIGNAL_INTERRUPT = 3,
    SIGNAL_RETURN_STOPPED = 4,  // RETURN typed while stopped in a routine
    SIGNAL_RETALL = 5,
    SIGNAL_STEP = 7,            // the .STEP / .STEPOVER count is used up
};

// A Ctrl+C is acted on once; after a hang-up or termination the flag stays set, so whatever code
// a native caller runs meanwhile stops too, until the session has ended.
inline void clear_interrupt_unless_ending() {
    if (ending_signal.load(std::memory_order_relaxed) == 0) interrupt_flag.store(0, std::memory_order_relaxed);
}

// A pending Ctrl+C becomes the user-interrupt signal; the flag is cleared first, so continuing
// runs on.
inline void raise_pending_interrupt() {
    if (interrupt_flag.load(std::memory_order_relaxed) != 0) {
        clear_interrupt_unless_ending();
        throw SIGNAL_INTERRUPT;
    }
}

}  // namespace arch

}  // namespace tl
