/*
 * Resolves what an array routine needs from its argument frame, falling back to thread-wide,
 * session-wide or process-wide objects when the frame or its executor supplies none. The shape
 * helpers end in dims_from_args and hand back the scratch record itself, so a shape must be used
 * or copied before the next one is requested.
 */
#include "arrays/routine_frame.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

namespace tl {

const s_type_keyword* chosen_type_keyword(const c_arg& arg, std::span<const s_type_keyword> keywords) {
    if (!arg.keywords) return nullptr;
    constexpr size_t most = 32;
    if (keywords.size() > most) raise_error_text(E_INTERN, "type keywords");
    int32_t slots[most];
    for (size_t i = 0; i < keywords.size(); ++i) slots[i] = keywords[i].slot;
    // The answer indexes the list of slots handed in, not the frame's keywords, so it picks the
    // entry directly; negative means none was set.
    const int32_t chosen = routine_args::exclusive_keyword(arg, std::span<const int32_t>(slots, keywords.size()));
    return chosen < 0 ? nullptr : &keywords[size_t(chosen)];
}

c_dims& scratch_dims(c_arg& arg) {
    if (arg.machine) return arg.machine->dims_buffer;
    thread_local c_dims own;
    return own;
}

c_heap& frame_heap(c_arg& arg) {
    c_heap* heap = arg.heap ? arg.heap : global_heap;
    if (!heap) raise_error_text(E_INTERN, "no heap");
    return *heap;
}

c_tpool& frame_pool(c_arg& arg) {
    if (arg.machine && arg.machine->pool) return *arg.machine->pool;
    return *default_op_context().pool;
}

void require_positionals_defined(const c_arg& arg, int32_t first) {
    for (int32_t i = first; i < arg.n_args; ++i) require_defined(arg.args[i]->flags, i + 1);
}

c_dims& dims_from_values(c_arg& arg, int32_t n, c_data* const* values, int32_t position) {
    c_dims& d = scratch_dims(arg);
    if (n == 1 && values[0]->is_array() && values[0]->dims) {
        const uint32_t n_dims = values[0]->dims->n_dims;
        if (n_dims != 1) d.clear();  // a failed request leaves the record cleared
        if (n_dims > 1) raise_error_arg(E_DIMMANY, position);
        if (n_dims == 0) raise_error_arg(E_DIMFEW, position);
    }
    dims_from_args(d, n, values, false, position);
    return d;
}

c_dims& dims_from_positionals(c_arg& arg, int32_t first) {
    // With first = 1 and four arguments this passes three values, and errors name position 2.
    return dims_from_values(arg, arg.n_args - first, arg.args + first, first + 1);
}

}  // namespace tl
