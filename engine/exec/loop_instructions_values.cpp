// The array constructors [a, b, ...] and [start:end:step], and the pointer dereference *p.
#include "exec/loop_instructions.h"

#include "convert/convert_drivers.h"
#include "core/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/index_fill.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"
#include "subscript/subscript_cells.h"

#include <vector>

namespace tl::loop_ops {

namespace {

c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

struct s_local_cell {
    c_data cell;
    s_local_cell() = default;
    s_local_cell(const s_local_cell&) = delete;
    s_local_cell& operator=(const s_local_cell&) = delete;
    ~s_local_cell() { cell.undef(); }
};

bool is_null_value(const c_data& c) { return (c.flags & 0x1ffu) == c_data::FLAGS_NULL; }

}  // namespace

void concatenate_values(uint32_t n, c_data* const* values_in, c_data& result_in, int32_t level) {
    struct s_item {
        c_data* cell;
        int32_t position;
    };
    std::vector<s_item> items;
    items.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        c_data& v = follow(*values_in[k]);
        if (v.is_assoc()) raise_error_arg(E_NOASSOC, int32_t(k) + 1);
        if (!is_null_value(v)) items.push_back({&v, int32_t(k) + 1});
    }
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
        if (joined == UNDEFINED) raise_error_arg(E_INVTYPE, items[k].position);
        if (joined == STRUCT && !first.desc()->same_layout(*v.desc())) raise_error_arg(E_INVTYPE, items[k].position);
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
            s_local_cell scalar;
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
    std::vector<int64_t> extents(rank);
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

    // Built aside: the result may be one of the elements.
    s_local_cell work;
    c_data& out = work.cell;
    const uint32_t kept = count_without_trailing_ones(rank, extents.data());
    c_struct_desc* desc = type == STRUCT ? first.desc() : nullptr;
    if (type == STRUCT)
        out.set_struct_array_dims(desc, kept, extents.data());
    else
        out.make_array_extents_typed(type, 0, nullptr, kept, extents.data(), false);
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
    if (type == BYTE && first.is_boolean())
        out.flags = (out.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    result.move(out);
    consume();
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
        s_local_cell single[3];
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
