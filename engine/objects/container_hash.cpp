/*
 * Implements the chained hash table behind HASH, ORDEREDHASH and DICTIONARY. Each entry is a node
 * on two lists: its bucket's chain, for lookup, and an insertion-order list behind a sentinel, for
 * walking, growing and clearing. A key passes through prepared_key, hash_of and lookup, which rely
 * on equal keys having equal hashes. Insertions all end in find_or_insert; put, init_from_args and
 * init_from_struct first sort out their arguments and then reach it through put_value. A bare
 * table passes to an object through new_hash_object, while the holder functions keep one on the
 * heap's register.
 */
#include "objects/container_hash.h"

#include "compiler/valid_identifier.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "convert/value_compare.h"
#include "core/char_tables.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "objects/class_def.h"
#include "objects/container_list.h"
#include "objects/heap.h"
#include "objects/native_lookup.h"

#include <array>
#include <bit>
#include <utility>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cinttypes>
#include <string>

namespace tl {

namespace {

constexpr uint32_t initial_buckets = 8;
// Five entries fit in 8 buckets; the next insertion doubles both numbers, to 16 and 10. Bucket
// counts must stay powers of two, since a bucket is picked by hash & (count - 1).
constexpr uint32_t initial_threshold = 5;

c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

// Codes 0 to 9.
bool is_real_type(int32_t t) { return t >= BYTE && t <= LONG64; }
bool is_complex_type(int32_t t) { return t == COMPLEX || t == DCOMPLEX; }
bool is_float_type(int32_t t) { return t == FLOAT || t == DOUBLE; }

template <typename T>
T load(const c_data& c) {
    T v;
    std::memcpy(&v, c.address(), sizeof v);
    return v;
}

// An integer key's exact value.
__int128 integer_value(const c_data& c) {
    // 128 bits hold LONG64 and ULONG64 alike, so -1 and 18446744073709551615 stay different.
    switch (c.type()) {
    case BYTE: return load<uint8_t>(c);
    case SBYTE: return load<int8_t>(c);
    case INT: return load<int16_t>(c);
    case UINT: return load<uint16_t>(c);
    case LONG: return load<int32_t>(c);
    case ULONG: return load<uint32_t>(c);
    case LONG64: return load<int64_t>(c);
    case ULONG64: return load<uint64_t>(c);
    default: return 0;
    }
}

double real_value(const c_data& c) { return c.type() == FLOAT ? double(load<float>(c)) : load<double>(c); }

// The complex parts, single precision widened.
void complex_parts(const c_data& c, double parts[2]) {
    if (c.type() == COMPLEX) {
        const auto p = load<std::array<float, 2>>(c);
        parts[0] = p[0];
        parts[1] = p[1];
    } else {
        const auto p = load<std::array<double, 2>>(c);
        parts[0] = p[0];
        parts[1] = p[1];
    }
}

bool integer_equals_real(__int128 i, double d) {
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    // Keeps the cast in range, as 2^127 is about 1.7014e38. Comparing as integers is exact:
    // 9007199254740993 rounded to a double would seem equal to 9007199254740992.0.
    if (std::fabs(d) >= 1.7e38) return false;
    return __int128(d) == i;
}

const c_string<32>* key_text(const c_data& c) { return static_cast<const c_string<32>*>(c.address()); }

// The key as it is stored in a node: a scalar of its own type.
void copy_key(c_data& to, const c_data& from) {
    if (from.type() == STRING) {
        const c_string<32>* s = from.is_scalar() ? from.string_object() : key_text(from);
        to.set_string(s->text(), s->length());
        return;
    }
    to.make_scalar(from.type(), 0, nullptr);
    std::memcpy(to.address(), from.address(), size_t(type_size(from.type())));
}

bool is_key_type(int32_t t) { return is_real_type(t) || is_complex_type(t) || t == STRING; }

// The hash of a real key (codes 0 to 9): the words of its value as a DOUBLE, -0 taken as 0.
uint32_t real_key_hash(const c_data& key) {
    const int32_t t = key.type();
    // BYTE 3, LONG 3 and FLOAT 3.0 all become 3.0 and so hash alike. ULONG64 is converted on its
    // own because from 2^63 on it would turn negative through int64_t. Large integers that round
    // to one double share a hash and are told apart by the equality test.
    double d = is_float_type(t)  ? real_value(key)
               : t == ULONG64    ? double(load<uint64_t>(key))
                                 : double(int64_t(integer_value(key)));
    if (d == 0) d = 0.0;
    return hash_padded_word(std::bit_cast<uint64_t>(d));
}

// Key equality, two keys of one integer type compared by their bytes and two scalar strings
// without folding by their texts (the same answers).
bool keys_equal(const c_data& stored, const c_data& key, bool fold) {
    const int32_t t = key.type();
    if (stored.type() == t && key.is_defined()) {
        // Reals are kept out of the byte comparison: 0.0 and -0.0 are equal with different bytes,
        // and a NaN is unequal even to itself.
        if (type_table[t].flags & TYPE_INTEGER)
            return std::memcmp(stored.address(), key.address(), size_t(type_table[t].size)) == 0;
        if (t == STRING && !fold && stored.is_scalar() && key.is_scalar()) {
            const c_string<32>* a = stored.string_object();
            const c_string<32>* b = key.string_object();
            return a->length() == b->length() && std::memcmp(a->text(), b->text(), a->length()) == 0;
        }
    }
    return values_equal_by_type(stored, key, fold);
}

}  // namespace

bool values_equal_by_type(const c_data& a, const c_data& b, bool fold) {
    const int32_t ta = a.type(), tb = b.type();
    // An undefined value equals nothing, not even another undefined one.
    if (!a.is_defined() || !b.is_defined()) return false;
    if (is_real_type(ta) && is_real_type(tb)) {
        const bool fa = is_float_type(ta), fb = is_float_type(tb);
        if (!fa && !fb) return integer_value(a) == integer_value(b);
        // FLOAT is widened, so FLOAT 0.5 equals DOUBLE 0.5 but FLOAT 0.1 differs from DOUBLE 0.1.
        if (fa && fb) return real_value(a) == real_value(b);
        return fa ? integer_equals_real(integer_value(b), real_value(a)) : integer_equals_real(integer_value(a), real_value(b));
    }
    if (is_complex_type(ta) && is_complex_type(tb)) {
        double pa[2], pb[2];
        complex_parts(a, pa);
        complex_parts(b, pb);
        return pa[0] == pb[0] && pa[1] == pb[1];
    }
    if (ta == STRING && tb == STRING) {
        const c_string<32>* sa = a.is_scalar() ? a.string_object() : key_text(a);
        const c_string<32>* sb = b.is_scalar() ? b.string_object() : key_text(b);
        const uint32_t n = sa->length();
        if (n != sb->length()) return false;
        if (!fold) return std::memcmp(sa->text(), sb->text(), n) == 0;
        const auto* x = reinterpret_cast<const unsigned char*>(sa->text());
        const auto* y = reinterpret_cast<const unsigned char*>(sb->text());
        for (uint32_t i = 0; i < n; ++i)
            if (char_to_upper(x[i]) != char_to_upper(y[i])) return false;
        return true;
    }
    return false;
}

uint32_t key_hash(c_data& key, bool fold) {
    const int32_t t = key.type();
    if (!key.is_defined() || !is_key_type(t)) raise_error(E_INVTYPE);
    // Hashed in upper case, so that "Ab" and "aB", equal when folded, land in one bucket.
    if (t == STRING && fold) {
        const c_string<32>* s = key.is_scalar() ? key.string_object() : key_text(key);
        std::string text(s->text(), s->length());
        for (char& c : text) c = char(char_to_upper(static_cast<unsigned char>(c)));
        s_scoped_cell upper;
        upper.cell.set_string(text.data(), uint32_t(text.size()));
        return hash_key(upper.cell);
    }
    if (t == STRING) return hash_key(key);
    // Equal values must hash alike: through one DOUBLE (two for complex), with -0 taken as 0; the
    // words hashed are those of that DOUBLE (DCOMPLEX) scalar.
    if (is_complex_type(t)) {
        double parts[2];
        complex_parts(key, parts);
        for (double& p : parts)
            if (p == 0) p = 0.0;
        return hash_padded_words(parts, sizeof parts);
    }
    return real_key_hash(key);
}

// The text of a missing key for its message.
std::string key_message(const c_data& key_in) {
    c_data& key = const_cast<c_data&>(key_in);
    if (key.type() == STRING) {
        const c_string<32>* s = key.is_scalar() ? key.string_object() : static_cast<const c_string<32>*>(key.address());
        return std::string(s->text(), s->length());
    }
    char text[64];
    const uint32_t flags = type_table[key.type()].flags;
    if (key.type() == ULONG64) {
        // 2^63 and more have no signed 64-bit value.
        uint64_t u;
        std::memcpy(&u, key.address(), sizeof u);
        std::snprintf(text, sizeof text, "%" PRIu64, u);
    } else if (flags & TYPE_INTEGER) {
        std::snprintf(text, sizeof text, "%" PRId64, to_i8(key));
    } else {
        const double d = to_f8(key, 0);
        // Spelled out here, as printf would write nan and inf.
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
        std::snprintf(text, sizeof text, "%g", d);
    }
    return text;
}

// ---- the table -------------------------------------------------------------------------------------

namespace {

// One counter serves all tables and rises at each insertion. Stamps therefore increase along a
// table's order list, even after take_entries, and a FOREACH can tell later entries from those
// there at its start.
uint64_t next_stamp = 0;

}  // namespace

uint64_t hash_stamp_now() { return next_stamp; }

// The heap does not know this table: the caller must register it, hand it to new_hash_object or
// destroy it.
c_hash* c_hash::create_unregistered() {
    auto* t = new c_hash;
    t->buckets = new s_hash_node*[initial_buckets]();
    t->bucket_count = initial_buckets;
    t->entry_count = 0;
    t->threshold = initial_threshold;
    t->kind = HASH_KIND_HASH;
    t->changed = 0;
    t->fold_case = 0;
    // Stands before the first entry, so linking and unlinking need no special case for an empty
    // list.
    t->sentinel = new s_hash_node;
    t->sentinel->chain_next = t->sentinel->order_next = t->sentinel->order_prev = nullptr;
    t->sentinel->hash = 0;
    t->sentinel->stamp = 0;
    t->head = t->tail = t->sentinel;
    t->key_scratch.set_empty_string();
    t->scratch_users = 0;
    t->initialised = 0;
    t->next_key = INT64_MIN;
    return t;
}

void c_hash::destroy(c_hash* table) {
    if (!table) return;
    // Comes first because clear still writes to the buckets and the sentinel.
    table->clear();
    table->key_scratch.undef();
    delete[] table->buckets;
    delete table->sentinel;
    delete table;
}

// Gives the key in the form this table stores. For a DICTIONARY that is the upper-case name in
// key_scratch, so the reference holds until the next key is prepared; other kinds get the caller's
// own cell, unchecked.
c_data& c_hash::prepared_key(c_data& key_in) {
    c_data& key = key_in.is_ref() && key_in.target ? *key_in.target : key_in;
    if (kind != HASH_KIND_DICTIONARY) return key;
    if (!key.is_defined()) raise_error_arg(E_UNDEF, 0);
    if (!key.is_scalar()) raise_error_arg(E_SCALAR, 0);
    if (key.type() != STRING) raise_error_arg(E_STRING, 0);
    const c_string<32>* s = key.string_object();
    std::string text(s->text(), s->length());
    for (char& c : text) c = char(char_to_upper(static_cast<unsigned char>(c)));
    if (!is_identifier(text.data(), text.size())) raise_error_text(E_INVNAME, text.c_str());
    key_scratch.set_string(text.data(), uint32_t(text.size()));
    return key_scratch;
}

// The hash must come from hash_of for this same key. It picks the bucket, and comparing it first
// spares comparing keys whose hashes differ.
s_hash_node* c_hash::lookup(c_data& key, uint32_t hash) {
    if (type_table[key.type()].flags & TYPE_INTEGER) fetch_ahead(int64_t(integer_value(key)));
    for (s_hash_node* n = buckets[hash & (bucket_count - 1)]; n; n = n->chain_next)
        if (n->hash == hash && keys_equal(n->key, key, fold_case != 0)) return n;
    return nullptr;
}

s_hash_node* c_hash::find_node(c_data& key_in) {
    c_data& key = prepared_key(key_in);
    return lookup(key, hash_of(key));
}

// The pointer stays good while the entry exists, since growing relinks nodes without moving them.
c_data* c_hash::find(c_data& key) {
    s_hash_node* n = find_node(key);
    return n ? &n->value : nullptr;
}

void c_hash::grow() {
    const uint32_t count = bucket_count * 2;
    // Allocated before the old array is freed, so a failed allocation leaves the table as it was.
    auto** fresh = new s_hash_node*[count]();
    delete[] buckets;
    buckets = fresh;
    bucket_count = count;
    threshold *= 2;
    // Relinked in order: a node goes right after the head of its chain.
    for (s_hash_node* n = first_node(); n; n = n->order_next) {
        // One more hash bit counts now: hash 13 goes from bucket 13 & 7 = 5 to 13 & 15 = 13.
        // Hashes 5, 21 and 37, inserted in that order, share bucket 5 of 16 and chain as 5, 37,
        // 21, just as find_or_insert links them.
        s_hash_node*& chain = buckets[n->hash & (count - 1)];
        if (!chain) {
            n->chain_next = nullptr;
            chain = n;
        } else {
            n->chain_next = chain->chain_next;
            chain->chain_next = n;
        }
    }
}

c_data& c_hash::find_or_insert(c_data& key_in) {
    // Done before the bucket is chosen, because growing changes the mask. It also precedes the
    // search, so a key already present can make the table grow.
    if (entry_count >= threshold) grow();
    c_data& key = prepared_key(key_in);
    const uint32_t hash = hash_of(key);
    // An entry already there keeps its stored key, stamp and place in the order. The value of a
    // new one is left for the caller to fill.
    if (s_hash_node* n = lookup(key, hash)) return n->value;
    s_hash_node* node = nodes.take();
    try {
        copy_key(node->key, key);
    } catch (...) {
        // The node is on no list yet, so giving it back is enough.
        nodes.give(node);
        throw;
    }
    node->hash = hash;
    node->stamp = next_stamp++;
    node->order_next = nullptr;
    node->order_prev = tail;
    tail->order_next = node;
    tail = node;
    s_hash_node*& chain = buckets[hash & (bucket_count - 1)];
    if (!chain) {
        node->chain_next = nullptr;
        chain = node;
    } else {
        node->chain_next = chain->chain_next;
        chain->chain_next = node;
    }
    ++entry_count;
    changed = 1;
    return node->value;
}

// Unlinks a node that is already out of its chain and frees it.
void c_hash::erase(s_hash_node* node) {
    // order_prev is at least the sentinel and needs no null test. Erasing the last node moves tail
    // back, to the sentinel when the table empties.
    node->order_prev->order_next = node->order_next;
    if (node->order_next) node->order_next->order_prev = node->order_prev;
    if (tail == node) tail = node->order_prev;
    --entry_count;
    changed = 1;
    // Links and count are settled before these releases, so code run by a release meets a
    // consistent table.
    node->key.undef();
    node->value.undef();
    nodes.give(node);
}

void c_hash::remove_key(c_data& key_in, c_data& out) {
    c_data& key = prepared_key(key_in);
    const uint32_t hash = hash_of(key);
    // link is the address of the pointer leading to the node, so a chain's head and its later
    // nodes are unlinked alike.
    s_hash_node** link = &buckets[hash & (bucket_count - 1)];
    for (; *link; link = &(*link)->chain_next) {
        s_hash_node* n = *link;
        if (n->hash != hash || !values_equal_by_type(n->key, key, fold_case != 0)) continue;
        *link = n->chain_next;
        out.move(n->value);
        erase(n);
        return;
    }
    raise_error_text(E_NOKEY, key_message(key).c_str());
}

// Loops over consecutive integer keys are common: the bucket of the next key is fetched ahead,
// while this lookup and the statements after it run; along a run of such keys, the head node of
// the bucket two keys on (whose bucket the lookup two before fetched) and the bucket four keys on.
void c_hash::fetch_ahead(int64_t key) {
    // Leaves room for key + 4 without overflow.
    if (key > INT64_MAX - 4) return;
    const uint32_t mask = bucket_count - 1;
    const auto bucket_of = [&](int64_t k) {
        // Has to match real_key_hash, or the wrong buckets are fetched; lookups would stay correct
        // but gain nothing.
        return &buckets[hash_padded_word(std::bit_cast<uint64_t>(double(k))) & mask];
    };
    // For keys 10 and 11: 10 fetches the bucket of 11 and expects 11 next; 11 then matches, so the
    // first node in the bucket of 13 and the bucket of 15 are fetched.
    if (key == next_key) {
        if (const s_hash_node* n = *bucket_of(key + 2)) {
            __builtin_prefetch(n);
            __builtin_prefetch(reinterpret_cast<const char*>(n) + 64);
        }
        __builtin_prefetch(bucket_of(key + 4));
    } else {
        __builtin_prefetch(bucket_of(key + 1));
    }
    next_key = key + 1;
}

// Real keys and unfolded scalar strings are hashed directly; other keys, and those that must
// raise, go to key_hash. Both ways must agree, since a scalar string takes the first and an equal
// one-element array the second.
uint32_t c_hash::hash_of(c_data& key) const {
    if (is_real_type(key.type()) && key.is_defined()) return real_key_hash(key);
    if (key.type() == STRING && key.is_scalar() && !fold_case) {
        const c_string<32>* s = key.string_object();
        return hash_words(s->text(), s->length());
    }
    return key_hash(key, fold_case != 0);
}

void c_hash::raise_missing(c_data& key_in) {
    // Prepared so that a DICTIONARY names the key in upper case; a key it refuses raises that
    // error instead.
    c_data& key = prepared_key(key_in);
    raise_error_text(E_NOKEY, key_message(key).c_str());
}

// Sentinels are swapped because the first nodes point back at them, and pools because a node must
// return to the pool it came from. fold_case stays behind, so both tables must fold alike for the
// stored hashes to remain right.
void c_hash::take_entries(c_hash& other) {
    std::swap(buckets, other.buckets);
    std::swap(bucket_count, other.bucket_count);
    std::swap(entry_count, other.entry_count);
    std::swap(threshold, other.threshold);
    std::swap(sentinel, other.sentinel);
    std::swap(head, other.head);
    std::swap(tail, other.tail);
    nodes.swap(other.nodes);
    changed = other.changed = 1;
}

void c_hash::remove_first(c_data& out) {
    // Goes by bucket, not by age: in 8 buckets, hash 13 sits in bucket 5 and leaves after hash 2,
    // even if it was inserted first.
    for (uint32_t b = 0; b < bucket_count; ++b) {
        s_hash_node* n = buckets[b];
        if (!n) continue;
        buckets[b] = n->chain_next;
        out.move(n->value);
        erase(n);
        return;
    }
    raise_error_text(E_NOKEY, "");
}

void c_hash::clear() {
    // Emptied first, then the nodes freed in insertion order (the order they were allocated in):
    // a release that runs code finds an empty table.
    s_hash_node* n = first_node();
    // The array keeps its grown size; reset_table is what shrinks it.
    std::memset(static_cast<void*>(buckets), 0, size_t(bucket_count) * sizeof(s_hash_node*));
    entry_count = 0;
    changed = 1;
    head = tail = sentinel;
    sentinel->order_next = nullptr;
    while (n) {
        // Read before give, which may reuse the node.
        s_hash_node* next = n->order_next;
        n->key.undef();
        n->value.undef();
        nodes.give(n);
        n = next;
    }
}

void c_hash::reset_table() {
    clear();
    if (bucket_count != initial_buckets) {
        delete[] buckets;
        buckets = new s_hash_node*[initial_buckets]();
        bucket_count = initial_buckets;
    }
    threshold = initial_threshold + 1;
}

void c_hash::put_value(c_data& key, c_data& value, bool take) {
    // Finding the cell first means a refused key raises before value is moved from. An undefined
    // value is stored as !NULL.
    c_data& cell = find_or_insert(key);
    if (!value.is_defined()) cell.set_null();
    else if (take) cell.move(value);
    else cell.assign(value);
}

void c_hash::put(c_data& key_in, c_data& value_in) {
    c_data& key = key_in.is_ref() && key_in.target ? *key_in.target : key_in;
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    // A LIST as key stands for its elements, and each gets its own copy, so even a temporary value
    // is not moved. Elements are checked one at a time: a bad third key leaves the first two
    // stored.
    if (c_list* keys = list_of_value(key)) {
        for (int64_t i = 0; i < keys->count; ++i) {
            c_data& k = keys->element_value(i);
            if (!k.is_scalar()) raise_error_arg(E_SCALAR, 0);
            if (!is_key_type(k.type())) raise_error_arg(E_NUMSTR, 0);
            put_value(k, value, false);
        }
        return;
    }
    if (!key.is_scalar() || !is_key_type(key.type())) raise_error_cell(E_INVTYPE, &key);
    put_value(key, value, value.is_temp());
}

void c_hash::copy_entries(c_hash& other) {
    // Keys are folded and hashed by this table's rules, so "a" and "A" from other can meet in one
    // entry here, with the first key and the last value.
    for (s_hash_node* n = other.first_node(); n; n = n->order_next) put_value(n->key, n->value, false);
}

void c_hash::init_from_args(c_data& keys_in, c_data& values_in, bool no_copy, int32_t keys_position) {
    c_data& keys = keys_in.is_ref() && keys_in.target ? *keys_in.target : keys_in;
    c_data& values = values_in.is_ref() && values_in.target ? *values_in.target : values_in;
    if (keys.is_null()) return;
    // Keys at position 1 put values at 2; position 0 stays 0.
    const int32_t values_position = keys_position > 0 ? keys_position + 1 : 0;
    if (!values.is_defined() && !values.is_null()) raise_error_arg(E_UNDEF, values_position);
    if (!keys.is_defined()) raise_error_arg(E_UNDEF, keys_position);

    c_list* value_list = list_of_value(values);
    // Values that do not match the keys one for one: named by their argument where there is one.
    auto refuse_count = [&]() {
        if (values_position > 0) raise_error_arg(E_INVSIZE, values_position);
        raise_error_number(E_INVSIZE, value_list ? value_list->count : values.n_elements());
    };
    // Value k of n keys: a copy of a scalar or !NULL, array element k, or LIST element k.
    auto store = [&](c_data& key, int64_t k, int64_t n) {
        if (value_list) {
            if (value_list->count != n) refuse_count();
            c_data& element = value_list->element_value(k);
            // With no_copy the element's contents are taken out of the LIST.
            put_value(key, element, no_copy);
        } else if (values.is_array()) {
            if (values.n_elements() != n) refuse_count();
            c_data element;
            get_element(values, k, element);
            put_value(key, element, true);
        } else {
            // One value serves all the keys, so each needs a copy.
            put_value(key, values, false);
        }
    };

    if (c_list* key_list = list_of_value(keys)) {
        const int64_t n = key_list->count;
        // Counts are compared before anything is stored, so a mismatch leaves the table unchanged.
        if (value_list && value_list->count != n) refuse_count();
        if (!value_list && values.is_array() && values.n_elements() != n) refuse_count();
        for (int64_t i = 0; i < n; ++i) {
            c_data& k = key_list->element_value(i);
            if (!k.is_scalar()) raise_error_arg(E_SCALAR, keys_position);
            if (!is_key_type(k.type())) raise_error_arg(E_NUMSTR, keys_position);
            store(k, i, n);
        }
        return;
    }
    if (!is_key_type(keys.type())) raise_error_arg(E_NUMSTR, keys_position);
    // A scalar key takes the value whole: "a" with [1, 2] makes one entry holding the array, while
    // the one-element array ["a"] with [1, 2] raises E_INVSIZE.
    if (keys.is_scalar()) {
        put_value(keys, values, no_copy || values.is_temp());
        return;
    }
    const int64_t n = keys.n_elements();
    if (value_list && value_list->count != n) refuse_count();
    if (!value_list && values.is_array() && values.n_elements() != n) refuse_count();
    for (int64_t i = 0; i < n; ++i) {
        s_scoped_cell k;
        get_element(keys, i, k.cell);
        store(k.cell, i, n);
    }
}

// Makes one entry per tag, in tag order; the value passed must have a structure descriptor. With
// extract, nested structures become HASH objects by recursion under the same options.
void c_hash::init_from_struct(c_data& structure_in, bool extract, bool lowercase, bool fold) {
    c_data& structure = structure_in.is_ref() && structure_in.target ? *structure_in.target : structure_in;
    const c_struct_desc* d = structure.desc();
    for (uint32_t t = 0; t < d->n_tags; ++t) {
        std::string name = d->tag_name(t);
        if (lowercase)
            for (char& c : name) c = char(char_to_lower(static_cast<unsigned char>(c)));
        s_scoped_cell key, value;
        key.cell.set_string(name.data(), uint32_t(name.size()));
        get_tag(structure, t, value.cell);
        if (extract && value.cell.type() == STRUCT && value.cell.is_defined()) {
            c_hash* nested = create_unregistered();
            nested->fold_case = fold ? 1 : 0;
            try {
                nested->init_from_struct(value.cell, extract, lowercase, fold);
            } catch (...) {
                destroy(nested);
                throw;
            }
            value.cell.undef();
            // Kept outside the try: new_hash_object itself destroys the table when its class is
            // missing, and the handler would free it a second time.
            new_hash_object(nested, value.cell);
        }
        put_value(key.cell, value.cell, true);
    }
}

// ---- holders and objects ---------------------------------------------------------------------------

void hash_holder_create(c_hash*& holder) {
    if (holder) raise_error(E_INTERN);
    holder = c_hash::create_unregistered();
    heap().register_hash(holder);
}

// Lets go of the table without destroying it, so that it can pass to another owner.
void hash_holder_release(c_hash*& holder) {
    if (holder && global_heap) global_heap->unregister_hash(holder);
    holder = nullptr;
}

void hash_holder_destroy(c_hash*& holder) {
    if (!holder) return;
    // Taken off the register first, so the heap does not keep a pointer to a freed table.
    if (global_heap) global_heap->unregister_hash(holder);
    c_hash::destroy(holder);
    holder = nullptr;
}

// Takes over the table: it then belongs to the new object, or is destroyed when its class is not
// defined, so the caller must not free it after that error.
void new_hash_object(c_hash* table, c_data& result) {
    c_heap& h = heap();
    const char* name = table->kind == HASH_KIND_ORDERED ? "ORDEREDHASH"
                       : table->kind == HASH_KIND_DICTIONARY ? "DICTIONARY"
                                                              : "HASH";
    const int64_t cls = class_index_by_name(name);
    c_struct_desc* desc = cls >= 0 ? struct_registry().at(uint64_t(cls)) : nullptr;
    if (!desc) {
        c_hash::destroy(table);
        raise_error_text(E_INTERN, "hash class not defined");
    }
    s_heap_handle handle{};
    h.new_object(handle, 1);
    h.cell(handle.slot).set_struct(desc);
    result.set_objref(handle.slot, handle.id);
    // result must already refer to the object, as hash_set finds the field through it. The field
    // is sought in the HASH part, so the other two classes have to inherit from HASH.
    hash_set(result, table);
    table->initialised = 1;
}

c_hash* hash_of_value(c_data& value) { return static_cast<c_hash*>(native_storage_of(value, NATIVE_HASH)); }

}  // namespace tl
