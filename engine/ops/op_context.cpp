/*
 * Supplies the work area an operator runs in. op_context asks the installed hook for the machine's
 * own area and falls back to a process-wide one, whose worker pool is made on first use. The
 * default hooks name no context and report no overloads, so operators work without an executor.
 */
#include "ops/op_context.h"

#include <thread>

#include "core/error.h"
#include "core/memory.h"
#include "core/tpool_plan.h"

namespace tl {

namespace {

s_op_context* no_context(c_machine*) { return nullptr; }
int no_binary_overload(c_machine*, int32_t, c_data&, c_data&, c_data&) { return 1; }
int no_unary_overload(c_machine*, int32_t, c_data&, c_data&) { return 1; }
// Without a heap, every handle but the null one counts as live.
bool handle_nonnull(int32_t, s_heap_handle handle) { return handle.id != 0; }

constexpr s_op_hooks default_hooks{&no_context, &no_binary_overload, &no_unary_overload, &handle_nonnull};

// The default pool with the scratch area it cuts among its workers.
struct s_default_pool {
    c_tpool pool;
    void* scratch = nullptr;

    // hardware_concurrency may return 0, hence the floor of one worker. The scratch size depends
    // on the final worker count, so that is settled first.
    s_default_pool() {
        int32_t workers = tpool_threads_in_use();
        const int32_t hardware = int32_t(std::thread::hardware_concurrency());
        if (hardware > workers) workers = hardware;
        if (workers < 1) workers = 1;
        const int64_t bytes = c_tpool::scratch_bytes_needed(workers, 32);
        scratch = mem_alloc_bytes(size_t(bytes));
        pool.init(workers, 0, 32, scratch, bytes);
    }
    // The pool goes first, since it was given the scratch memory.
    ~s_default_pool() {
        pool.destroy();
        mem_free(scratch);
    }
};

}  // namespace

s_op_hooks op_hooks = default_hooks;

void restore_op_hooks() { op_hooks = default_hooks; }

s_kernel_step& s_step_list::push() {
    if (count >= op_step_capacity) raise_error_text(E_INTERN, "step list");
    s_kernel_step& step = steps[count++];
    // Resets the slot, because clear() sets back the count and leaves old steps in place.
    step = s_kernel_step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    return step;
}

s_op_context::~s_op_context() {
    una_temp.undef();
    bin_temp.undef();
    op_temp.undef();
    for (c_data& cell : scalar_cells) cell.undef();
}

s_op_context& default_op_context() {
    static s_op_context context;
    if (!context.pool) {
        static s_default_pool pool;
        context.pool = &pool.pool;
    }
    return context;
}

s_op_context& op_context(c_machine* machine) {
    if (s_op_context* own = op_hooks.context_of(machine)) return *own;
    return default_op_context();
}

}  // namespace tl
