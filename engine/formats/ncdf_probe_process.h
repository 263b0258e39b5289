// Work run where a crash or an endless loop inside a library cannot reach the session: a child
// process forked for it, whose output goes nowhere, which leaves no core file, which has a limit
// on processor time and another on how long it is waited for, and which is always reaped.
#pragma once

#include <cstdint>

namespace tl {

enum class e_probe_end {
    finished,     // the work returned; `value` is its result
    crashed,      // the child ended without a result (a signal, or an exit inside the work)
    overran,      // a time limit was reached; the child was ended
    not_started,  // no child could be made; `error` holds the reason (errno)
};

struct s_probe_outcome {
    e_probe_end end = e_probe_end::not_started;
    int32_t value = 0;
    int error = 0;
};

struct s_probe_limits {
    int32_t cpu_seconds = 10;   // processor time of the child
    int32_t wait_seconds = 60;  // time the session waits for it (a read that blocks uses none)
};

// Runs work(context) in the child and returns how it ended. The child shares nothing back but the
// result: it leaves the process with _exit, so no buffer or open file of the session's is
// flushed or closed there.
s_probe_outcome run_probe(int32_t (*work)(void*), void* context, const s_probe_limits& limits);

}  // namespace tl
