// Anonymous structures of STRING tags, as the system-information routines return them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tl {

class c_data;

// A scalar anonymous structure with one STRING tag per (name, text) pair, in order.
void set_string_struct(c_data& out, const std::vector<std::pair<const char*, std::string>>& tags);

}  // namespace tl
