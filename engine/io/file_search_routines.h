// FILE_SEARCH: the names matching wildcard patterns, directly or through a directory tree
// searched downward, filtered by kind and permission, each once, sorted by bytes; and
// FINDFILE, its older one-pattern form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_file_search[];  // COUNT ... TEST_WRITE
extern const char* const kw_findfile[];     // COUNT

struct s_search_options {
    int32_t glob_flags = 0x80;  // brace lists always
    bool fully_qualify = false, nosort = false, match_all_dots = false;
    bool test_directory = false, test_read = false, test_regular = false, test_write = false;
};

// The one-argument form over its patterns.
std::vector<std::string> search_patterns(const std::vector<std::string>& patterns, const s_search_options& o);
// The two-argument form: the matches of `pattern` in every directory below the start directories.
std::vector<std::string> search_tree(const std::vector<std::string>& starts, const std::string& pattern,
                                     const s_search_options& o);
// FOLD_CASE's transformation: every letter becomes a set of both of its cases.
std::string fold_case_pattern(const std::string& pattern);

void sf_file_search(c_arg& arg);
void sf_findfile(c_arg& arg);

}  // namespace tl
