// Anonymous structures built from named values, as routines return them (QUERY_ASCII's
// information, GET_LOGIN_INFO, PARSE_URL).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tl {

class c_data;

// A scalar anonymous structure with one tag per (name, value) pair, in order, holding a copy of
// each value.
void set_anonymous_struct(c_data& out, const std::vector<std::pair<const char*, c_data*>>& tags);
// The same with STRING tags.
void set_string_struct(c_data& out, const std::vector<std::pair<const char*, std::string>>& tags);

}  // namespace tl
