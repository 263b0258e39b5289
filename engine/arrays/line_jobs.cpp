/*
 * Splits the units of a reduction between pool workers, or runs them all on the caller when one
 * part is enough, and adds up the elements each part used.
 */
#include "arrays/line_jobs.h"

#include "core/tpool.h"
#include "core/tpool_plan.h"

#include <vector>

namespace tl {

int64_t run_line_job(c_tpool* pool, element_kernel kernel, s_line_job& job, bool threading) {
    const int64_t units = line_units(job.outer, job.inner);
    const int64_t elements = job.outer * job.inner * job.extent;
    int32_t parts = 1;
    int64_t chunk = elements;
    // Each element is one load and one operation, as for a binary operator.
    if (threading && pool && units > 1) tpool_plan(TPOOL_PLAN_BINARY, elements, &parts, &chunk);
    if (pool && parts > pool->worker_count()) parts = pool->worker_count();
    if (parts > units) parts = int32_t(units);
    std::vector<int64_t> counts(size_t(parts > 1 ? parts : 1), 0);
    // The slots live only as long as this call, so job.counts must not be read after it returns.
    job.counts = counts.data();
    if (parts <= 1) {
        kernel_args k{};
        k.count = units;
        k.extra = reinterpret_cast<uint64_t>(&job);
        kernel(&k);
        return counts[0];
    }
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = reinterpret_cast<uint64_t>(&job);
    s_worker_job work{};
    work.count = units;
    // Rounded up so that the parts cover every unit: 10 units in 4 parts give a chunk of 3,
    // leaving 1 for the last.
    work.chunk = (units + parts - 1) / parts;
    work.element_size = 8;
    work.step_count = 1;
    work.parts = parts;
    work.steps = &step;
    tpool_submit(*pool, work);
    int64_t used = 0;
    for (int64_t c : counts) used += c;
    return used;
}

}  // namespace tl
