// Name-keyed maps from names (engine texts, normally interned) to small values, handing out
// consecutive slot numbers to new names. Chained hashing with heads kept in the entries, doubling
// at 70 % load; walks in insertion or name order.
//   c_name_index<V>: entries in one growable array (they move when it grows).
//   c_name_map:      entries in a segmented array; they never move.
#pragma once

#include "core/hash_chain.h"
#include "core/seg_vector.h"
#include "core/vector.h"

#include <cstdint>

namespace tl {

template <typename V>
struct s_name_entry {
    s_name_entry* head;  // first entry of bucket b's chain, kept in entry b
    s_name_entry* next;
    const char* name;    // the empty text while the entry is free
    V value;

    static s_name_entry blank() { return {nullptr, nullptr, empty_text(), 0}; }
};

static_assert(sizeof(s_name_entry<uint32_t>) == 32 && sizeof(s_name_entry<uint64_t>) == 32);

// The operations both maps share; Derived supplies its entry storage (entry, reserve_buckets).
template <typename Derived, typename V>
struct c_name_table_base {
    using value_type = V;
    using entry_type = s_name_entry<V>;

    V base = 0;  // first value handed out
    V next = 0;  // next value handed out
    uint32_t log2_buckets = 0;
    uint32_t threshold = 0;
    uint32_t count = 0;
    uint32_t added = 0;  // 1 when the last insert added its name
    const char* last_key = nullptr;

    uint32_t bucket_count() const { return uint32_t(1) << log2_buckets; }

    // The value of a name already present (left unchanged), else the new entry's value.
    V insert(const char* name, V value) {
        if (count >= threshold) self().grow();
        entry_type& bucket = self().entry(symbol_hash(name) & (bucket_count() - 1));
        last_key = name;
        if (entry_type* e = hash_chain_find(bucket.head, name, text_length(name), name_of_entry)) {
            added = 0;
            return e->value;
        }
        added = 1;
        entry_type& e = self().entry(count++);
        e.name = name;
        e.value = value;
        hash_chain_link(bucket, &e);
        return value;
    }

    // The name's slot number, a new one for a new name.
    V add_next(const char* name) {
        const V v = insert(name, next);
        next = V(next + added);
        return v;
    }

    bool find(const char* name, V& value) const {
        const entry_type& bucket = self().entry(symbol_hash(name) & (bucket_count() - 1));
        if (entry_type* e = hash_chain_find(bucket.head, name, text_length(name), name_of_entry)) {
            value = e->value;
            return true;
        }
        value = 0;
        return false;
    }
    bool contains(const char* name) const {
        V v;
        return find(name, v);
    }

    // The name of the first entry holding the value, or the empty text.
    const char* name_of(V value) const {
        for (uint32_t i = 0; i < count; ++i)
            if (self().entry(i).value == value) return self().entry(i).name;
        return empty_text();
    }

    // Forgets the name when it is the one entered last (an entry undone); false otherwise.
    bool remove_last(const char* name) {
        if (count == 0) return false;
        entry_type& e = self().entry(count - 1);
        if (e.name != name) return false;
        entry_type& bucket = self().entry(symbol_hash(name) & (bucket_count() - 1));
        if (bucket.head == &e) {
            bucket.head = e.next;
        } else {
            entry_type* p = bucket.head;
            while (p && p->next != &e) p = p->next;
            if (!p) return false;
            p->next = e.next;
        }
        // The entry keeps its own bucket's head: only its chain and contents go.
        e.next = nullptr;
        e.name = empty_text();
        e.value = 0;
        --count;
        return true;
    }

    // Forget every name; the storage stays and the numbering restarts at base.
    void clear() {
        for (uint32_t b = 0; b < bucket_count(); ++b) self().entry(b).head = nullptr;
        for (uint32_t i = 0; i < count; ++i) self().entry(i).next = nullptr;
        count = 0;
        next = base;
    }

    void set_base(V first) { base = next = first; }

protected:
    static const char* name_of_entry(const entry_type& e) { return e.name; }

    void init_fields(uint32_t log2b) {
        log2_buckets = log2b;
        threshold = hash_chain_threshold(bucket_count());
        base = next = 0;
        count = added = 0;
        last_key = empty_text();
    }

    void reset_fields() {
        log2_buckets = threshold = count = added = 0;
        base = next = 0;
        last_key = nullptr;
    }

    // After the storage holds 2B entries: B doubles and every entry in use is relinked.
    void relink_doubled() {
        ++log2_buckets;
        const uint32_t buckets = bucket_count();
        threshold = hash_chain_threshold(buckets);
        for (uint32_t b = 0; b < buckets; ++b) self().entry(b).head = nullptr;
        for (uint32_t i = 0; i < count; ++i) self().entry(i).next = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            entry_type& e = self().entry(i);
            hash_chain_link(self().entry(symbol_hash(e.name) & (buckets - 1)), &e);
        }
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

template <typename V>
struct c_name_index : c_name_table_base<c_name_index<V>, V> {
    using base_type = c_name_table_base<c_name_index<V>, V>;
    using entry_type = s_name_entry<V>;

    c_vector<entry_type> entries;  // B entries, blank past count

    entry_type& entry(uint32_t i) const { return entries.data[i]; }

    // hint >= 1: B = 2^floor(log2 hint).
    void init(uint32_t hint) {
        if (hint == 0) hint = 1;
        entries.size = 0;
        entries.resize_fill(uint64_t(1) << floor_log2(hint), entry_type::blank());
        this->init_fields(floor_log2(hint));
    }

    void grow() {
        // The storage moves when it grows, so the chains are rebuilt afterwards.
        entries.resize_fill(uint64_t(2) << this->log2_buckets, entry_type::blank());
        this->relink_doubled();
    }

    // Also safe on a map that was never initialised or is already destroyed.
    void destroy() {
        if (entries.data) this->clear();
        entries.release();
        this->reset_fields();
    }
};

struct c_name_map : c_name_table_base<c_name_map, uint32_t> {
    using entry_type = s_name_entry<uint32_t>;

    c_entry_array<entry_type> entries;  // entries never move

    entry_type& entry(uint32_t i) const { return entries.at(i); }

    // B = 2^(L-1) for L = floor(log2 hint) + 1 (B = 1 for hint 0); 2^L entries in one block.
    void init(uint32_t hint) {
        const uint32_t levels = hint ? floor_log2(hint) + 1 : 1;
        entries.init_block(levels, entry_type::blank());
        init_fields(levels - 1);
    }

    void grow() {
        entries.add_chunk(entry_type::blank());
        relink_doubled();
    }

    void destroy() {
        if (entries.chunk_count) clear();
        entries.release();
        reset_fields();
    }
};

// Walks a map's entries in insertion order (mode 0) or in text order of the names (mode 1).
template <typename Map>
struct s_name_iter {
    using V = typename Map::value_type;

    const Map* map = nullptr;
    c_vector<uint32_t> order;  // mode 1: entry numbers sorted by name
    uint32_t position = 0;
    uint32_t mode = 0;
    const char* name = nullptr;  // current entry
    V value = 0;

    void init(const Map& m, uint32_t walk_mode);
    bool next();
    void end() { order.release(); }
};

// Sorts entry numbers 0 .. count-1 by the entries' names.
void name_order_sort(uint32_t* order, uint32_t count, const char* const* names);

template <typename Map>
void s_name_iter<Map>::init(const Map& m, uint32_t walk_mode) {
    map = &m;
    mode = walk_mode;
    position = 0;
    name = empty_text();
    value = 0;
    order.size = 0;
    if (mode == 1 && m.count > 0) {
        // Names first, so the sort reads one array.
        c_vector<const char*> names{};
        names.resize(m.count);
        try {
            order.resize(m.count);
        } catch (...) {
            names.release();
            throw;
        }
        for (uint32_t i = 0; i < m.count; ++i) {
            names.data[i] = m.entry(i).name;
            order.data[i] = i;
        }
        name_order_sort(order.data, m.count, names.data);
        names.release();
    }
}

template <typename Map>
bool s_name_iter<Map>::next() {
    if (position >= map->count) return false;
    const uint32_t i = mode == 1 ? order.data[position] : position;
    ++position;
    name = map->entry(i).name;
    value = map->entry(i).value;
    return true;
}

}  // namespace tl
