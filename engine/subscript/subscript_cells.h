// Small cell helpers shared by subscripted reads and writes.
#pragma once

#include "convert/cell_access.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"

namespace tl::subscript_detail {

struct s_type_desc {
    int32_t type;
    uint32_t sub;
    c_struct_desc* desc;
    int64_t size;
    explicit s_type_desc(const c_data& cell) { describe(cell, type, sub, desc, size); }
};

// The handle of an object reference value: a scalar's own, an array's first element's.
inline s_heap_handle object_handle(const c_data& cell) {
    if (cell.is_array()) return *static_cast<const s_heap_handle*>(cell.address());
    return cell.value.handle;
}

}  // namespace tl::subscript_detail
