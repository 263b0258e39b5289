// Splitting a CONVOL call's outputs over the worker pool: contiguous ranges of units (rows of a
// 2-D call, lines of an N-D call), part 0 on the caller, every part joined before return. Each
// output keeps its own terms and their order, so the bits equal those of one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "image/convol_1d.h"
#include "ops/op_context.h"

namespace tl {

namespace convol_split_detail {

template <class Fn>
void part(const kernel_args* args) {
    Fn& fn = *reinterpret_cast<Fn*>(args->extra);
    fn(args->first, args->first + args->count);
}

}  // namespace convol_split_detail

// Runs fn(first, last) over units 0 .. count - 1, each unit worth `unit_work` outputs x weights,
// every part but the last a multiple of `align` units long. Small calls, one thread in use or no
// pool: one call of fn on the caller.
template <class Fn>
void convol_split(int64_t count, int64_t unit_work, Fn& fn, int64_t align = 1) {
    if (count <= 0) return;
    const int64_t cap = std::numeric_limits<int64_t>::max();
    const int64_t work = unit_work > 0 && count > cap / unit_work ? cap : count * std::max<int64_t>(unit_work, 1);
    int32_t parts = tpool_threads_in_use();
    if (count > 1 && parts > 1 && work >= convol_thread_min_work) {
        c_tpool* pool = default_op_context().pool;
        if (pool && pool->worker_count() > 1) {
            // Each part gets at least half the threshold's work: waking a thread costs as much.
            parts = std::min(parts, pool->worker_count());
            parts = int32_t(std::min<int64_t>({int64_t(parts), work / (convol_thread_min_work / 2), count}));
            s_kernel_step step{};
            step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
            step.kernel = &convol_split_detail::part<Fn>;
            step.extra = uint64_t(reinterpret_cast<uintptr_t>(&fn));
            s_worker_job job{};
            job.count = count;
            job.chunk = ((count + parts - 1) / parts + align - 1) / align * align;
            job.element_size = 1;
            job.step_count = 1;
            job.parts = parts;
            job.steps = &step;
            try {
                tpool_submit(*pool, job);
                return;
            } catch (...) {
                // No thread could be had: the caller forms every output itself.
            }
        }
    }
    fn(int64_t(0), count);
}

}  // namespace tl
