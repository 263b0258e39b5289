// Chained hashing shared by the symbol table and the name maps: bucket b's chain starts at the
// head pointer kept in entry b itself, so a table is one array of entries.
#pragma once

#include "core/engine_string.h"

#include <cstdint>

namespace tl {

// Threshold of a table with `buckets` buckets: it grows on the insertion that finds this many.
inline uint32_t hash_chain_threshold(uint64_t buckets) { return uint32_t(double(buckets) * 0.7); }

// floor(log2 n) for n >= 1.
inline uint32_t floor_log2(uint64_t n) { return 63u - uint32_t(__builtin_clzll(n)); }

// A new entry becomes the head of an empty bucket, else goes directly after the head.
template <typename Entry>
inline void hash_chain_link(Entry& bucket_entry, Entry* entry) {
    Entry* head = bucket_entry.head;
    if (!head) {
        bucket_entry.head = entry;
        entry->next = nullptr;
    } else {
        entry->next = head->next;
        head->next = entry;
    }
}

// The entry of a chain whose key equals the text, or null. KeyOf gives an entry's engine text.
template <typename Entry, typename KeyOf>
inline Entry* hash_chain_find(Entry* head, const char* text, uint32_t length, KeyOf key_of) {
    for (Entry* e = head; e; e = e->next) {
        const char* key = key_of(*e);
        if (text_equal(text, length, key, text_length(key))) return e;
    }
    return nullptr;
}

}  // namespace tl
