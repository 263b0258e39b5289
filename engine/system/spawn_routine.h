// SPAWN: a command in a child process, through the shell or directly, waited for or not, its
// output shown, collected into variables, or joined to a unit as a two-way pipe.
#pragma once

#include <string>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_spawn[];

void sp_spawn(c_arg& arg);

// A captured text as lines: split at LF, a CR before it and a CR at either end dropped; a last
// line without LF counts, an empty text has none.
std::vector<std::string> captured_lines(const std::string& text);

}  // namespace tl
