#include "objects/container_foreach.h"

#include "core/data_cell.h"
#include "objects/container_copies.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/heap.h"
#include "objects/native_lookup.h"

#include <algorithm>

namespace tl {

namespace {

// The words of a started walk's iterator. A LIST element is known by its heap handle (slot and
// id packed in one word, 0 for none), and one made after the walk started has a later id; a
// HASH entry by its stamp and hash (stamp -1 for none).
enum e_list_word : int64_t { LIST_POSITION, LIST_CURRENT, LIST_NEXT, LIST_LIMIT, LIST_WORDS };
enum e_hash_word : int64_t { HASH_CURRENT, HASH_CURRENT_HASH, HASH_NEXT, HASH_NEXT_HASH, HASH_LIMIT, HASH_WORDS };

// The words of an iterator this kind of walk has started, else null. The iterator is fresh while
// it is no array.
const int64_t* started_walk(const c_data& iterator, int64_t words) {
    if (!iterator.is_array() || iterator.type() != LONG64 || iterator.n_elements() != words) return nullptr;
    return static_cast<const int64_t*>(iterator.address());
}

int64_t* walk_words(c_data& iterator, int64_t words) {
    if (!started_walk(iterator, words)) iterator.make_vector(LONG64, words, false);
    return static_cast<int64_t*>(iterator.address());
}

// ---- LIST ----

int64_t packed(s_heap_handle h) { return int64_t((uint64_t(h.slot) << 32) | h.id); }

// One past the newest heap id: every element the walk meets with an id below it was there at its
// start.
int64_t heap_id_limit() {
    if (!global_heap) return INT64_MAX;
    return global_heap->next_id == 0 ? int64_t(1) << 32 : int64_t(global_heap->next_id);
}

// Where the element with this packed handle is now, looked for outwards from near (an element
// moves only as far as the body inserted or removed before it); -1 when it is gone.
int64_t position_of(c_list& l, int64_t element, int64_t near) {
    if (element == 0) return -1;
    const auto slot = uint32_t(uint64_t(element) >> 32), id = uint32_t(element);
    // An element no longer alive is in no list.
    if (!global_heap || !global_heap->is_valid(slot, id)) return -1;
    const auto at = [&](int64_t i) {
        const s_heap_handle& h = l.slot_at(i);
        return h.slot == slot && h.id == id;
    };
    near = std::clamp<int64_t>(near, 0, l.count);
    for (int64_t d = 0; near - d >= 0 || near + d < l.count; ++d) {
        if (near + d < l.count && at(near + d)) return near + d;
        if (d > 0 && near - d >= 0 && near - d < l.count && at(near - d)) return near - d;
    }
    return -1;
}

// The position the walk goes on from: after the element delivered last, else the one that
// followed it then; when the body removed both, what now stands where the last one stood.
int64_t list_resume(c_list& l, const int64_t* walk) {
    const int64_t last = walk[LIST_POSITION];
    if (const int64_t at = position_of(l, walk[LIST_CURRENT], last); at >= 0) return at + 1;
    if (walk[LIST_NEXT] == 0) return l.count;
    if (const int64_t at = position_of(l, walk[LIST_NEXT], last); at >= 0) return at;
    return std::min(last, l.count);
}

// A LIST position as the key variable holds it: LONG while it fits in 31 bits.
void set_list_key(c_data& key, int64_t i) {
    if (i <= INT32_MAX)
        key.set_long(int32_t(i));
    else
        key.set_long64(i);
}

int32_t list_step(c_list& l, c_data& value, c_data& iterator, c_data* key) {
    int64_t i = 0, limit = heap_id_limit();
    if (iterator.is_array()) {
        // A walk over another kind of collection (which the body put in the loop's variable) has
        // lost its place: it ends.
        const int64_t* walk = started_walk(iterator, LIST_WORDS);
        limit = walk ? walk[LIST_LIMIT] : 0;
        i = walk ? list_resume(l, walk) : l.count;
    }
    // Elements added since the walk started are not walked: a body that adds one each pass ends.
    while (i < l.count && int64_t(l.slot_at(i).id) >= limit) ++i;
    if (i >= l.count) {
        if (key && key != &value) set_list_key(*key, l.count);
        return FOREACH_END;
    }
    const int64_t next = i + 1 < l.count ? packed(l.slot_at(i + 1)) : 0;
    const int64_t current = packed(l.slot_at(i));
    const c_data& element = l.element_value(i);
    if (key && key != &value) set_list_key(*key, i);
    copy_out_of_container(element, value);
    int64_t* walk = walk_words(iterator, LIST_WORDS);
    walk[LIST_POSITION] = i;
    walk[LIST_CURRENT] = current;
    walk[LIST_NEXT] = next;
    walk[LIST_LIMIT] = limit;
    return FOREACH_MORE;
}

// ---- HASH ----

// The entry the walk goes on with: after the one delivered last, else the one that followed it
// then; when the body removed both, the first entry inserted after the last one.
s_hash_node* hash_resume(c_hash& h, const int64_t* walk) {
    const auto last = uint64_t(walk[HASH_CURRENT]);
    if (s_hash_node* n = h.node_stamped(last, uint32_t(walk[HASH_CURRENT_HASH]))) return n->order_next;
    if (walk[HASH_NEXT] < 0) return nullptr;
    if (s_hash_node* n = h.node_stamped(uint64_t(walk[HASH_NEXT]), uint32_t(walk[HASH_NEXT_HASH]))) return n;
    s_hash_node* n = h.first_node();
    while (n && n->stamp <= last) n = n->order_next;
    return n;
}

void copy_or_null(c_data& to, const c_data& from) {
    if (from.is_defined()) to.assign(from);
    else to.set_null();
}

int32_t hash_step(c_hash& h, c_data& value, c_data& iterator, c_data* key) {
    s_hash_node* node = h.first_node();
    uint64_t limit = hash_stamp_now();
    if (iterator.is_array()) {
        const int64_t* walk = started_walk(iterator, HASH_WORDS);
        limit = walk ? uint64_t(walk[HASH_LIMIT]) : 0;
        node = walk ? hash_resume(h, walk) : nullptr;
    }
    // Entries inserted since the walk started stand after all the others and are not walked.
    if (!node || node->stamp >= limit) return FOREACH_END;
    c_data element, key_copy;
    copy_or_null(element, node->value);
    key_copy.assign(node->key);
    int64_t* walk = walk_words(iterator, HASH_WORDS);
    walk[HASH_CURRENT] = int64_t(node->stamp);
    walk[HASH_CURRENT_HASH] = node->hash;
    walk[HASH_NEXT] = node->order_next ? int64_t(node->order_next->stamp) : -1;
    walk[HASH_NEXT_HASH] = node->order_next ? node->order_next->hash : 0;
    walk[HASH_LIMIT] = int64_t(limit);
    if (key && key != &value) key->move(key_copy);
    else key_copy.undef();
    value.move(element);
    return FOREACH_MORE;
}

}  // namespace

int32_t container_foreach_step(c_data& collection, c_data& value, c_data& iterator, c_data* key) {
    int32_t kind = NATIVE_NONE;
    void* native = native_part_of(collection, kind);
    if (kind == NATIVE_LIST) return list_step(*static_cast<c_list*>(native), value, iterator, key);
    if (kind == NATIVE_HASH) return hash_step(*static_cast<c_hash*>(native), value, iterator, key);
    return FOREACH_NOT_CONTAINER;
}

}  // namespace tl
