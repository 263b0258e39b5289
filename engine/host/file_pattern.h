// File pattern expansion: the existing paths that match a pattern with wildcards (*, ?, sets),
// brace alternatives, a leading "~" and environment references. "/" separates; there is no
// escape character.
#pragma once

#include <cstdint>

#include "core/string_list.h"

#include <string>

namespace tl {

enum e_glob_flag : int32_t {
    GLOB_MARK = 0x8,       // a directory result ends with "/"
    GLOB_NOCHECK = 0x10,   // no match: the pattern itself is the one result
    GLOB_BRACE = 0x80,     // {a,b} alternatives
    GLOB_MAGCHAR = 0x100,  // set by the expansion: the pattern had wildcards
    GLOB_NOMAGIC = 0x200,  // no match and no wildcards: the pattern itself is the one result
    GLOB_TILDE = 0x800,    // a leading "~" is the home directory
    GLOB_LIMIT = 0x1000,   // always set on entry
    GLOB_PERIOD = 0x2000,  // wildcards also match a leading "."
    GLOB_ENV = 0x4000,     // $NAME and ${NAME} are replaced by environment values
};

// Patterns and the paths built from them stay below this many characters.
inline constexpr uint32_t glob_path_limit = 260;

struct s_glob {
    int32_t flags;
    int32_t match_count;  // paths found by the walk
    int32_t path_count;   // entries in results
    c_string_list results;  // in the order found, not sorted
};

// One path component's pattern (wildcards and sets; no braces, "~" or environment), compiled
// once and matched against many names the way the expansion matches directory entries: a
// leading "." only literally unless GLOB_PERIOD.
class c_name_pattern {
public:
    c_name_pattern(const char* pattern, int32_t flags);
    bool matches(const char* name) const;

private:
    std::u32string compiled_;
    int32_t flags_;
    bool literal_dot_ = false;
};

// Fills result (emptied first). E_EMPTY for an empty pattern, E_TOOLONG for one of
// glob_path_limit or more characters after the environment and "~" steps.
void file_glob(s_glob& result, const char* pattern, int32_t flags);
// Frees the results.
void glob_free(s_glob& result);

}  // namespace tl
