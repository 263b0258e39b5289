// c_list: the native storage of a LIST object. Every element is a pointer heap variable of its own;
// the storage holds its handle and one counted reference to it. Below 4960 elements the handles
// lie in a double-ended counted array that grows at either end; from then on in a chain of
// 992-slot blocks, so an insertion or removal anywhere moves at most one block's contents, and a
// cursor on the block found last makes walks by increasing or decreasing index cheap.
#pragma once

#include "core/cell_hooks.h"

#include <cstdint>

namespace tl {

class c_data;

// Flags of c_list::insert.
inline constexpr uint32_t LIST_EXTRACT = 1;
inline constexpr uint32_t LIST_NO_COPY = 2;
// Flags of c_list::to_array.
inline constexpr uint32_t LIST_TOARRAY_NO_COPY = 1;   // values moved out, the list cleared
inline constexpr uint32_t LIST_TOARRAY_PROMOTE = 2;   // the result type promotes over every value
inline constexpr uint32_t LIST_TOARRAY_TRANSPOSE = 4; // values stacked along the last dimension
// The chunked form: blocks of 992 handle slots, linked both ways.
struct s_list_block {
    int64_t first;  // first used slot
    int64_t n;      // elements held
    s_list_block* prev;
    s_list_block* next;
    s_heap_handle slots[992];
};
inline constexpr int64_t list_block_slots = 992;
inline constexpr int64_t list_block_half = 496;
// A flat LIST whose count reaches this becomes chunked, into blocks of 744 placed from slot 124.
inline constexpr int64_t list_chunk_count = 4960;
inline constexpr int64_t list_chunk_fill = 744;
inline constexpr int64_t list_chunk_first = 124;

// Freeing a block: up to 2048 of them wait for new lists; the flush lets them all go (when the
// session goes idle, and before a block is refused for want of memory).
void list_block_free(s_list_block* b);
void list_block_cache_flush();

// The insertion position that appends.
inline constexpr int64_t list_end_marker = INT64_MAX;

class c_list {
public:
    s_heap_handle* array;  // flat form: counted block of `capacity` handles
    uint64_t first;        // flat form: first used slot
    uint64_t end;          // flat form: one past the last used slot
    uint64_t capacity;
    uint32_t chunked;      // 0 flat form, 1 chunked form (never back)
    uint32_t initialised;  // 1 once the storage belongs to a finished LIST object
    s_list_block* head;    // chunked form
    s_list_block* tail;
    s_list_block* cursor;  // the block found last, or null
    int64_t count;
    int64_t cursor_first;  // list index of the cursor block's first element
    uint64_t changes;      // modification counter

    // A zeroed storage that no registry knows.
    static c_list* create_unregistered();
    // Releases every element handle and frees the storage.
    static void destroy(c_list* list);

    // ---- handles ----
    // i against the count: as is inside, + count when negative; otherwise E_RANGE.
    int64_t normalise(int64_t i) const;
    s_heap_handle& slot_at(int64_t i) {
        const int64_t p = normalise(i);
        return chunked ? chunk_slot(p) : array[first + uint64_t(p)];
    }
    void push_back(s_heap_handle h) { insert_handle(count, h); }
    void push_front(s_heap_handle h) { insert_handle(0, h); }
    // Before position index (0 <= index <= count, else E_RANGE).
    void insert_handle(int64_t index, s_heap_handle h);
    void remove_at(int64_t index);
    void clear();
    void reverse();
    // Both positions normalised; equal positions change nothing.
    void swap(int64_t i, int64_t j);
    // The handle at from taken out and put back at to, the handles between shifting by one.
    void move(int64_t from, int64_t to);
    // The first k handles become the old handles at order[0 .. k-1] (positions below k).
    void permute(int64_t k, const int64_t* order);
    // The slot index of element i when its handle names a live heap variable, else 0.
    uint32_t live_handle(int64_t i);
    // Walks the handles as runs of consecutive slots, f(run, length): one run in the flat form, one
    // per block in the chunked form. A change of the list during the walk raises E_CHANGED.
    template <typename F>
    void for_each_run(F f) {
        const uint64_t stamp = changes;
        if (!chunked) {
            if (count > 0) f(array + first, count);
            return;
        }
        for (s_list_block* b = head; b; b = b->next) {
            if (changes != stamp) raise_changed();
            if (b->n > 0) f(b->slots + b->first, b->n);
        }
    }

    // ---- values ----
    // A new element holding the value (moved when asked or when the value is a temporary; an
    // undefined value becomes !NULL), inserted before position (list_end_marker appends).
    void insert(c_data& value, int64_t position, uint32_t flags);
    void append(c_data& value, uint32_t flags) { insert(value, list_end_marker, flags); }
    // The heap cell of element i (normalised); a stale element raises E_INVPTR.
    c_data& element_value(int64_t i);
    void get_element(int64_t i, c_data& out);
    // Element i's heap cell; a stale element is replaced by a fresh one holding !NULL.
    c_data& element_for_write(int64_t i);
    void set_element(int64_t i, c_data& value);

    // ---- selections (positions already resolved) ----
    // One element gives a copy of its value, several a new LIST of copies.
    void get_range(int64_t start, int64_t stride, int64_t n, c_data& out);
    void get_indices(const int64_t* indices, int64_t n, c_data& out);
    // The selected elements receive the values of a LIST or array of n elements, or all a copy of
    // a scalar or !NULL (E_INVSIZE on a count mismatch, E_UNDEF for an undefined value).
    void assign_subscript(int64_t start, int64_t stride, int64_t n, c_data& value);
    void assign_indices(const int64_t* indices, int64_t n, c_data& value);

    // TOARRAY's core (objects/list_to_array.cpp): dimension 0 for none, type -1 for none (else an
    // internal type code).
    void to_array(c_data& result, uint32_t flags, int32_t dimension, int32_t type);

private:
    // The handle at normalised position p taken out, without release or change count.
    s_heap_handle take_at(int64_t p);
    // ---- chunked form (objects/list_blocks.cpp) ----
    [[noreturn]] static void raise_changed();
    void convert_to_chunks();
    // The block holding position p, with p's offset in it; the block becomes the cursor.
    s_list_block* locate(int64_t p, int64_t& offset);
    s_heap_handle& chunk_slot(int64_t p) {
        // The cursor's block first: a walk by index stays in it for a block's length.
        if (cursor && p >= cursor_first && p - cursor_first < cursor->n) return cursor->slots[cursor->first + (p - cursor_first)];
        int64_t offset = 0;
        s_list_block* b = locate(p, offset);
        return b->slots[b->first + offset];
    }
    void chunk_insert(int64_t p, s_heap_handle h);
    s_heap_handle chunk_take(int64_t p);
    void chunk_balance(s_list_block* b);
    void free_blocks();
    // The handles in order, and written back in order.
    void gather_handles(s_heap_handle* out);
    void scatter_handles(const s_heap_handle* in, int64_t n);
    template <typename Position>
    void assign_positions(int64_t n, c_data& value, Position position);
};

// ---- holders: a storage under construction, registered with the heap ----
void list_holder_create(c_list*& holder);
void list_holder_release(c_list*& holder);
void list_holder_destroy(c_list*& holder);

// Wraps the storage into a new LIST object; result becomes its reference.
void new_list_object(c_list* list, c_data& result);

// A new LIST object into result, filled by fill(list); a failing fill leaves no list behind.
template <typename Fill>
void make_list(c_data& result, Fill fill) {
    c_list* made = c_list::create_unregistered();
    try {
        fill(*made);
    } catch (...) {
        c_list::destroy(made);
        throw;
    }
    new_list_object(made, result);
}
// The native LIST of a value that is a scalar LIST object, else null.
c_list* list_of_value(c_data& value);

}  // namespace tl
