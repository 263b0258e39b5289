// Reading a built-in routine's argument frame: references followed, absent keywords as null.
#pragma once

#include "core/data_cell.h"
#include "exec/arg_frame.h"

#include <cstdint>

namespace tl {
class c_machine;
}

namespace tl::routine_args {

// The cell a value stands for: a reference's target, else the cell itself.
inline c_data& follow(c_data* cell) { return cell->is_ref() && cell->target ? *cell->target : *cell; }

// The value in keyword slot k, reference followed; null when the keyword was not given.
inline c_data* keyword(c_arg& arg, int32_t k) {
    if (k >= arg.n_keywords || !arg.keywords || !arg.keywords[k]) return nullptr;
    return &follow(arg.keywords[k]);
}

// True when keyword slot k holds a set value.
inline bool flag(c_arg& arg, int32_t k) { return keyword_is_set(keyword(arg, k)); }

// The executor of the call's frame, else the process's; E_INTERN without one.
c_machine& machine_of(c_arg& arg);

}  // namespace tl::routine_args
