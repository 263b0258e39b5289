// A function result that is its caller's variable, handed to an operator that reads it at once and
// writes its own result over it: a temporary reference the operator follows to read, never to store.
// A compound assignment through a dereference has the same shape with a plain reference, and
// stores through it.
#pragma once

#include "core/data_cell.h"

namespace tl {

// The reference's sub-kind (a reference's is otherwise zero).
inline constexpr uint32_t read_alias_bits = c_data::REF | (2u << c_data::SUBKIND_SHIFT);

inline void set_read_alias(c_data& temp, c_data* variable) {
    temp.set_ref(variable);
    temp.flags |= read_alias_bits;
}

inline bool is_read_alias(const c_data& cell) {
    return (cell.flags & (c_data::REF | c_data::SUBKIND_MASK)) == read_alias_bits;
}

}  // namespace tl
