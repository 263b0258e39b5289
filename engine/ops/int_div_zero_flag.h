// The two process-wide words through which integer / and MOD report a zero divisor. Kernels (on
// any worker) and the drivers' scalar paths only ever store 1; the executor clears a word before
// its instruction and tests it afterwards, once the pool has joined every thread of the job.
#pragma once

#include <atomic>
#include <cstdint>

namespace tl {

struct s_int_div_zero_flag {
    std::atomic<int32_t> divide{0};  // set by integer /
    std::atomic<int32_t> mod{0};     // set by integer MOD
};
static_assert(std::atomic<int32_t>::is_always_lock_free);

extern s_int_div_zero_flag int_div_zero_flag;

inline void note_int_divide_by_zero() { int_div_zero_flag.divide.store(1, std::memory_order_relaxed); }
inline void note_int_mod_by_zero() { int_div_zero_flag.mod.store(1, std::memory_order_relaxed); }

}  // namespace tl
