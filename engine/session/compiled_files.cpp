#include "session/compiled_files.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>

namespace tl {

bool includes_other_files(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t first = text.find_first_not_of(" \t", start);
        if (first != std::string_view::npos && text[first] == '@') return true;
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

bool file_state_of(const char* path, s_file_state& state) {
    // Only a regular file has a content to compare (a device or a pipe may never end).
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || includes_other_files(text)) return false;
    state.size = int64_t(text.size());
    state.hash = uint64_t(std::hash<std::string>{}(text));
    return true;
}

void c_compiled_files::record(const std::string& path, const s_file_state& state, std::vector<routine> defined) {
    files_[path] = s_entry{state, std::move(defined)};
}

bool c_compiled_files::cannot_define(const std::string& path, int32_t kind, const char* name) const {
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    s_file_state now;
    if (!file_state_of(path.c_str(), now) || !(now == found->second.state)) return false;
    // A routine the file did define but that is no longer known (replaced, or its slot emptied)
    // comes back only by compiling the file again.
    return std::find(found->second.defined.begin(), found->second.defined.end(), routine{kind, name}) ==
           found->second.defined.end();
}

}  // namespace tl
