#include "exec/processor_settings.h"

#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/struct_desc.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "host/host_detect.h"
#include "session/system_variables.h"

#include <algorithm>

namespace tl {

namespace {

int32_t tag_as_long(const c_data& cpu, uint32_t tag) {
    const s_tag_view view = cpu.desc()->tag_view(tag);
    if (view.is_array) raise_error_text(E_INTERN, "!CPU tag shape");
    int32_t value = 0;
    convert_element(view.type, static_cast<const uint8_t*>(cpu.address()) + view.offset, LONG, &value);
    return value;
}

}  // namespace

s_cpu_settings read_cpu_settings(const c_data& cpu_in) {
    const c_data* cpu = &cpu_in;
    while (cpu->is_ref() && cpu->target) cpu = cpu->target;
    if (cpu->type() != STRUCT || !cpu->is_scalar() || !cpu->desc() || cpu->desc()->n_tags <= cpu_tag_tpool_nthreads)
        raise_error_text(E_INTERN, "!CPU layout");
    s_cpu_settings s;
    s.hw_ncpu = tag_as_long(*cpu, cpu_tag_hw_ncpu);
    s.tpool_nthreads = tag_as_long(*cpu, cpu_tag_tpool_nthreads);
    return s;
}

void apply_cpu_settings(c_machine& m, const s_cpu_settings& settings) {
    // The planner divides by the threads in use and may not plan more parts than the pool has
    // worker records.
    int32_t threads = std::max(settings.tpool_nthreads, 1);
    if (m.pool) threads = std::min(threads, std::max(m.pool->worker_count(), 1));
    host_info()->thread_count = threads;
    tpool_set_threads_in_use(threads);
    if (m.pool) m.pool->set_threads_in_use(threads);

    int32_t processors = 1, extra = 0, unit = 32;
    machine_hooks.host_figures(m.session, processors, extra, unit);
    if (unit < 1) unit = 32;
    int64_t needed = int64_t(settings.hw_ncpu) * unit * cpu_scratch_bytes_per_unit;
    if (needed <= m.scratch_size) return;
    // Every worker record must still get its area.
    if (m.pool) needed = std::max(needed, c_tpool::scratch_bytes_needed(m.pool->worker_count(), unit));

    // The old block goes first; until the new one is in place nobody may point into it.
    if (m.pool) m.pool->set_scratch(unit, nullptr, 0);
    mem_free(m.scratch_block);
    m.scratch_block = nullptr;
    m.scratch_size = 0;
    void* block = mem_alloc_bytes(size_t(needed));
    m.scratch_block = block;
    m.scratch_size = needed;
    if (m.pool) m.pool->set_scratch(unit, block, needed);
}

void apply_cpu_settings(c_machine& m) {
    if (!m.session) raise_error_text(E_INTERN, "no session");
    apply_cpu_settings(m, read_cpu_settings(system_variables(*m.session).sysvar("!CPU")));
}

}  // namespace tl
