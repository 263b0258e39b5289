#include "session/compiled_files.h"

#include <algorithm>

#include <sys/stat.h>

namespace tl {

bool file_state_of(const char* path, s_file_state& state) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    state.device = uint64_t(st.st_dev);
    state.inode = uint64_t(st.st_ino);
    state.size = int64_t(st.st_size);
    state.modified_seconds = int64_t(st.st_mtim.tv_sec);
    state.modified_nanoseconds = int64_t(st.st_mtim.tv_nsec);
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
