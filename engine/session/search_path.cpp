/*
 * Expands a search path text into a list of directories and stores that list in result cells. Each
 * entry is split off, stripped of its "+", passed through the pattern expander and then kept,
 * filtered or replaced by its directory tree. Repeats are dropped only at the end, across all
 * entries. expand_path is a layer over expand_path_list that picks the form of the result.
 */
#include "session/search_path.h"

#include "core/data_cell.h"
#include "core/string_list.h"
#include "core/text_split.h"
#include "core/type_table.h"
#include "host/file_pattern.h"
#include "host/host_files.h"

#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

namespace tl {

namespace {

// Frees a pattern result whatever happens.
struct s_glob_holder {
    s_glob g{};
    ~s_glob_holder() { glob_free(g); }
};

struct s_list_holder {
    c_string_list list{};
    ~s_list_holder() { list.release(); }
};

bool has_suffix(const char* name, const char* suffix, size_t suffix_length) {
    const size_t n = std::strlen(name);
    return n >= suffix_length && std::memcmp(name + n - suffix_length, suffix, suffix_length) == 0;
}

// Whether the directory holds a source file: a name that does not begin with "." and ends in
// the suffix, as the wildcard pattern "*.pro" would find it. The directory is listed directly so
// that wildcard characters in its own name mean nothing.
bool holds_sources(const std::string& dir, const char* suffix, size_t suffix_length) {
    s_dir_reader reader{};
    dir_open(reader, dir.c_str(), true);
    bool found = false;
    // An empty name marks the end of the listing; the loop also stops after the first match.
    for (const char* name = dir_next(reader); *name && !found; name = dir_next(reader))
        found = name[0] != '.' && has_suffix(name, suffix, suffix_length);
    dir_close(reader);
    return found;
}

// The directory and all directories below it, breadth first, each level in listing order.
// Each directory is visited once (by device and inode), so link cycles end.
std::vector<std::string> directory_tree(const std::string& root) {
    std::vector<std::string> work{root};
    std::set<std::pair<uint64_t, uint64_t>> seen;
    const s_file_info root_info = file_info(root.c_str());
    // The root is recorded before the walk so that a link back to it from below is not added
    // again.
    seen.insert({root_info.device, root_info.inode});
    // work is both the queue and the result: directories found here are appended and reached by a
    // later i. An index is used because push_back may reallocate the vector, which would break
    // iterators and references into it.
    for (size_t i = 0; i < work.size(); ++i) {
        s_dir_reader reader{};
        dir_open(reader, work[i].c_str(), true);
        for (const char* name = dir_next(reader); *name; name = dir_next(reader)) {
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            std::string path = work[i];
            if (path.back() != path_separator) path.push_back(path_separator);
            path += name;
            const s_file_info info = file_info(path.c_str());
            // The directory test runs first, so plain files never enter seen; insert reports false
            // for a directory already reached by another route.
            if (info.directory && seen.insert({info.device, info.inode}).second) work.push_back(std::move(path));
        }
        dir_close(reader);
    }
    return work;
}

}  // namespace

std::vector<std::string> expand_path_list(const char* path, uint32_t options) {
    s_list_holder entries;
    split_string(path, entries.list, search_path_split_set);
    const char* suffix = (options & EXPAND_PATH_DLM) ? ".tlm" : ".pro";
    std::vector<std::string> result;
    for (uint32_t e = 0; e < entries.list.count; ++e) {
        const char* entry = entries.list.at(e);
        const bool plus = entry[0] == '+';
        if (plus) ++entry;
        // Drops empty entries and a lone "+", which names no directory.
        if (!*entry) continue;
        std::string dir;
        {
            s_glob_holder expanded;
            file_glob(expanded.g, entry, GLOB_NOCHECK | GLOB_TILDE | GLOB_ENV | 0x8000);
            if (expanded.g.path_count == 0) continue;
            // Only the first match is used, copied out because the holder frees the pattern result
            // at the closing brace.
            dir = expanded.g.results.at(0);
        }
        const s_file_info info = file_info(dir.c_str());
        if (!plus && (options & EXPAND_PATH_SOURCES_ONLY) && !(options & EXPAND_PATH_ALL_DIRS)) {
            if (info.exists && info.directory && holds_sources(dir, suffix, 4)) result.push_back(std::move(dir));
            continue;
        }
        // A "+" entry that is not an existing directory is kept as text, even with
        // EXPAND_PATH_SOURCES_ONLY.
        if (!info.exists || !info.directory || !plus) {
            result.push_back(std::move(dir));
            continue;
        }
        // With options 0, "+/a:/b:/a", where /a holds x.pro and /a/sub holds no source, gives /a
        // from the tree, then /b and /a unchecked; the repeat is dropped below, leaving /a and /b.
        for (std::string& sub : directory_tree(dir)) {
            if ((options & EXPAND_PATH_ALL_DIRS) || holds_sources(sub, suffix, 4)) result.push_back(std::move(sub));
        }
    }
    // Repeats: the first of equal texts stays where it is.
    std::unordered_set<std::string> kept;
    std::vector<std::string> unique;
    for (std::string& dir : result)
        if (kept.insert(dir).second) unique.push_back(std::move(dir));
    return unique;
}

// The list is complete before result is written, and path is not read after that. An empty list
// gives the empty string even with EXPAND_PATH_ARRAY, and a count of 0.
void expand_path(const char* path, uint32_t options, c_data& result, c_data* count) {
    const std::vector<std::string> dirs = expand_path_list(path, options);
    if (dirs.empty()) {
        result.set_string("", 0);
    } else if (options & EXPAND_PATH_ARRAY) {
        result.make_vector(STRING, int64_t(dirs.size()), false);
        auto* elements = static_cast<c_string<32>*>(result.value.block.data);
        for (size_t i = 0; i < dirs.size(); ++i) elements[i].assign(dirs[i].data(), uint32_t(dirs[i].size()));
    } else {
        std::string joined;
        for (const std::string& dir : dirs) {
            // Joined text uses ":" even where the input was split at ";".
            if (!joined.empty()) joined.push_back(search_path_separator);
            joined += dir;
        }
        result.set_string(joined.data(), uint32_t(joined.size()));
    }
    if (count) count->set_long(int32_t(dirs.size()));
}

}  // namespace tl
