// The native part of an object value read straight from the heap, for the element accesses of
// LIST and HASH that run once per element: the same answers as s_native_ref, without building
// the view.
#pragma once

#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/heap_services.h"

#include <cstdint>
#include <cstring>

namespace tl {

// The view kind (NATIVE_CONTAINER, NATIVE_LIST, NATIVE_HASH) of a class's native kind.
inline int32_t native_view_kind(int32_t native_kind) {
    switch (native_kind) {
    case CLASS_NATIVE_CONTAINER: return NATIVE_CONTAINER;
    case CLASS_NATIVE_LIST: return NATIVE_LIST;
    case CLASS_NATIVE_HASH:
    case CLASS_NATIVE_DICTIONARY:
    case CLASS_NATIVE_ORDEREDHASH: return NATIVE_HASH;
    default: return NATIVE_NONE;
    }
}

// The instance cell of the live object a scalar OBJREF names (references followed), else null.
inline c_data* live_object_instance(const c_data& value_in) {
    const c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    if (!value.is_scalar() || value.type() != OBJREF) return nullptr;
    c_heap* heap = global_heap;
    const s_heap_handle h = value.value.handle;
    if (!heap || !heap->is_valid(h.slot, h.id)) return nullptr;
    c_data& cell = heap->cell(h.slot);
    return cell.storage_kind() == STORAGE_OBJ_HEAP ? &cell : nullptr;
}

// The native storage such an object holds, with its view kind; null and NATIVE_NONE without one.
inline void* native_part_of(const c_data& value, int32_t& view_kind) {
    view_kind = NATIVE_NONE;
    c_data* cell = live_object_instance(value);
    if (!cell || !cell->is_scalar() || cell->type() != STRUCT) return nullptr;
    const c_struct_desc* d = cell->desc();
    if (!d || d->native_data_offset < 0) return nullptr;
    const int32_t kind = native_view_kind(d->native_kind);
    const auto* base = static_cast<const uint8_t*>(cell->address());
    if (kind == NATIVE_NONE || !base) return nullptr;
    // LIST and the HASH family keep their storage in the hidden field's second word.
    void* native;
    std::memcpy(&native, base + d->native_data_offset + (kind == NATIVE_CONTAINER ? 0 : 8), sizeof native);
    if (native) view_kind = kind;
    return native;
}

// The native storage of view kind `view_kind` that such an object holds, else null.
inline void* native_storage_of(const c_data& value, int32_t view_kind) {
    int32_t kind = NATIVE_NONE;
    void* native = native_part_of(value, kind);
    return kind == view_kind ? native : nullptr;
}

}  // namespace tl
