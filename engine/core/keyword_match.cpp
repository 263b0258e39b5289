/*
 * Resolves a name against a keyword list by feeding entries to a shared counter, then asking it
 * for an index or a failure code. Neither scan stops at a match, since later entries can still
 * change the result. The sorted scan only narrows which entries get counted.
 */
#include "core/keyword_match.h"

#include <cstring>

namespace tl {
namespace {

// Counts exact and prefix matches as the scan goes; the result rule is shared by both scans.
struct s_match_count {
    uint32_t exact = 0;
    uint32_t prefix = 0;
    int32_t exact_index = -1;
    int32_t prefix_index = -1;

    void consider(const char* name, uint32_t m, const char* entry, int32_t k) {
        uint32_t length = text_length(entry);
        // The length test runs first, so memcmp never reads past a shorter entry.
        if (length < m || std::memcmp(entry, name, m) != 0) return;
        if (length == m) {
            ++exact;
            exact_index = k;
        } else {
            ++prefix;
            prefix_index = k;
        }
    }

    int32_t result() const {
        // With MAX and MAXIMUM listed, MAX gives 0 through the exact count, MAXI gives 1, and MA
        // counts two prefixes, so is ambiguous.
        if (exact == 1) return exact_index;
        if (prefix == 1) return prefix_index;
        return prefix == 0 ? keyword_no_match : keyword_ambiguous;
    }
};

}  // namespace

int32_t match_keyword_abbreviation(const char* name, uint32_t name_length, const char* const* list,
                                   uint32_t count) {
    s_match_count c;
    for (uint32_t k = 0; k < count; ++k) c.consider(name, name_length, list[k], int32_t(k));
    return c.result();
}

int32_t match_sorted_keyword_abbreviation(const char* name, uint32_t name_length, const char* const* list,
                                          uint32_t count) {
    // An empty name's first character is the zero padding byte of its text.
    const unsigned char first = name_length > 0 ? static_cast<unsigned char>(name[0]) : 0;
    s_match_count c;
    for (uint32_t k = 0; k < count; ++k) {
        // Compared unsigned, so the list must ascend by unsigned first byte; entries sharing one
        // may stand in any order.
        const unsigned char entry_first = static_cast<unsigned char>(list[k][0]);
        if (entry_first < first) continue;
        if (entry_first > first) break;
        c.consider(name, name_length, list[k], int32_t(k));
    }
    return c.result();
}

bool symbol_is_prefix(const char* a, const char* b) {
    uint32_t la = text_length(a);
    return la > 0 && text_length(b) >= la && std::memcmp(a, b, la) == 0;
}

}  // namespace tl
