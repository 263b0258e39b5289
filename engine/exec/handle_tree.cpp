/*
 * Keeps handle records in a slot-indexed store, finds them by number through a chained hash, and
 * threads them into ordered child lists by raw pointers. Creation takes a record from the free
 * list or appends one, links it, then hashes it; freeing reverses this and puts the record back on
 * the list. The hash must exist before a handle is created, so init comes first. Routines that
 * take numbers resolve them on entry, while those that take records trust the caller's pointers.
 */
#include "exec/handle_tree.h"

#include "core/error.h"

namespace tl {

namespace {

// Must be a power of two: bucket_of masks with the count minus one, and doubling keeps that
// property.
constexpr uint32_t initial_buckets = 64;

// With 64 buckets, number 70 lands in bucket 6 (70 & 63); after doubling to 128 it lands in bucket
// 70, so growth has to rechain every entry.
uint64_t bucket_of(int64_t number, uint64_t bucket_count) {
    // Numbers are consecutive, so the low bits spread them well enough.
    return uint64_t(number) & (bucket_count - 1);
}

[[noreturn]] void invalid_handle(int64_t number) { raise_error_number(E_INVHND, number); }

s_handle* live_record(const c_handle_table& table, int64_t number) {
    s_handle* h = number ? table.find_record(number) : nullptr;
    if (!h) invalid_handle(number);
    return h;
}

}  // namespace

void c_handle_table::init() {
    records.push();  // slot 0 stays unused so that 0 can mean "no handle"
    buckets.resize_fill(initial_buckets, nullptr);
}

void c_handle_table::destroy() {
    records.clear();
    buckets.release();
    free_list = nullptr;
    live = 0;
}

s_handle* c_handle_table::find_record(int64_t number) const {
    // With no buckets the mask would wrap to all ones and index past the array.
    if (!buckets.size) return nullptr;
    for (s_handle* h = buckets.data[bucket_of(number, buckets.size)]; h; h = h->hash_next)
        if (h->number == number) return h;
    return nullptr;
}

void c_handle_table::reserve_one() {
    // Keeps the load at three quarters or less: with 64 buckets the limit is 48, so creating the
    // 49th live handle doubles them to 128.
    if (live + 1 > buckets.size / 4 * 3) {
        // Double the buckets and rechain every live handle.
        c_vector<s_handle*> grown;
        grown.resize_fill(buckets.size * 2, nullptr);
        for (uint64_t b = 0; b < buckets.size; ++b) {
            for (s_handle* e = buckets.data[b]; e;) {
                // Read before the entry is pushed onto its new chain, which overwrites hash_next.
                s_handle* next = e->hash_next;
                s_handle*& head = grown.data[bucket_of(e->number, grown.size)];
                e->hash_next = head;
                head = e;
                e = next;
            }
        }
        buckets.release();
        buckets = grown;
    }
}

// Does not look for duplicates or check the load; it relies on fresh numbers and on reserve_one
// having run.
void c_handle_table::hash_insert(s_handle* h) {
    s_handle*& head = buckets.data[bucket_of(h->number, buckets.size)];
    h->hash_next = head;
    head = h;
    ++live;
}

void c_handle_table::hash_remove(s_handle* h) {
    // Walks the address of each link rather than the records, so the head of a chain and a middle
    // entry are removed the same way. A record that is not found changes nothing, live included.
    for (s_handle** p = &buckets.data[bucket_of(h->number, buckets.size)]; *p; p = &(*p)->hash_next) {
        if (*p == h) {
            *p = h->hash_next;
            h->hash_next = nullptr;
            --live;
            return;
        }
    }
}

uint32_t handle_table_find(const c_handle_table& table, int64_t number) {
    const s_handle* h = number ? table.find_record(number) : nullptr;
    return h ? h->slot : 0;
}

s_handle* handle_create(c_handle_table& table, int64_t relative, int32_t mode) {
    s_handle* target = nullptr;
    if (mode != HANDLE_TOP) target = live_record(table, relative);
    // Grow first, so that a failed allocation leaves the table as it was.
    table.reserve_one();
    // Room for the push is made here, while nothing has been changed yet.
    if (!table.free_list && table.records.size == table.records.capacity) table.records.add_chunk();
    s_handle* h;
    if (table.free_list) {
        h = table.free_list;
        table.free_list = h->free_link;
    } else {
        const uint32_t slot = table.records.size;
        h = &table.records.push();
        h->slot = slot;
    }
    // A reused record was emptied when it was freed: its value is undefined, its links are null.
    h->free_link = nullptr;
    // Numbers only count up, so a freed number stays dead even when its record is reused under a
    // new one.
    h->number = table.next_number++;
    handle_link(h, target, mode);
    table.hash_insert(h);
    return h;
}

void handle_free(c_handle_table& table, s_handle* root) {
    // A top-level handle may still sit in a chain of siblings placed before one another.
    if (!root->parent) {
        if (root->prev_sibling) root->prev_sibling->next_sibling = root->next_sibling;
        if (root->next_sibling) root->next_sibling->prev_sibling = root->prev_sibling;
        root->prev_sibling = root->next_sibling = nullptr;
    }
    // Post-order without recursion: always descend to the first child, free leaves, climb back.
    s_handle* node = root;
    for (;;) {
        while (node->first_child) node = node->first_child;
        // Links are read before the record is wiped. For root 1 with children 2 and 3, and 4 under
        // 2, the order is 4, 2, 3, 1.
        s_handle* parent = node->parent;
        s_handle* next = node->next_sibling;
        const bool last = node == root;
        // Must precede clearing the number, which selects the bucket to search. The slot is left
        // alone because a reused record keeps it.
        table.hash_remove(node);
        node->value.undef();
        node->number = 0;
        node->parent = node->first_child = node->last_child = nullptr;
        node->prev_sibling = node->next_sibling = nullptr;
        node->child_count = 0;
        node->free_link = table.free_list;
        table.free_list = node;
        if (last) return;
        // The next sibling becomes the first child, so the descent from the parent picks it up on
        // the following pass.
        parent->first_child = next;
        if (next) next->prev_sibling = nullptr;
        else parent->last_child = nullptr;
        --parent->child_count;
        node = parent;
    }
}

void handle_info(const c_handle_table& table, int64_t n, const int64_t* numbers, int64_t* out, int32_t mode) {
    for (int64_t i = 0; i < n; ++i) {
        // A bad number raises in mid-loop, with the entries before it already written to out.
        const s_handle* h = live_record(table, numbers[i]);
        const s_handle* other = nullptr;
        switch (mode) {
            case HANDLE_INFO_FIRST_CHILD: other = h->first_child; break;
            case HANDLE_INFO_CHILD_COUNT: out[i] = h->child_count; continue;
            case HANDLE_INFO_PARENT: other = h->parent; break;
            case HANDLE_INFO_NEXT_SIBLING: other = h->next_sibling; break;
            default: raise_error_text(E_INTERN, "handle info mode");
        }
        out[i] = other ? other->number : 0;
    }
}

void handle_move(c_handle_table& table, int64_t moved, int64_t target, int32_t mode) {
    // Both numbers and the cycle rule are checked before any link changes, so a refused move
    // leaves the tree intact.
    s_handle* h = live_record(table, moved);
    s_handle* t = nullptr;
    if (mode != HANDLE_TOP) {
        t = live_record(table, target);
        // A handle cannot go inside its own subtree: that would cut it off in a cycle.
        for (const s_handle* up = mode == HANDLE_BEFORE ? t->parent : t; up; up = up->parent)
            if (up == h) invalid_handle(target);
        // The walk above starts at the target's parent for this mode, so placing a handle before
        // itself needs its own test.
        if (mode == HANDLE_BEFORE && t == h) invalid_handle(target);
    }
    if (h->parent) handle_unlink(h->parent, h);
    h->parent = h->prev_sibling = h->next_sibling = nullptr;
    handle_link(h, t, mode);
}

// Expects the record's parent and sibling links to be null, since each mode writes only the ones
// it needs: a first child gets no prev_sibling, and HANDLE_TOP or an unknown mode writes nothing.
void handle_link(s_handle* record, s_handle* t, int32_t mode) {
    s_handle* parent = nullptr;
    switch (mode) {
        case HANDLE_FIRST_CHILD:
            parent = t;
            record->next_sibling = t->first_child;
            if (t->first_child) t->first_child->prev_sibling = record;
            else t->last_child = record;
            t->first_child = record;
            break;
        case HANDLE_LAST_CHILD:
            parent = t;
            record->prev_sibling = t->last_child;
            if (t->last_child) t->last_child->next_sibling = record;
            else t->first_child = record;
            t->last_child = record;
            break;
        case HANDLE_BEFORE:
            // Null when the target is top-level: the two are then chained as siblings, with no
            // parent's ends or count to update.
            parent = t->parent;
            record->prev_sibling = t->prev_sibling;
            if (t->prev_sibling) t->prev_sibling->next_sibling = record;
            else if (parent) parent->first_child = record;
            record->next_sibling = t;
            t->prev_sibling = record;
            break;
        default: return;
    }
    record->parent = parent;
    if (parent) ++parent->child_count;
}

// Patches only the parent and neighbours; the record keeps its own stale links. handle_move clears
// them before relinking, and handle_free takes a parent still set to mean the siblings need no
// patching.
void handle_unlink(s_handle* parent, s_handle* record) {
    --parent->child_count;
    if (record->prev_sibling) record->prev_sibling->next_sibling = record->next_sibling;
    else parent->first_child = record->next_sibling;
    if (record->next_sibling) record->next_sibling->prev_sibling = record->prev_sibling;
    else parent->last_child = record->prev_sibling;
}

}  // namespace tl
