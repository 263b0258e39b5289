/*
 * Reverses the bytes of numeric elements by looking up how each type is built and running one loop
 * per unit width. Both public calls pass the type through checked_shape before swap_run touches a
 * byte, so a refused type raises even for a count of 0. The in-place call hands swap_run the same
 * pointer twice.
 */
#include "convert/byte_swap.h"

#include <cstring>

#include "core/error.h"
#include "core/type_table.h"

namespace tl {
namespace {

template <class U>
U reversed(U v) {
    if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(v);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(v);
    else
        return __builtin_bswap64(v);
}

// Reverses `units` units of U; source and target may be the same buffer.
template <class U>
void swap_units(int64_t units, const unsigned char* source, unsigned char* target) {
    // Each unit is read whole into v before it is written back, which is what allows equal
    // buffers; memcpy also allows unaligned data.
    for (int64_t i = 0; i < units; ++i) {
        U v;
        std::memcpy(&v, source + i * int64_t(sizeof(U)), sizeof v);
        v = reversed(v);
        std::memcpy(target + i * int64_t(sizeof(U)), &v, sizeof v);
    }
}

// The swapped unit of each type (a complex part for the complex types) and units per element;
// 0 for the types that cannot be swapped.
struct s_swap_shape {
    int32_t unit;
    int32_t per_element;
};
// Indexed directly by type number, so the order of the entries must follow the type numbering.
constexpr s_swap_shape swap_shapes[type_table_size] = {
    {1, 1}, {1, 1}, {2, 1}, {2, 1}, {4, 1}, {4, 1}, {4, 1}, {8, 1}, {8, 1}, {8, 1},
    {4, 2}, {8, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
};

const s_swap_shape& checked_shape(uint32_t type) {
    // This test comes before the lookup, keeping the index inside the table.
    if (type >= UNDEFINED) raise_error_arg(E_UNDEF, 0);
    const s_swap_shape& shape = swap_shapes[type];
    if (shape.unit == 0) raise_error_arg(E_INVTYPE, 0);
    return shape;
}

void swap_run(const s_swap_shape& shape, int64_t count, const void* source, void* target) {
    if (count <= 0) return;
    const auto* s = static_cast<const unsigned char*>(source);
    auto* t = static_cast<unsigned char*>(target);
    // Three elements of shape {4, 2} make 6 units, or 24 bytes.
    const int64_t units = count * shape.per_element;
    switch (shape.unit) {
    case 1:
        // memcpy must not be given overlapping areas, so equal buffers are skipped.
        if (s != t) std::memcpy(t, s, size_t(units));
        break;
    case 2: swap_units<uint16_t>(units, s, t); break;
    case 4: swap_units<uint32_t>(units, s, t); break;
    default: swap_units<uint64_t>(units, s, t); break;
    }
}

}  // namespace

void swap_element_bytes(uint32_t type, int64_t count, const void* source, void* target) {
    swap_run(checked_shape(type), count, source, target);
}

void swap_element_bytes_in_place(uint32_t type, int64_t count, void* data) {
    swap_run(checked_shape(type), count, data, data);
}

}  // namespace tl
