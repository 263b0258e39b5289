// Subscripted writes: a[...] = v and structure tag stores.
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "convert/truth_values.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "subscript/element_mover.h"
#include "subscript/subscript_cells.h"
#include "subscript/subscript_hooks.h"
#include "subscript/subscript_list.h"

namespace tl {

using namespace subscript_detail;

namespace {

// A copy of the value holding only 0 and 1, for a boolean target.
void make_boolean_copy(const c_data& value, c_data& out) {
    const int64_t n = value.n_elements();
    // One element always becomes a scalar, even from an array, and a scalar value never has its
    // dims read.
    if (value.is_scalar() || n == 1) out.make_scalar(BYTE, c_data::SUBKIND_BOOLEAN, nullptr);
    else out.make_array_typed(BYTE, c_data::SUBKIND_BOOLEAN, nullptr, *value.dims, true);
    elements_to_boolean(n, uint32_t(value.type()), value.address(), static_cast<uint8_t*>(out.address()));
}

}  // namespace

// Stores a value into a tag or into the selected elements of source. The value may be replaced
// several times on the way, by a boolean copy, a private copy and a converted copy, and the last
// one reaches scatter_driver through result. All checks and conversions here come before the first
// element is stored.
void c_subscript::subscript_write(c_data& value_in, int32_t skip_chain) {
    // These cells are declared at function level because value may point into one of them until
    // the store is done.
    s_scoped_cell boolean_copy, own_copy, converted;
    // In tag mode a result that is already set takes precedence over the argument.
    c_data* value = mode != 0 && result ? result : &value_in;
    if (!value->is_defined()) raise_error_arg(E_UNDEF, 0);
    if (!source->is_defined()) raise_error_arg(E_UNDEF, 0);

    if (mode != 0) {
        if (source->is_boolean() && !value->is_boolean()) {
            make_boolean_copy(*value, boolean_copy.cell);
            value = &boolean_copy.cell;
        }
        if (!type_has(source->type(), TYPE_CLASSED)) raise_error(E_STRUCT);
        c_data* structure = source;
        // An object reference is followed to the instance structure that holds its tags.
        if (source->type() == OBJREF) structure = subscript_hooks.object_instance(object_handle(*source), 0);
        store_tag(*structure, uint32_t(tag), *value);
        reset();
        return;
    }

    // Nothing to resolve would leave the extents of an earlier operation in charge.
    if (count == 0) raise_error(E_ARGFEW);
    // A true return means the container hook has done the whole store.
    if (!skip_chain && subscript_hooks.container_write(*this, *value)) return;
    // The chain may have reached an element: it is the target from here on, booleans included.
    if (!source->is_defined()) raise_error_arg(E_UNDEF, 0);
    if (source->is_boolean() && !value->is_boolean()) {
        make_boolean_copy(*value, boolean_copy.cell);
        value = &boolean_copy.cell;
    }
    // Resolved only after the hook, which may have changed source; positions must be worked out
    // against the shape of the final target.
    resolve(-1);

    // Index lists do not select the elements in their own order: store from a copy of the value.
    if (value == source && index_arrays > 0) {
        // Example: with a = [7,8], a[[1,0]] = a read in place would write 7 to a[1], then read
        // that 7 back for a[0], giving [7,7]. From the copy it gives [8,7].
        own_copy.cell.assign(*value);
        value = &own_copy.cell;
    }

    result = value;
    find_ranges();
    const s_type_desc t(*source);
    const s_type_desc s(*value);
    if (t.type == STRUCT) run2 = -1;
    if (t.type == STRUCT && s.type == STRUCT) {
        // Two structures must agree in layout before any element is moved between them.
        if (!t.desc->same_layout(*s.desc)) raise_error(E_DIFFST);
    } else if (s.type == STRUCT) {
        raise_error(E_NOSTRUCT);
    }

    const int64_t n = value->n_elements();
    // A value of one element is reduced to a scalar, even when it comes as an array, so it is
    // broadcast: a[0:4] = [7] sets all five elements. A scalar that already has the target's type
    // is used as it is.
    if (value->is_scalar() || n == 1) {
        if (value->is_array() || s.type != t.type) {
            converted.cell.make_scalar(t.type, t.sub, t.desc);
            convert_element_typed(s.type, s.sub, s.desc, t.type, t.sub, t.desc, value->address(),
                                  converted.cell.address());
            value = &converted.cell;
        }
    } else if (s.type != t.type) {
        if (t.type == STRUCT) converted.cell.set_struct_array_like(t.desc, *value->dims);
        else converted.cell.make_array_typed(t.type, t.sub, nullptr, *value->dims, false);
        void* out = converted.cell.address();
        if (source->is_boolean()) elements_to_boolean(n, uint32_t(s.type), value->address(), static_cast<uint8_t*>(out));
        else convert_elements(n, s.type, value->address(), t.type, out);
        value = &converted.cell;
    }
    // Set again because conversion may have replaced the value, and scatter_driver reads result.
    result = value;

    // An array stored at an all-scalar position takes that position as its first corner and
    // spreads from there.
    if (value->is_array() && (flags & SUBLIST_ALL_SCALARS)) widen_scalars(*value);
    scatter_driver();
    reset();
}

// Turns scalar positions into ranges the size of the value. Position 2,1 with a 3 by 2 value
// becomes 2..4 and 1..2, with extents 3,2 and product 6. extents must still hold the positions
// resolve left there. The new ends are not compared with the target here; scatter_driver does
// that.
void c_subscript::widen_scalars(const c_data& value) {
    const c_dims& vd = *value.dims;
    int64_t product = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t p = extents[i];
        // Subscripts beyond the value's rank stay on one position. Value dimensions beyond the
        // subscripts are not covered, so if they hold more than one element the size check in
        // scatter_driver raises E_SIZE.
        const int64_t e = i < vd.n_dims ? p + vd.extent(i) - 1 : p;
        c_subscript_dim& d = dims[i];
        d.release_indices();
        d.first = d.start = p;
        d.end = e;
        d.stride = p < e ? 1 : 0;
        d.count = e - p + 1;
        d.kind = SUB_RANGE;
        extents[i] = d.count;
        product *= d.count;
    }
    extents[count] = product;
    // Replacing the flags outright drops the all-scalar mark, and zeroing scalars makes
    // scatter_driver run its size and range checks.
    flags = SUBLIST_WIDENED;
    scalars = 0;
    // The earlier find_ranges call stopped at the all-scalar flag and found no runs, so it has to
    // be repeated on the widened dims.
    find_ranges();
    if (source->type() == STRUCT) run2 = -1;
}

// Stores result into the selected elements of source, the counterpart of gather_driver. It needs
// resolved dims, current runs and, for kernel moves, a value of the target's type. A scalar value
// is repeated over the selection; an array value must match it in size.
void c_subscript::scatter_driver() {
    s_scoped_cell work;
    c_data* target = source;
    if (target->is_assoc()) raise_error(E_NOASSOC);
    const bool scalar_target = !target->is_array();
    if (scalar_target) {
        // For a scalar target the stores land in this wrapper, so each path that stores must end
        // with copy_back or the new value is lost.
        set_array_from_scalar(work.cell, *target);
        target = &work.cell;
    }
    const s_type_desc t(*target);
    c_data& v = *result;
    const s_type_desc vs(v);
    const bool scalar_value = !v.is_array();
    auto* target_data = static_cast<char*>(target->address());
    auto* value_data = static_cast<char*>(v.address());

    // A scalar target gets its one element back as a scalar of its own description.
    auto copy_back = [&] {
        if (!scalar_target) return;
        source->make_scalar(t.type, t.sub, t.desc);
        convert_element_typed(t.type, t.sub, t.desc, t.type, t.sub, t.desc, target_data, source->address());
    };

    if (scalar_value && (flags & SUBLIST_ALL_SCALARS)) {
        void* at = element_at(*target, count, extents.data, t.size);
        convert_element_typed(vs.type, vs.sub, vs.desc, t.type, t.sub, t.desc, value_data, at);
        copy_back();
        return;
    }

    if (!scalar_value && count != uint32_t(scalars)) {
        // Paired index lists select as many elements as the first list has, not the product:
        // a[[0,2],[1,3]] takes 2 values, not 4. Other selections multiply their extents.
        int64_t selected = extents[0];
        if (!(flags & SUBLIST_ALL_INDEX_ARRAYS))
            for (uint32_t i = 1; i < count; ++i) selected *= extents[i];
        if (selected != v.n_elements()) raise_error(E_SIZE);
        // Widened ends were computed from the value's size and never clamped, so they are checked
        // here. Three elements stored from position 3 of a 5-element vector end at 5 and raise
        // E_RANGE.
        if (flags & SUBLIST_WIDENED) {
            const uint32_t rank = target->dims->n_dims;
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t end = dims[i].end;
                if (i < rank) {
                    const int64_t limit = count == 1 ? target->dims->count : target->dims->extent(i);
                    if (end >= limit) raise_error(E_RANGE);
                } else if (end != 0) {
                    raise_error(E_RANGE);
                }
            }
        }
        if (&v == source) {
            // A value stored into part of itself: only a store onto itself, which changes nothing.
            for (uint32_t i = 0; i < count; ++i)
                if (dims[i].start != 0) raise_error(E_RANGE);
            return;
        }
    }

    gather_args g{};
    if (flags & SUBLIST_ALL_INDEX_ARRAYS) {
        const int64_t m = dims[0].count;
        if (count == 1) {
            // Linear positions: one pass of the index-list kernel.
            setup_runs(*this, *target, g);
            g.target_at = target_data;
            g.values_at = value_data;
            g.count1 = m;
            g.step1 = 1;
            g.scale1 = 1;
            g.indices1 = dims[0].indices;
            g.count2 = 1;
            if (scalar_value) broadcast_kernel<RUN_LIST_FIRST, RUN_NONE>(g);
            else scatter_kernel<RUN_LIST_FIRST, RUN_NONE>(g);
        } else {
            for (int64_t i = 0; i < m; ++i) {
                // List entry i of each subscript together names one target element, which receives
                // value i. Where a position is repeated, the later value stays.
                for (uint32_t j = 0; j < count; ++j) extents[j] = dims[j].indices[i];
                void* at = element_at(*target, count, extents.data, t.size);
                const void* from = scalar_value ? value_data : value_data + i * vs.size;
                convert_element_typed(vs.type, vs.sub, vs.desc, t.type, t.sub, t.desc, from, at);
            }
        }
        copy_back();
        return;
    }

    const int32_t index = setup_runs(*this, *target, g);
    // Both tables are indexed by the run layout setup_runs reports; broadcast repeats one value
    // where scatter reads consecutive ones.
    const mover_kernel kernel = scalar_value ? broadcast_kernel_table[index] : scatter_kernel_table[index];
    if (index != 0 && !kernel) raise_error(E_NEVER);
    const int64_t total = extents[count];
    const int64_t per_call = g.count1 * g.count2;
    int64_t done = 0;
    int64_t offset = 0;
    while (done < total) {
        load_positions(*this);
        void* at = element_at(*target, count, extents.data, t.size);
        // A scalar value is read from the same address on every pass.
        char* from = scalar_value ? value_data : value_data + offset;
        if (index == 0) {
            convert_element_typed(vs.type, vs.sub, vs.desc, t.type, t.sub, t.desc, from, at);
        } else {
            g.target_at = at;
            g.values_at = from;
            kernel(g);
        }
        done += per_call;
        offset += per_call * t.size;
        if (!advance_positions(*this)) break;
    }
    copy_back();
}

}  // namespace tl
