#include "core/symbol_table.h"

#include "core/hash_chain.h"

#include <cstring>

namespace tl {

c_symbol_table* global_symbols = nullptr;
const char* global_empty_name = nullptr;

namespace {

// A free entry is all zero (its symbol is only read once the entry is in use).
s_symbol_entry blank_symbol_entry() { return {nullptr, nullptr, nullptr}; }

const char* symbol_of(const s_symbol_entry& e) { return e.symbol; }

}  // namespace

uint64_t ascii_upcase_word(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t low7 = w & (0x7f * ones);
    const uint64_t from_a = low7 + (0x80 - 'a') * ones;      // high bit: low 7 bits >= 'a'
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;  // high bit: low 7 bits > 'z'
    const uint64_t lower = from_a & ~past_z & ~w & (0x80 * ones);
    return w ^ (lower >> 2);
}

void c_symbol_table::init(uint32_t hint) {
    if (hint == 0) hint = 1;
    const uint32_t levels = floor_log2(hint) + 1;
    log2_buckets = levels - 1;
    threshold = hash_chain_threshold(bucket_count());
    count = 0;
    arena.default_chunk_size = uint32_t(uint64_t(hint) * 16 > UINT32_MAX ? UINT32_MAX : uint64_t(hint) * 16);
    entries.init_block(levels, blank_symbol_entry());
    try {
        arena.add_chunk();
    } catch (...) {
        entries.release();
        throw;
    }
}

void c_symbol_table::destroy() {
    entries.release();
    arena.free_chunks();
    log2_buckets = threshold = count = 0;
}

void c_symbol_table::grow() {
    // The new chunk first: a failure leaves the table as it was.
    entries.add_chunk(blank_symbol_entry());
    ++log2_buckets;
    const uint32_t buckets = bucket_count();
    threshold = hash_chain_threshold(buckets);
    for (uint32_t b = 0; b < buckets; ++b) entries.at(b).head = nullptr;
    for (uint32_t i = 0; i < count; ++i) entries.at(i).next = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        s_symbol_entry& e = entries.at(i);
        hash_chain_link(entries.at(symbol_hash(e.symbol) & (buckets - 1)), &e);
    }
}

s_symbol_entry* c_symbol_table::lookup(const char* text, uint32_t hash) const {
    const uint32_t bucket = hash & (bucket_count() - 1);
    return hash_chain_find(entries.at(bucket).head, text, text_length(text), symbol_of);
}

const char** c_symbol_table::add_entry(uint32_t hash) {
    s_symbol_entry& e = entries.at(count++);
    hash_chain_link(entries.at(hash & (bucket_count() - 1)), &e);
    return &e.symbol;
}

s_symbol_lookup c_symbol_table::find_or_add(const char* engine_text) {
    if (count >= threshold) grow();
    const uint32_t hash = symbol_hash(engine_text);
    if (s_symbol_entry* e = lookup(engine_text, hash)) return {e->symbol, hash, nullptr};
    return {nullptr, hash, add_entry(hash)};
}

const char* c_symbol_table::find(const char* engine_text) const {
    s_symbol_entry* e = lookup(engine_text, symbol_hash(engine_text));
    return e ? e->symbol : nullptr;
}

const char* c_symbol_table::intern(const char* bytes, uint32_t len, bool upcase) {
    // The text is written where it would stay; a name already present drops the copy again.
    char* text = reinterpret_cast<char*>(arena.reserve(len));
    const uint32_t padded = text_padded(len);
    std::memset(text + padded - 8, 0, 8);
    if (len >= 64) std::memcpy(text, bytes, len);
    else
        for (uint32_t i = 0; i < len; ++i) text[i] = bytes[i];
    if (upcase)
        for (uint32_t i = 0; i < padded / 8; ++i) {
            const uint64_t w = ascii_upcase_word(text_word(text, i));
            std::memcpy(text + 8 * i, &w, 8);
        }
    s_text_header* header = text_header(text);
    header->length = len;
    header->hash = 0;
    s_arena_chunk* chunk = arena.head;
    const uint64_t taken = uint64_t(padded) + 8;
    chunk->used += taken;
    s_symbol_lookup found{};
    try {
        found = find_or_add(text);
    } catch (...) {
        chunk->used -= taken;
        throw;
    }
    if (found.found) {
        chunk->used -= taken;
        return found.found;
    }
    header->hash = found.hash;
    *found.slot = text;
    return text;
}

const char* c_symbol_table::intern_cstr(const char* s, bool upcase) {
    return intern(s, uint32_t(std::strlen(s)), upcase);
}

const char* c_symbol_table::intern_symbol(const char* engine_text) {
    if (count >= threshold) grow();
    const uint32_t hash = symbol_hash(engine_text);
    if (s_symbol_entry* e = lookup(engine_text, hash)) return e->symbol;
    // Stored before the entry is taken, so a failure leaves no half-made entry.
    const char* stored = arena.store_text(engine_text, hash);
    *add_entry(hash) = stored;
    return stored;
}

void install_global_symbols(c_symbol_table* table) {
    global_symbols = table;
    global_empty_name = table ? table->intern("", 0) : nullptr;
}

}  // namespace tl
