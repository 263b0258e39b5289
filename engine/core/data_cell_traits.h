// How the containers hold data cells: new elements are undefined cells, a copy into an
// element is the cell's own copy, and releasing an element releases what it owns.
#pragma once

#include "core/data_cell.h"
#include "core/object_traits.h"

namespace tl {

template <>
struct object_traits<c_data> {
    static void construct(c_data* p) { p->init(); }
    static void assign(c_data& dst, const c_data& src) {
        if (&dst == &src) return;
        // The element keeps the storage kind its container gave it.
        const uint32_t kind = dst.storage_kind();
        dst.release();
        dst.init_copy(src);
        dst.set_storage_kind(kind);
    }
    static void release(c_data& cell) { cell.release(); }
};

}  // namespace tl
