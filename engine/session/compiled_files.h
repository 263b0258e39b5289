// Routine files compiled to their end in this session: the file's state on disk when it was
// compiled (device, inode, size, modification time) and the routines its compilation left. The
// routine search asks it before compiling a file again for a routine the file did not define:
// an unchanged file defines no more than it did.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tl {

// A file's state on disk; equal states: the file did not change in between.
struct s_file_state {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    bool operator==(const s_file_state&) const = default;
};

// False when the file cannot be looked at.
bool file_state_of(const char* path, s_file_state& state);

class c_compiled_files {
public:
    // A routine: its kind (1 procedure, 2 function) and interned upper-case name.
    using routine = std::pair<int32_t, const char*>;

    // The file (full path) was compiled to its end in the given state and defined these routines.
    void record(const std::string& path, const s_file_state& state, std::vector<routine> defined);
    // True when the file is known unchanged since it was compiled to its end and that
    // compilation defined no routine of this kind and name: compiling it again cannot define one.
    bool cannot_define(const std::string& path, int32_t kind, const char* name) const;
    void clear() { files_.clear(); }

private:
    struct s_entry {
        s_file_state state;
        std::vector<routine> defined;
    };
    std::unordered_map<std::string, s_entry> files_;
};

}  // namespace tl
