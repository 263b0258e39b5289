/*
 * Finds the installation directory of a prefix by probing for the routine library, and goes back
 * from directory to prefix by trimming text alone.
 */
#include "host/install_layout.h"

#include "host/host_files.h"

namespace tl {

namespace {

constexpr std::string_view routine_library_start = "/lib/system_functions.pro";

bool holds_routine_library(const std::string& dir) {
    return file_info((dir + std::string(routine_library_start)).c_str()).regular != 0;
}

}  // namespace

c_host_text install_dir_of_prefix(const char* prefix) {
    const std::string root(prefix);
    // Tested first, so a prefix that holds the library itself wins over its data directory.
    if (holds_routine_library(root)) return c_host_text(std::string_view(root));
    std::string data = root;
    if (data.empty() || data.back() != '/') data += '/';
    data += installed_data_subdir;
    if (holds_routine_library(data)) return c_host_text(std::string_view(data));
    return c_host_text(std::string_view(root));
}

std::string install_prefix(std::string_view install_dir) {
    std::string dir(install_dir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The leading slash makes the match start at a whole path component: "/opt/x/share/tamrel"
    // becomes "/opt/x", while "/opt/myshare/tamrel" stays.
    const std::string suffix = "/" + std::string(installed_data_subdir);
    if (dir.size() >= suffix.size() && dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) == 0) {
        dir.resize(dir.size() - suffix.size());
        if (dir.empty()) dir = "/";
    }
    return dir;
}

}  // namespace tl
