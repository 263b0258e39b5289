// Routine files compiled to their end in this session: the file's content when it was compiled
// (its length and a hash of its bytes) and the routines its compilation left. The
// routine search asks it before compiling a file again for a routine the file did not define:
// an unchanged file defines no more than it did, and while the routines it left stand as it
// left them, compiling it again would change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The state of a file's text as read; false for a text with an @ line: what it defines depends
// on the files it includes too, so it has no state of its own to compare.
bool text_state_of(std::string_view text, s_file_state& state);

// The state of the file as it is now; false too when it is no regular file or cannot be read.
bool file_state_of(const char* path, s_file_state& state);

class c_compiled_files {
public:
    // A routine a compilation of the file left: its kind (1 procedure, 2 function), interned
    // upper-case name, and the count of compilations into its unit just after.
    struct s_routine {
        int32_t kind = 0;
        const char* name = nullptr;
        uint32_t stamp = 0;
    };
    // The count of compilations into the unit now standing for the routine of that kind and
    // name when the unit holds code from the file of that number; 0 otherwise.
    using unit_stamp = std::function<uint32_t(int32_t kind, const char* name, uint32_t source_id)>;

    // The file (full path, file number) was compiled to its end from a text of this state and
    // left these routines.
    void record(const std::string& path, const s_file_state& state, uint32_t source_id,
                std::vector<s_routine> defined);
    // The file is being compiled again: what it left may not stand any more.
    void forget(const std::string& path) { files_.erase(path); }
    // True when the file is known unchanged since it was compiled to its end, that compilation
    // defined no routine of this kind and name, and every routine it left still holds the code
    // it left: compiling it again can neither define the routine nor change another.
    bool cannot_define(const std::string& path, int32_t kind, const char* name, const unit_stamp& stamp_now) const;
    void clear() { files_.clear(); }

private:
    struct s_entry {
        s_file_state state;
        uint32_t source_id = 0;
        std::vector<s_routine> defined;
    };
    std::unordered_map<std::string, s_entry> files_;
};

}  // namespace tl
