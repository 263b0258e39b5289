/*
 * Stores heap handles through the flat templates and keeps their reference counts: insertion
 * counts a handle only if it names a live slot, while take leaves that count with the caller.
 */
#include "objects/handle_container.h"

#include "core/error.h"
#include "core/memory.h"
#include "objects/flat_handles.h"
#include "objects/heap.h"

#include <cstring>

namespace tl {

namespace {

void add_reference(s_heap_handle h) {
    if (global_heap && global_heap->is_valid(h.slot, h.id)) global_heap->add_ref_slot(h.slot);
}

}  // namespace

c_container* c_container::create() {
    auto* c = new c_container;
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->element_type = 16;
    return c;
}

void c_container::destroy(c_container* storage) {
    if (!storage) return;
    mem_free(storage->array);
    delete storage;
}

void c_container::insert_handle(uint64_t position, s_heap_handle h) {
    // Position equal to the count is allowed and appends.
    if (position > uint64_t(count())) raise_error(E_RANGE);
    flat::insert(*this, position, h);
    add_reference(h);
}

void c_container::push_handle(s_heap_handle h) {
    flat::insert(*this, uint64_t(count()), h);
    add_reference(h);
}

s_heap_handle c_container::take(uint64_t p) { return flat::take(*this, p); }

// Slot 0 never names a heap variable, so 0 can stand for a stale handle.
uint32_t c_container::live_handle(int64_t i) {
    const s_heap_handle h = at(i);
    return global_heap && global_heap->is_valid(h.slot, h.id) ? h.slot : 0;
}

}  // namespace tl
