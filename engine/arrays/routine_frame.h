// What the array routines share while they read their argument frame: the routine name the
// executor reports, keyword slots, the executor's scratch dimension record and cells of the
// routine's own.
#pragma once

#include "core/data_cell.h"
#include "core/dims.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"

#include <cstdint>
#include <span>

namespace tl {

class c_heap;
class c_tpool;

// A type keyword of an array routine and the element type it asks for.
struct s_type_keyword {
    int32_t slot;
    int32_t type;
};
// The one type keyword set among those listed, null when none; a second raises E_KEYCOMB.
const s_type_keyword* chosen_type_keyword(const c_arg& arg, std::span<const s_type_keyword> keywords);

// The value in keyword slot k, null when the frame has no such slot or the keyword was not given.
inline c_data* keyword_slot(const c_arg& arg, int32_t slot) {
    return arg.keywords && slot < arg.n_keywords ? arg.keywords[slot] : nullptr;
}

// The error position of keyword slot k: -(k + 1).
constexpr int32_t keyword_position(int32_t slot) { return -(slot + 1); }

// The executor's scratch dimension record (one of this thread's own without an executor).
c_dims& scratch_dims(c_arg& arg);

// The heap new heap variables go to: the frame's, else the session's.
c_heap& frame_heap(c_arg& arg);

// The worker pool long loops go to: the executor's, else the process-wide default one.
c_tpool& frame_pool(c_arg& arg);

// Each positional argument from `first` on must be a scalar or an array (E_UNDEF naming it).
void require_positionals_defined(const c_arg& arg, int32_t first);

// The shape from positional arguments first .. n_args - 1 by the rules of dims_from_args, into
// the executor's scratch record; a single array of extents with other than one dimension is
// refused naming its position.
c_dims& dims_from_positionals(c_arg& arg, int32_t first);
// The same over n values, a single array of extents named by `position` when refused.
c_dims& dims_from_values(c_arg& arg, int32_t n, c_data* const* values, int32_t position);

}  // namespace tl
