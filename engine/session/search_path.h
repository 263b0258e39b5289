// Search-path expansion: a list of directories in which a "+" entry stands for its directory and
// every directory below it that holds source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_data;

enum e_expand_path_option : uint32_t {
    EXPAND_PATH_ALL_DIRS = 1,  // keep every directory found below a "+" entry
    EXPAND_PATH_DLM = 2,       // the source files are "*.tlm" instead of "*.pro"
    EXPAND_PATH_ARRAY = 4,     // one STRING element per directory
    // An entry without "+" is kept only when it is a directory holding source files (unless
    // ALL_DIRS); without this option it is kept as it is (the start-up !PATH).
    EXPAND_PATH_SOURCES_ONLY = 8,
};

// The separator of joined search paths; lists are split at it and also at ";".
inline constexpr char search_path_separator = ':';
inline constexpr const char* search_path_split_set = ":;";

// The directories of a path list, repeats dropped (the first kept), in order.
std::vector<std::string> expand_path_list(const char* path, uint32_t options);

// The result cell receives the directories (joined with the separator, or a STRING array with
// EXPAND_PATH_ARRAY; the empty STRING when there are none); the count cell, when given, a LONG.
// On an error both cells are unchanged.
void expand_path(const char* path, uint32_t options, c_data& result, c_data* count);

}  // namespace tl
