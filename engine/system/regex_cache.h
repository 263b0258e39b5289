// Compiled regular expressions (PCRE2 through its POSIX interface, kept out of this header) and
// the executor's cache of the last eight (pattern, flags) pairs, replaced first in, first out.
#pragma once

#include "core/engine_string.h"

#include <cstddef>
#include <cstdint>

namespace tl {

class c_machine;

inline constexpr uint32_t regex_cache_size = 8;

// The library's compile flags: ignore case, and report no subexpressions.
extern const int32_t regex_flag_fold_case;
extern const int32_t regex_flag_no_subexpr;

struct s_regex;  // one compiled pattern

// One match slot: byte offsets, end exclusive; -1 for a subexpression that took no part.
struct s_regex_match {
    int32_t start;
    int32_t end;
};

struct s_regex_cache_entry {
    c_string<512> key{};  // empty after a failed compile: never found again
    s_regex* compiled = nullptr;
    int32_t flags = 0;
};

// The entry of pattern (length bytes) compiled with flags, from slots 0..7 (slot 0 the newest)
// or compiled into a new slot 0. A pattern that does not compile raises E_INTERN with the
// library's message and leaves its entry in slot 0 with an empty key.
s_regex_cache_entry& regex_cache_lookup(void** slots, const char* pattern, uint32_t length, int32_t flags);
s_regex_cache_entry& regex_cache_lookup(c_machine& machine, const char* pattern, uint32_t length, int32_t flags);

// Frees one entry (the executor's hook at teardown and session reset).
void regex_cache_free(void* entry);
// Frees and empties every slot.
void regex_cache_clear(void** slots);

// Patterns compiled so far in this process (for tests).
uint64_t regex_compile_count();

size_t regex_subexpressions(const s_regex& compiled);

// Searches the NUL-terminated text, filling n_slots slots on a match (none may be asked for);
// not_bol: the text does not start a line. E_INTERN with the library's message for every failure
// other than no match.
bool regex_search(const s_regex& compiled, const char* text, size_t n_slots, s_regex_match* slots, bool not_bol);

// A pattern compiled for one call and freed at the end of it.
class c_compiled_regex {
public:
    c_compiled_regex() = default;
    ~c_compiled_regex() { release(); }
    c_compiled_regex(const c_compiled_regex&) = delete;
    c_compiled_regex& operator=(const c_compiled_regex&) = delete;
    // E_INTERN with the library's message when the pattern does not compile.
    void compile(const char* pattern, int32_t flags);
    void release();
    const s_regex& get() const { return *compiled_; }

private:
    s_regex* compiled_ = nullptr;
};

}  // namespace tl
