// How the rearranging routines move elements: plain types as bytes, strings, structures and heap
// handles through their counted copies, so every copy owns its texts and references.
#pragma once

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/type_table.h"

#include <cstdint>
#include <cstring>

namespace tl {

class c_struct_desc;

struct s_element_kind {
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;  // STRUCT only
    int64_t size;         // bytes per element (a STRUCT's instance length)
    bool plain;           // raw bytes: copied without bookkeeping
};

inline s_element_kind element_kind_of(const c_data& cell) {
    s_element_kind e{};
    describe(cell, e.type, e.subkind, e.desc, e.size);
    e.plain = type_has(e.type, TYPE_PLAIN);
    return e;
}

// n elements from source to target (never overlapping); the target elements already exist.
inline void copy_run(const s_element_kind& e, int64_t n, const void* source, void* target) {
    if (n <= 0) return;
    if (e.plain) std::memcpy(target, source, size_t(n * e.size));
    else copy_elements(e.type, e.desc, n, e.size, source, target);
}

// A fixed-size element moved as one unit.
template <size_t S>
struct alignas(1) s_bytes {
    unsigned char b[S];
};

}  // namespace tl
