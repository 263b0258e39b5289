// Reading a built-in routine's argument frame: references followed, absent keywords as null.
#pragma once

#include "core/data_cell.h"
#include "exec/arg_frame.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace tl {
class c_machine;
}

namespace tl::routine_args {

// The cell a value stands for: a reference's target, else the cell itself.
inline c_data& follow(c_data* cell) { return cell->is_ref() && cell->target ? *cell->target : *cell; }

// The value in keyword slot k, reference followed; null when the keyword was not given.
inline c_data* keyword(const c_arg& arg, int32_t k) {
    if (k >= arg.n_keywords || !arg.keywords || !arg.keywords[k]) return nullptr;
    return &follow(arg.keywords[k]);
}

// True when keyword slot k holds a set value.
inline bool flag(const c_arg& arg, int32_t k) { return keyword_is_set(keyword(arg, k)); }

// The name of keyword slot k as the call bound it ("keyword 3" in a frame that carries no names).
std::string keyword_name(const c_arg& arg, int32_t k);

// E_KEYCOMB naming the keywords of the two slots: "INFINITY and NAN".
[[noreturn]] void raise_keyword_clash(const c_arg& arg, int32_t first, int32_t second);

// 0 neither set, 1 only the first, 2 only the second; both set raise E_KEYCOMB naming them.
int32_t exclusive_keyword_pair(const c_arg& arg, int32_t first, int32_t second);

// The position in `slots` of the one keyword set, -1 when none; a second one set raises
// E_KEYCOMB naming it after the first, in the order of the list.
int32_t exclusive_keyword(const c_arg& arg, std::span<const int32_t> slots);
int32_t exclusive_keyword(const c_arg& arg, std::initializer_list<int32_t> slots);
// The same answered by the slot itself, -1 when none is set.
int32_t exclusive_keyword_slot(const c_arg& arg, std::initializer_list<int32_t> slots);

// The executor of the call's frame, else the process's; E_INTERN without one.
c_machine& machine_of(c_arg& arg);

}  // namespace tl::routine_args
