// Applying !CPU after the CPU procedure has stored new values: the thread count of the host
// record, the planner and the worker pool, and the scratch area the pool's workers use.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_machine;

// The !CPU tags that take effect, read by position as 32-bit integers.
struct s_cpu_settings {
    int32_t hw_ncpu = 1;         // tag 2
    int32_t tpool_nthreads = 1;  // tag 3
};

inline constexpr uint32_t cpu_tag_hw_ncpu = 2;
inline constexpr uint32_t cpu_tag_tpool_nthreads = 3;
inline constexpr int64_t cpu_scratch_bytes_per_unit = 32768;

// From a scalar !CPU structure; E_INTERN when the value has too few tags.
s_cpu_settings read_cpu_settings(const c_data& cpu);

// Threads in use for the host record, the planner and the pool; the scratch block grows to
// HW_NCPU x u x 32768 bytes when it is smaller (u: the host's level-1 data cache in KiB) and
// never shrinks. E_OOM when the larger block cannot be had: the executor is then left without
// scratch (block null, size 0) and the pool's workers without scratch areas.
void apply_cpu_settings(c_machine& m, const s_cpu_settings& settings);
// The same with the session's !CPU.
void apply_cpu_settings(c_machine& m);

}  // namespace tl
