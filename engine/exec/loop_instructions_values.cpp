// The array constructors [a, b, ...] and [start:end:step], and the pointer dereference *p.
#include "exec/loop_instructions.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/index_fill.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/number_bytes.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"
#include "subscript/subscript_cells.h"

#include <cstring>
#include <span>
#include <vector>

namespace tl::loop_ops {

namespace {

c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

bool is_null_value(const c_data& c) { return (c.flags & 0x1ffu) == c_data::FLAGS_NULL; }

// A zero increment is refused as a stride before the range is built.
bool is_zero_increment(const c_data& step) {
    const subscript_detail::s_type_desc s(step);
    double parts[2] = {1, 1};
    convert_element_typed(s.type, s.sub, s.desc, DCOMPLEX, 0, nullptr, step.address(), parts);
    return parts[0] == 0 && parts[1] == 0;
}

// x = [x, y, ...] along the last dimension of x (or beyond): the other elements go after x's own
// data, in its block when it has the room, else in a block grown by half again as much, so that
// appending in a loop costs amortised time linear in what is appended. Plain data is converted
// straight into place; texts and heap handles are first copied aside (all that can fail) and then
// moved in byte by byte, ownership included.
template <class Item>
bool append_in_place(const Item* items, size_t n_items, int32_t type, uint32_t rank, uint32_t along,
                     const int64_t* extents) {
    c_data& x = *items[0].cell;
    constexpr uint32_t owned = c_data::ARRAY | c_data::ALLOC | c_data::DTOR;
    if ((x.flags & owned) != owned || (x.flags & (c_data::NOT_OWNED | c_data::FIXED_MASK)) != 0) return false;
    if (x.type() != type || !x.dims || !x.value.block.data) return false;
    const bool plain = type_has(type, TYPE_PLAIN);
    if (!plain && type != STRING && type != POINTER && type != OBJREF) return false;
    if (x.subkind() != 0 && !x.is_boolean()) return false;  // comparison results come out plain
    if (x.dims->n_dims > along + 1) return false;  // only when joining along x's last dimension or beyond
    const int64_t size = type_size(type);
    int64_t count = 1;
    for (uint32_t d = 0; d < rank; ++d) count *= extents[d];
    const int64_t old_count = x.dims->count;

    s_scoped_cell tail;  // the other elements in x's type, for texts and handles
    if (!plain) {
        tail.cell.make_vector(type, count - old_count, false);
        int64_t offset = 0;
        for (size_t k = 1; k < n_items; ++k) {
            const c_data& v = *items[k].cell;
            const subscript_detail::s_type_desc s(v);
            const int64_t n = v.n_elements();
            char* at = static_cast<char*>(tail.cell.address()) + offset * size;
            if (s.type == type)
                copy_elements(type, nullptr, n, size, v.address(), at);
            else
                convert_elements_typed(n, s.type, s.sub, s.desc, type, 0, nullptr, v.address(), at);
            offset += n;
        }
    }

    const uint64_t need = uint64_t(count) * uint64_t(size);
    char* block = static_cast<char*>(x.value.block.data);
    const bool fits = need <= mem_block_size(block);
    char* to = fits ? block : static_cast<char*>(mem_alloc_bytes(size_t(need + need / 2)));
    if (!fits) std::memcpy(to, block, size_t(old_count * size));
    if (plain) {
        // Elements that are x itself still read the old block. A failed conversion leaves x as it was.
        try {
            int64_t offset = old_count;
            for (size_t k = 1; k < n_items; ++k) {
                const c_data& v = *items[k].cell;
                const subscript_detail::s_type_desc s(v);
                const int64_t n = v.n_elements();
                const char* from = &v == &x ? block : static_cast<const char*>(v.address());
                convert_elements_typed(n, s.type, s.sub, s.desc, type, x.subkind(), nullptr, from,
                                       to + offset * size);
                offset += n;
            }
        } catch (...) {
            if (!fits) mem_free(to);
            throw;
        }
    } else {
        // The tail's texts and handles change owner; its emptied elements release nothing.
        const size_t bytes = size_t((count - old_count) * size);
        std::memcpy(to + old_count * size, tail.cell.address(), bytes);
        std::memset(tail.cell.address(), 0, bytes);
    }
    if (!fits) {
        x.value.block.data = to;
        mem_free(block);
    }
    const uint32_t kept = count_without_trailing_ones(rank, extents);
    c_dims shape;
    shape.set_extents(kept, extents, count);
    x.dims->assign(shape);
    return true;
}

}  // namespace

void concatenate_values(uint32_t n, c_data* const* values_in, c_data& result_in, int32_t level) {
    struct s_item {
        c_data* cell;
        int32_t position;
    };
    // Most constructors have a few elements: their list stays on the stack.
    constexpr uint32_t held = 16;
    s_item held_items[held];
    std::vector<s_item> more;
    if (n > held) more.resize(n);
    s_item* const item_block = n > held ? more.data() : held_items;
    size_t item_count = 0;
    for (uint32_t k = 0; k < n; ++k) {
        c_data& v = follow(*values_in[k]);
        if (v.is_assoc()) raise_error_arg(E_NOASSOC, int32_t(k) + 1);
        if (!is_null_value(v)) item_block[item_count++] = {&v, int32_t(k) + 1};
    }
    const std::span<s_item> items(item_block, item_count);
    c_data& result = follow(result_in);
    auto consume = [&] {
        for (uint32_t k = 0; k < n; ++k) values_in[k]->undef_temp_unless(&result);
    };
    if (items.empty()) {
        result.set_null();
        consume();
        return;
    }

    // The result type: the promotion of every element's type; structures of one layout.
    const c_data& first = *items[0].cell;
    if (!first.is_defined()) raise_error_arg(E_UNDEF, items[0].position);
    int32_t type = first.type();
    for (size_t k = 1; k < items.size(); ++k) {
        const c_data& v = *items[k].cell;
        if (!v.is_defined()) raise_error_arg(E_UNDEF, items[k].position);
        const int32_t joined = promote_types(type, v.type());
        // The element that does not join the others is named, with its type.
        const char* v_type = message_type_name(v.flags);
        if (joined == UNDEFINED) raise_error_arg_text(E_INVTYPE, items[k].position, v_type);
        if (joined == STRUCT && !first.desc()->same_layout(*v.desc()))
            raise_error_arg_text(E_INVTYPE, items[k].position, v_type);
        type = joined;
    }

    if (items.size() == 1) {
        c_data& only = *items[0].cell;
        if (&only != &result) {
            if (only.is_temp())
                result.move(only);
            else
                result.assign(only);
        }
        if (!result.is_array()) {
            s_scoped_cell scalar;
            scalar.cell.move(result);
            set_array_from_scalar(result, scalar.cell);
        }
        consume();
        return;
    }

    // Shape: the first element's extents, padded with 1, and the sum of the extents at `level`.
    const uint32_t along = uint32_t(level > 0 ? level - 1 : 0);
    const uint32_t first_rank = first.is_array() ? first.dims->n_dims : 0;
    const uint32_t rank = along + 1 > first_rank ? along + 1 : first_rank;
    auto extent_of = [](const c_data& v, uint32_t d) -> int64_t {
        return v.is_array() && d < v.dims->n_dims ? v.dims->extent(d) : 1;
    };
    c_extent_scratch extent_block(rank);
    int64_t* const extents = extent_block.data();
    for (uint32_t d = 0; d < rank; ++d) extents[d] = extent_of(first, d);
    int64_t total_along = 0;
    for (const s_item& item : items) {
        const c_data& v = *item.cell;
        const uint32_t own_rank = v.is_array() ? count_without_trailing_ones(v.dims->n_dims, v.dims->extents()) : 1;
        if (own_rank > rank) raise_error_arg(E_DIMMANY, item.position);
        for (uint32_t d = 0; d < rank; ++d)
            if (d != along && extent_of(v, d) != extents[d]) raise_error_arg(E_SIZE, item.position);
        total_along += extent_of(*item.cell, along);
    }
    extents[along] = total_along;
    int64_t below = 1, above = 1;
    for (uint32_t d = 0; d < along; ++d) below *= extents[d];
    for (uint32_t d = along + 1; d < rank; ++d) above *= extents[d];

    if (&result == items[0].cell && append_in_place(items.data(), items.size(), type, rank, along, extents)) {
        consume();
        return;
    }

    // Built aside: the result may be one of the elements.
    s_scoped_cell work;
    c_data& out = work.cell;
    const uint32_t kept = count_without_trailing_ones(rank, extents);
    c_struct_desc* desc = type == STRUCT ? first.desc() : nullptr;
    if (type == STRUCT)
        out.set_struct_array_dims(desc, kept, extents);
    else
        out.make_array_extents_typed(type, 0, nullptr, kept, extents, true);  // every element is written
    // A BYTE result led by a boolean is a boolean: every element goes in as 0 or 1.
    if (type == BYTE && first.is_boolean())
        out.flags = (out.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    const subscript_detail::s_type_desc t(out);
    char* to = static_cast<char*>(out.address());
    int64_t offset = 0;  // along the joined dimension
    for (const s_item& item : items) {
        const c_data& v = *item.cell;
        const subscript_detail::s_type_desc s(v);
        const int64_t run = below * extent_of(v, along);
        const char* from = static_cast<const char*>(v.address());
        for (int64_t r = 0; r < above; ++r) {
            char* at = to + (r * below * total_along + offset * below) * t.size;
            convert_elements_typed(run, s.type, s.sub, s.desc, t.type, t.sub, t.desc, from + r * run * s.size, at);
        }
        offset += extent_of(v, along);
    }
    result.move(out);
    consume();
}

bool append_one_number(c_data& x_in, c_data& y_in, c_data& result_in) {
    // The cells the operands stand for, looked at without using up a temporary's reference: the
    // general road, which consumes those as it reads them, takes every operand that holds one.
    auto held = [](c_data& cell) -> c_data* {
        if (!cell.is_ref()) return &cell;
        return cell.storage_kind() == STORAGE_TEMP ? nullptr : cell.target;
    };
    c_data* const x_cell = held(x_in);
    c_data* const y_cell = held(y_in);
    if (!x_cell || !y_cell || x_cell != held(result_in)) return false;
    c_data& x = *x_cell;
    constexpr uint32_t owned = c_data::ARRAY | c_data::ALLOC | c_data::DTOR;
    constexpr uint32_t refused = c_data::NOT_OWNED | c_data::FIXED_MASK | c_data::ASSOC | c_data::SUBKIND_MASK;
    if ((x.flags & (owned | refused)) != owned) return false;
    const int32_t type = x.type();
    c_dims* const dims = x.dims;
    if (!type_has(type, TYPE_PLAIN) || !dims || dims->n_dims != 1 || !x.value.block.data) return false;
    c_data& y = *y_cell;
    constexpr uint32_t single = c_data::SCALAR | c_data::ARRAY | c_data::UNDEF | c_data::ASSOC;
    if (&y == &x || (y.flags & single) != c_data::SCALAR) return false;
    const int32_t y_type = y.type();
    if (!type_has(y_type, TYPE_PLAIN) || promote_types(type, y_type) != type) return false;
    const int64_t size = type_size(type);
    const int64_t old_count = dims->count;
    const uint64_t need = uint64_t(old_count + 1) * uint64_t(size);
    char* block = static_cast<char*>(x.value.block.data);
    const bool fits = need <= mem_block_size(block);
    char* to = fits ? block : static_cast<char*>(mem_alloc_bytes(size_t(need + need / 2)));
    if (!fits) std::memcpy(to, block, size_t(old_count * size));
    char* at = to + old_count * size;
    if (y_type == type && y.subkind() == 0) {
        copy_number_bytes(at, y.address(), size);
    } else {
        const subscript_detail::s_type_desc s(y);
        try {
            convert_elements_typed(1, s.type, s.sub, s.desc, type, 0, nullptr, y.address(), at);
        } catch (...) {
            if (!fits) mem_free(to);
            throw;
        }
    }
    if (!fits) {
        x.value.block.data = to;
        mem_free(block);
    }
    // The shape append_in_place gives: one dimension.
    if (dims->data == dims->inline_words) {
        dims->data[0] = old_count + 1;
        dims->data[1] = 1;
        dims->data[2] = 1;
        dims->count = old_count + 1;
    } else {
        dims->set_1d(old_count + 1);
    }
    x_in.undef_temp_unless(&x);
    y_in.undef_temp_unless(&x);
    return true;
}

void make_range_values(uint32_t n, c_data* const* values_in, c_data& result_in) {
    if (n < 2 || n > 3) raise_error(E_INTERN);
    c_data* values[3] = {};
    bool null = false;
    for (uint32_t k = 0; k < n; ++k) {
        c_data& v = follow(*values_in[k]);
        if (v.is_assoc()) raise_error_arg(E_NOASSOC, int32_t(k) + 1);
        values[k] = &v;
        null = null || is_null_value(v);
    }
    c_data& result = follow(result_in);
    if (null) {
        result.set_null();
    } else {
        // One-element arrays stand for their element.
        s_scoped_cell single[3];
        int32_t type = -1;
        for (uint32_t k = 0; k < n; ++k) {
            c_data& v = *values[k];
            const int32_t position = int32_t(k) + 1;
            if (!v.is_defined()) raise_error_arg(E_UNDEF, position);
            if (v.is_array()) {
                if (v.n_elements() != 1) raise_error_arg(E_SCALAR, position);
                take_single_element(v, single[k].cell);
                values[k] = &single[k].cell;
            }
            const int32_t t = values[k]->type();
            if (!type_has(t, TYPE_NUMERIC) && t != STRING) raise_error_arg(E_NUMSTR, position);
            type = k == 0 ? t : promote_types(type, t);
        }
        if (values[0]->type() == STRING) type = STRING;
        if (n == 3 && is_zero_increment(*values[2])) raise_error_arg(E_STRIDE, 3);
        make_range(result, type, *values[0], *values[1], n == 3 ? values[2] : nullptr);
    }
    for (uint32_t k = 0; k < n; ++k) values_in[k]->undef_temp_unless(&result);
}

void dereference(c_machine& m, c_data& pointer_in, c_data& result_in) {
    c_data& p = follow(pointer_in);
    if (p.is_assoc()) raise_error_arg(E_NOASSOC, 1);
    if (!p.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (!p.is_scalar() || p.type() != POINTER) raise_error_arg_text(E_SCALAR_TYPE, 1, "POINTER");
    const s_heap_handle h = p.value.handle;
    if (h.id == 0) raise_error_arg(E_NULLPTR, 1);
    if (!m.heap || !m.heap->is_valid(h.slot, h.id)) raise_error_arg(E_INVPTR, 1);
    c_data& target = m.heap->cell(h.slot);
    c_data& result = follow(result_in);
    if (!p.is_temp()) {
        result.set_ref(&target);
        return;
    }
    // A temporary pointer (PTR_NEW(...) in the same expression) gives up its reference here; it
    // is forgotten first, since the result may be the same cell.
    const bool only_reference = m.heap->slot(h.slot).count == 1;
    p.forget();
    if (only_reference)
        result.move(target);
    else
        result.set_ref(&target);
    m.heap->release_slot(h.slot);
}

}  // namespace tl::loop_ops
