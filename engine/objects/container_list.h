// c_list: the native storage of a LIST object. Every element is a pointer heap variable of its own;
// the storage holds its handle and one counted reference to it. The handles lie in a double-ended
// counted array that grows at either end, so pushes at the front and the back are amortised O(1).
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
// The insertion position that appends.
inline constexpr int64_t list_end_marker = INT64_MAX;

class c_list {
public:
    s_heap_handle* array;  // counted block of `capacity` handles
    uint64_t first;        // first used slot
    uint64_t end;          // one past the last used slot
    uint64_t capacity;
    uint32_t chunked;      // always 0: the flat form serves every length
    uint32_t initialised;  // 1 once the storage belongs to a finished LIST object
    int64_t count;
    uint64_t changes;      // modification counter

    // A zeroed storage that no registry knows.
    static c_list* create_unregistered();
    // Releases every element handle and frees the storage.
    static void destroy(c_list* list);

    // ---- handles ----
    // i against the count: as is inside, + count when negative; otherwise E_RANGE.
    int64_t normalise(int64_t i) const;
    s_heap_handle& slot_at(int64_t i);
    void push_back(s_heap_handle h);
    void push_front(s_heap_handle h);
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
    void grow_to(uint64_t new_capacity);
    void grow();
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
