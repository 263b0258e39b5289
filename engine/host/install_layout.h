// Where an installation keeps its parts. The build tree holds everything under one directory:
// bin/, lib/ (libraries and routine library), resources/. An installed tree under a prefix keeps
// the programs and libraries in <prefix>/bin and <prefix>/lib, the public headers in
// <prefix>/include, and the routine library and resources in <prefix>/share/tamrel/{lib,resources}.
// The installation directory (TL_DIR, !DIR) is the directory holding lib/system_functions.pro.
#pragma once

#include <string>
#include <string_view>

#include "host/host_text.h"

namespace tl {

// The data directory of an installed tree, below its prefix.
inline constexpr std::string_view installed_data_subdir = "share/tamrel";

// The installation directory of the tree whose programs lie in <prefix>/bin: the prefix itself
// when it holds lib/system_functions.pro or when neither place does, else <prefix>/share/tamrel.
c_host_text install_dir_of_prefix(const char* prefix);

// The prefix of an installation directory: install_dir without a trailing /share/tamrel.
std::string install_prefix(std::string_view install_dir);

}  // namespace tl
