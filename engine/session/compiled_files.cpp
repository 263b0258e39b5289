#include "session/compiled_files.h"

#include <fstream>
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

bool text_state_of(std::string_view text, s_file_state& state) {
    if (includes_other_files(text)) return false;
    state.size = int64_t(text.size());
    state.hash = uint64_t(std::hash<std::string_view>{}(text));
    return true;
}

bool file_state_of(const char* path, s_file_state& state) {
    // Only a regular file has a content to compare (a device or a pipe may never end).
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    return text_state_of(text, state);
}

void c_compiled_files::record(const std::string& path, const s_file_state& state, uint32_t source_id,
                              std::vector<s_routine> defined) {
    files_[path] = s_entry{state, source_id, std::move(defined)};
}

bool c_compiled_files::cannot_define(const std::string& path, int32_t kind, const char* name,
                                     const unit_stamp& stamp_now) const {
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    const s_entry& entry = found->second;
    s_file_state now;
    if (!file_state_of(path.c_str(), now) || !(now == entry.state)) return false;
    for (const s_routine& r : entry.defined) {
        // A routine the file did define comes back only by compiling the file again.
        if (r.kind == kind && r.name == name) return false;
        // One compiled since from elsewhere (another file, another content of this one), or
        // no longer there, would be put back by compiling the file again.
        if (!stamp_now || stamp_now(r.kind, r.name, entry.source_id) != r.stamp) return false;
    }
    return true;
}

}  // namespace tl
