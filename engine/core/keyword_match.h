// Matching a possibly abbreviated keyword, executive command or property name against a list.
#pragma once

#include <cstdint>

#include "core/engine_string.h"

namespace tl {

inline constexpr int32_t keyword_no_match = -1;
inline constexpr int32_t keyword_ambiguous = -2;

// Index of the one entry equal to the name, else of the one entry the name begins; -1 when no
// entry begins with it, -2 when several do (or several equal it). Entries are engine texts,
// compared byte for byte (callers upper-case both sides).
int32_t match_keyword_abbreviation(const char* name, uint32_t name_length, const char* const* list,
                                   uint32_t count);
inline int32_t match_keyword_abbreviation(const char* name, const char* const* list, uint32_t count) {
    return match_keyword_abbreviation(name, text_length(name), list, count);
}

// The same over a list sorted by first character: entries before the name's first character are
// skipped and the scan stops at the first entry whose first character is above it.
int32_t match_sorted_keyword_abbreviation(const char* name, uint32_t name_length, const char* const* list,
                                          uint32_t count);
inline int32_t match_sorted_keyword_abbreviation(const char* name, const char* const* list, uint32_t count) {
    return match_sorted_keyword_abbreviation(name, text_length(name), list, count);
}

// True when the engine text b is at least as long as a and begins with the whole of a; an empty
// a is never a prefix.
bool symbol_is_prefix(const char* a, const char* b);

}  // namespace tl
