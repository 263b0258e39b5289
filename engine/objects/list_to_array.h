// LIST::TOARRAY: the list's values (stale elements and !NULL left out) gathered into one array,
// by the first value's type, a requested type or the promotion of every value's type, stacked
// along a new first (or, with TRANSPOSE, last) dimension or joined along DIMENSION. The core is
// c_list::to_array (objects/container_list.h), which JSON_PARSE uses too.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_list_toarray[];

void sf_list_toarray(c_arg& arg);

}  // namespace tl
