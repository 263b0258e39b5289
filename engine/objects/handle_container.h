// c_container: the native storage of a VUV_CONTAINER object, a flat list of heap handles of one
// type (all POINTER or all OBJREF), each holding one counted reference when its slot carried its
// id when it was added.
#pragma once

#include "core/cell_hooks.h"

#include <cstdint>

namespace tl {

class c_container {
public:
    s_heap_handle* array;   // counted block of `capacity` handles
    uint64_t first;         // first used slot
    uint64_t end;           // one past the last used slot
    uint64_t capacity;
    uint32_t element_type;  // 16 until the first ADD, then POINTER or OBJREF
    uint32_t initialised;

    // A zeroed storage of element type 16.
    static c_container* create();
    // Frees the array and the storage; the elements' references are the caller's business.
    static void destroy(c_container* storage);

    int64_t count() const { return int64_t(end - first); }
    s_heap_handle& at(int64_t i) { return array[first + uint64_t(i)]; }
    // Before position (E_RANGE above the count) or at the end; a live handle gains a reference.
    void insert_handle(uint64_t position, s_heap_handle h);
    void push_handle(s_heap_handle h);
    // The handle at position p taken out, its reference still held (the shorter side moves).
    s_heap_handle take(uint64_t p);
    // The slot index of element i when its handle still names a live slot, else 0.
    uint32_t live_handle(int64_t i);
};

}  // namespace tl
