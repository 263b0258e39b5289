// The ascending order of a few engine texts, as a permutation of their indices: the code generator
// orders keyword tags by it, the search path its expanded entries.
#pragma once

#include <cstdint>

namespace tl {

struct c_string_list;

// Indices 0..n-1 in ascending order of the n engine texts.
void name_sort_order(const char* const* texts, int32_t* indices, int32_t n);
// The same for the entries first .. first + n - 1 of a string list, relative to first.
void string_list_sort_order(const c_string_list& list, int32_t* indices, uint32_t first, int32_t n);
// The same keeping equal names in their list order (search-path expansion).
void string_list_sort_order_stable(const c_string_list& list, int32_t* indices, uint32_t first, int32_t n);

}  // namespace tl
