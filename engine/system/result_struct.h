// Anonymous structures made on the fly for routine results: tags in the order given, each the
// type and shape of its value, filled with copies of the values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tl {

class c_data;
class c_struct_desc;

struct s_result_tag {
    const char* name;  // upper case
    c_data* value;     // defined
};

// A new anonymous layout of these tags (the values give types and shapes only).
c_struct_desc* anonymous_layout(const std::vector<s_result_tag>& tags);

// out becomes a scalar structure of these tags holding copies of the values.
void make_result_struct(c_data& out, const std::vector<s_result_tag>& tags);

}  // namespace tl
