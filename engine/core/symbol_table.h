// c_symbol_table: interned names. Each distinct text is stored once, with its hash cached in the
// header, so equal names are one pointer. Names are never removed.
#pragma once

#include "core/arena.h"
#include "core/seg_vector.h"

#include <cstdint>

namespace tl {

struct s_symbol_entry {
    s_symbol_entry* head;  // first entry of bucket b's chain, kept in entry b
    s_symbol_entry* next;  // next entry of this entry's chain
    const char* symbol;    // null while the entry is free
};

// Result of find_or_add: the stored symbol when present; otherwise the new entry's symbol field,
// for the caller to fill.
struct s_symbol_lookup {
    const char* found;
    uint32_t hash;
    const char** slot;
};

class c_symbol_table {
public:
    c_arena arena;  // the symbols
    c_entry_array<s_symbol_entry> entries;  // entry i is the i-th symbol added
    uint32_t log2_buckets = 0;
    uint32_t threshold = 0;
    uint32_t count = 0;

    // Buckets: the largest power of two not above hint. Arena chunks of hint x 16 bytes.
    void init(uint32_t hint);
    void destroy();

    s_symbol_lookup find_or_add(const char* engine_text);
    // The symbol of len bytes, upper-cased in ASCII when upcase is set.
    const char* intern(const char* bytes, uint32_t len, bool upcase = false);
    const char* intern_cstr(const char* s, bool upcase = false);
    // The symbol of an engine text, without case conversion.
    const char* intern_symbol(const char* engine_text);
    // The stored symbol equal to the text, or null.
    const char* find(const char* engine_text) const;

    uint32_t bucket_count() const { return uint32_t(1) << log2_buckets; }
    void grow();

private:
    s_symbol_entry* lookup(const char* text, uint32_t hash) const;
    const char** add_entry(uint32_t hash);
};

// Upper-cases a..z in each 8-byte word; every other byte stays as it is.
uint64_t ascii_upcase_word(uint64_t w);

// The process-wide table (it lives on the entry's stack, made with hint 65536) and the interned
// empty name, the first name it holds.
extern c_symbol_table* global_symbols;
extern const char* global_empty_name;
// Makes an initialised table the process-wide one and interns the empty name; null uninstalls.
void install_global_symbols(c_symbol_table* table);

}  // namespace tl
