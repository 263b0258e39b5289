// The copies of values into and out of container cells, with the common case inline: a plain
// number scalar (no owned data, no template, no reference) is copied word for word, as the
// general assign does for it; everything else takes the general road.
#pragma once

#include "core/data_cell.h"
#include "core/type_table.h"

namespace tl {

// A defined scalar of a number type (codes 0 to 11) that owns nothing and describes nothing.
inline bool is_plain_number_scalar(const c_data& c) {
    constexpr uint32_t general = c_data::ARRAY | c_data::REF | c_data::ASSOC | c_data::DTOR | c_data::TEMPLATE |
                                 c_data::VIEW | c_data::SHMEM;
    return (c.flags & (general | c_data::SCALAR)) == c_data::SCALAR && c.type() < STRING;
}

// The low flag bits a copy of a plain number takes: a boolean BYTE arrives as one.
inline uint32_t plain_copy_bits(uint32_t from) {
    uint32_t bits = from & c_data::LOW_MASK;
    if ((from & 0x5f) == 0x40) bits = (bits & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    return bits;
}

// to.assign(from) when to holds nothing of its own (a fresh or !NULL cell), !NULL for undefined.
inline void copy_into_empty(c_data& to, const c_data& from) {
    if (is_plain_number_scalar(from) && !(to.flags & (c_data::DTOR | c_data::REF))) {
        to.flags = plain_copy_bits(from.flags) | (to.flags & c_data::PLACE_MASK);
        to.aux = from.aux;
        to.pointer_word = from.pointer_word;
        to.value = from.value;
        return;
    }
    if (!from.is_defined()) to.set_null();
    else to.assign(from);
}

// A copy of a container's value handed out: a copy made aside (!NULL for undefined), then moved
// into out, so out may hold the container itself.
inline void copy_out_of_container(const c_data& from, c_data& out) {
    if (is_plain_number_scalar(from)) {
        const uint32_t bits = plain_copy_bits(from.flags);
        const uint32_t aux = from.aux;
        void* const word = from.pointer_word;
        const u_cell_payload payload = from.value;
        out.release();
        out.flags = bits | (out.flags & c_data::PLACE_MASK);
        out.aux = aux;
        out.pointer_word = word;
        out.value = payload;
        return;
    }
    c_data copy;
    if (from.is_defined()) copy.assign(from);
    else copy.set_null();
    out.move(copy);
}

}  // namespace tl
