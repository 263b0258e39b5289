// Assignment of POINTER and OBJREF elements with reference counts, through the heap's services
// in the data cell's hooks: the source gains a reference before the target's old one is
// released, so a handle assigned over itself stays alive. Null handles are not counted.
#pragma once

#include <cstring>

#include "core/cell_hooks.h"

namespace tl {

template <bool Object>
inline void assign_handle(const void* source, void* target) {
    s_heap_handle from, old;
    std::memcpy(&from, source, sizeof from);
    std::memcpy(&old, target, sizeof old);
    if (from.id) (Object ? cell_hooks.heap_add_ref_object : cell_hooks.heap_add_ref_pointer)(from);
    if (old.id) (Object ? cell_hooks.heap_release_object : cell_hooks.heap_release_pointer)(old);
    std::memcpy(target, &from, sizeof from);
}

inline void assign_pointer_handle(const void* source, void* target) { assign_handle<false>(source, target); }
inline void assign_object_handle(const void* source, void* target) { assign_handle<true>(source, target); }

}  // namespace tl
