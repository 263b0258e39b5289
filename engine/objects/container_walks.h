// The container methods that walk every element or entry: FINDVALUE, and FILTER, MAP and REDUCE,
// which call a language function per element. LIST and the HASH family share the function
// lookup and the preparation of the extra arguments.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;

extern const char* const kw_container_findvalue[];
extern const char* const kw_list_reduce[];
extern const char* const kw_hash_reduce[];

void sf_list_findvalue(c_arg& arg);
void sf_list_filter(c_arg& arg);
void sf_list_map(c_arg& arg);
void sf_list_reduce(c_arg& arg);
void sf_hash_findvalue(c_arg& arg);
void sf_hash_filter(c_arg& arg);
void sf_hash_map(c_arg& arg);
void sf_hash_reduce(c_arg& arg);

// The function a walking method calls, named by a scalar STRING (looked up upper-cased, else
// compiled from the search path); position names the value in messages. Also used by LIST::SORT.
int32_t container_callback_function(c_arg& arg, c_data& name, int32_t position);

}  // namespace tl
