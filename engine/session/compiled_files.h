// Routine files compiled to their end in this session: the file's content when it was compiled
// (its length and a hash of its bytes) and the routines its compilation left. The
// routine search asks it before compiling a file again for a routine the file did not define:
// an unchanged file defines no more than it did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tl {

// A file's content in short; equal states: the file holds the same text. The content, not the
// modification time, is compared: a file rewritten within the clock's resolution still differs.
struct s_file_state {
    int64_t size = -1;
    uint64_t hash = 0;
    bool operator==(const s_file_state&) const = default;
};

// Whether a text has an @ line, which compiles another file in its place.
bool includes_other_files(std::string_view text);

// False when the file cannot be read, and for a file with an @ line: what it defines depends on
// the files it includes too, so it has no state of its own to compare.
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
