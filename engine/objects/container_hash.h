// c_hash: the native table of HASH, ORDEREDHASH and DICTIONARY objects. Chained buckets (a power
// of two) for lookup, and a doubly linked order list through every node for insertion order, so
// every kind is walked in the order keys were first inserted. Keys are numeric or STRING scalars;
// equal numbers of different types are one key. DICTIONARY keys are upper-cased identifiers.
#pragma once

#include "core/data_cell.h"
#include "objects/hash_node_pool.h"

#include <cstdint>
#include <string>

namespace tl {

class c_list;
class c_data;
// The hash of a key (numeric or STRING scalar; E_INVTYPE otherwise); with fold a STRING key
// hashes as its upper-cased text, so keys equal up to case hash alike.
uint32_t key_hash(c_data& key, bool fold = false);

enum e_hash_kind : int32_t {
    HASH_KIND_HASH = 0,
    HASH_KIND_ORDERED = 1,
    HASH_KIND_DICTIONARY = 2,
};

struct s_hash_node {
    c_data key;
    c_data value;
    s_hash_node* chain_next;
    s_hash_node* order_next;
    s_hash_node* order_prev;
    uint32_t hash;
    // When the entry was inserted (hash_stamp_now): rising along the order list, so a walk finds
    // its place again after entries went, and knows the entries made since it started.
    uint64_t stamp;
};

class c_hash {
public:
    s_hash_node** buckets;
    uint32_t bucket_count;
    uint32_t entry_count;
    uint32_t threshold;
    int32_t kind;
    uint8_t changed;
    uint8_t fold_case;
    s_hash_node* head;      // the sentinel
    s_hash_node* tail;      // last node, the sentinel when empty
    s_hash_node* sentinel;
    c_data key_scratch;     // DICTIONARY keys are prepared here
    int32_t scratch_users;
    uint32_t initialised;
    int64_t next_key;       // an integer key one past the last looked up
    c_node_pool<s_hash_node> nodes;  // where the entry nodes (not the sentinel) live

    // A new empty table (8 buckets, threshold 5, kind 0) that no registry knows.
    static c_hash* create_unregistered();
    static void destroy(c_hash* table);

    // The value cell of a key, inserting an entry with an undefined value when absent.
    c_data& find_or_insert(c_data& key);
    // The value cell of a key, or null.
    c_data* find(c_data& key);
    s_hash_node* find_node(c_data& key);
    // Removes the entry, moving its value into out; absent: E_NOKEY.
    void remove_key(c_data& key, c_data& out);
    void remove_first(c_data& out);
    void clear();
    void reset_table();
    // Every entry of other, its buckets and order list taken over (this table must be empty);
    // other is left empty with 8 buckets and threshold 5, its kind and fold_case kept.
    void take_entries(c_hash& other);
    // E_NOKEY naming the key as it was prepared.
    [[noreturn]] void raise_missing(c_data& key);

    // find_or_insert, then the value moved (take) or copied in.
    void put_value(c_data& key, c_data& value, bool take);
    // h[key] = value: a numeric or string scalar key, or a LIST of keys that all get a copy.
    void put(c_data& key, c_data& value);
    // Every entry of other, in its order, inserted or overwritten with a copy of its value.
    void copy_entries(c_hash& other);
    // INIT's body for a key argument and a value argument (keys_position: the argument that holds
    // the keys, the values following it; 0 for none).
    void init_from_args(c_data& keys, c_data& values, bool no_copy, int32_t keys_position = 0);
    // INIT's body for one structure: its tag names (lower-cased on request) become the keys; with
    // extract a tag holding a structure becomes a HASH filled the same way.
    void init_from_struct(c_data& structure, bool extract, bool lowercase, bool fold);

    // TOSTRUCT's core (objects/hash_methods.cpp): !NULL values are left out unless missing is
    // given; recursive turns HASH-family values into structures too; no_copy empties the table.
    void to_struct(bool no_copy, bool recursive, c_data* missing, c_data& result);

    uint32_t size() const { return entry_count; }
    s_hash_node* first_node() const { return head->order_next; }
    // The entry inserted with this stamp and hash, if it is still there.
    s_hash_node* node_stamped(uint64_t stamp, uint32_t hash) const {
        for (s_hash_node* n = buckets[hash & (bucket_count - 1)]; n; n = n->chain_next)
            if (n->stamp == stamp) return n;
        return nullptr;
    }

private:
    // The key to look up: DICTIONARY keys are checked and upper-cased into key_scratch.
    c_data& prepared_key(c_data& key);
    s_hash_node* lookup(c_data& key, uint32_t hash);
    void fetch_ahead(int64_t key);
    // A folding table hashes STRING keys by their upper-cased text.
    uint32_t hash_of(c_data& key) const;
    void grow();
    void erase(s_hash_node* node);
};

// The stamp the next entry inserted into any table gets. Stamps rise across all tables: a walk
// also knows the entries of a table the body put in its collection's place as made since.
uint64_t hash_stamp_now();

// Key equality by exact value: integers and reals compare by their mathematical value, complex by
// both parts, strings byte for byte (or through the upper-case map with fold). Equal keys always
// have equal hashes.
bool values_equal_by_type(const c_data& a, const c_data& b, bool fold);
// The text a message gives for a key: a string's text, a number's compact text.
std::string key_message(const c_data& key);

// ---- holders and objects ----
void hash_holder_create(c_hash*& holder);
void hash_holder_release(c_hash*& holder);
void hash_holder_destroy(c_hash*& holder);

// Wraps the table into a new object of the class its kind names; result becomes its reference.
void new_hash_object(c_hash* table, c_data& result);
// The native table of a value that is a scalar HASH-family object, else null.
c_hash* hash_of_value(c_data& value);

}  // namespace tl
