// LIST::SORT: the elements ordered by the language's LT (GT in reverse), or by a compare
// function, into a new LIST or, with OVERWRITE, in place by reordering the handles.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_list_sort[];

void sf_list_sort(c_arg& arg);

}  // namespace tl
