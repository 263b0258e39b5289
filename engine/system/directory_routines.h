// The working directory and the directory stack: CD, PUSHD, POPD and PRINTD.
#pragma once

#include <string>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_cd[];  // CURRENT

// The directories PUSHD saved, the most recent last; empty at start.
std::vector<std::string>& directory_stack();

void sp_cd(c_arg& arg);
void sp_pushd(c_arg& arg);
void sp_popd(c_arg& arg);
void sp_printd(c_arg& arg);

}  // namespace tl
