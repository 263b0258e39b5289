// Subscripted reads: a[...] and structure tags as values.
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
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

constexpr uint32_t boolean_subkind_bits = c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;

}  // namespace

// Reads the selected tag or elements into result_cell. Tag mode ends after get_tag. Element mode
// depends on its order: resolve fills extents and flags, find_ranges uses them to pick the runs,
// the target is shaped from them, and gather_driver then fills the target through result.
void c_subscript::subscript_read(c_data& result_cell, int32_t skip_chain) {
    c_data* const original = source;
    s_scoped_cell scratch;

    if (mode != 0) {
        // Reading into the cell being read, as in a = a.tag, goes through the scratch cell,
        // because releasing result_cell first would destroy the structure that get_tag still has
        // to read.
        c_data* target = &result_cell == original ? &scratch.cell : &result_cell;
        if (!type_has(original->type(), TYPE_CLASSED)) raise_error(E_STRUCT);
        c_data* structure = original;
        if (original->type() == OBJREF) structure = subscript_hooks.object_instance(object_handle(*original), 0);
        get_tag(*structure, uint32_t(tag), *target);
        reset();
        if (target == &scratch.cell) {
            result_cell.release();
            result_cell.copy_cell(scratch.cell);
            // The scratch cell gives up its contents here, so its destructor does not release what
            // result_cell now holds.
            scratch.cell.forget();
        }
        return;
    }

    // Nothing to resolve would leave the extents of an earlier operation in charge of the shape.
    if (count == 0) raise_error(E_ARGFEW);
    // With skip_chain set, the container hook is not asked. Otherwise it gets the first chance,
    // and a true return means result_cell is already complete.
    if (skip_chain) {
        resolve(-1);
    } else {
        if (subscript_hooks.container_read(*this, result_cell)) return;
        resolve(-1);
    }
    find_ranges();
    const s_type_desc src(*source);
    // Structure elements move along one run at most. Clearing the second run leaves that dimension
    // to the position loop in gather_driver.
    if (src.type == STRUCT) run2 = -1;

    // The result is built aside when it would overwrite what is being read.
    c_data* target = &result_cell == original || &result_cell == source ? &scratch.cell : &result_cell;
    const c_dims* shape = element_shape();
    // Three shapes are possible: subscripts that are all scalars give a scalar, element_shape()
    // supplies the shape when it returns one, and otherwise the extents do, less their trailing
    // ones, so that 4,1,1 gives a vector of 4.
    if (flags & SUBLIST_ALL_SCALARS) {
        target->make_scalar(src.type, src.sub, src.desc);
    } else if (shape) {
        if (src.type == STRUCT) target->set_struct_array_like(src.desc, *shape);
        else target->make_array_typed(src.type, src.sub, nullptr, *shape, false);
    } else {
        const uint32_t n = count_without_trailing_ones(count, extents.data);
        if (src.type == STRUCT) target->set_struct_array_dims(src.desc, n, extents.data);
        else target->make_array_extents_typed(src.type, src.sub, nullptr, n, extents.data, false);
    }
    // Noted before the copy because source may be result_cell itself, whose old contents are gone
    // once it is released below.
    const bool boolean = source->is_boolean();
    result = target;
    gather_driver();
    reset();
    if (target == &scratch.cell) {
        result_cell.release();
        result_cell.copy_cell(scratch.cell);
        scratch.cell.forget();
    }
    // Only the subkind bits are replaced; the other flags of result_cell stay as the build left
    // them.
    if (boolean) result_cell.flags = (result_cell.flags & ~c_data::SUBKIND_MASK) | boolean_subkind_bits;
}

// Copies the selected elements of source into result, which must already have its type and shape,
// and relies on resolve and find_ranges having run. It has one path for a single element, one for
// index lists taken together, and one that steps a kernel over ranges.
void c_subscript::gather_driver() {
    s_scoped_cell work;
    const c_data* src = source;
    if (src->is_assoc()) raise_error(E_NOASSOC);
    // A scalar source is wrapped as an array so that the addressing below has dimensions to work
    // with. The wrapper lives in work until the copy is finished.
    if (!src->is_array()) {
        set_array_from_scalar(work.cell, *src);
        src = &work.cell;
    }
    const s_type_desc t(*src);
    c_data& out = *result;

    if (flags & SUBLIST_ALL_SCALARS) {
        out.make_scalar(t.type, t.sub, t.desc);
        // With all-scalar subscripts, extents holds positions instead of sizes, so it goes
        // straight to element_at.
        const void* at = element_at(*src, count, extents.data, t.size);
        convert_element_typed(t.type, t.sub, t.desc, t.type, t.sub, t.desc, at, out.address());
        return;
    }

    auto* out_data = static_cast<char*>(out.address());
    if (element_shape()) {
        const int64_t m = dims[0].count;
        if (count == 1) {
            // Linear positions: one pass of the index-list kernel.
            gather_args g{};
            setup_runs(*this, *src, g);
            g.source_at = const_cast<void*>(src->address());
            g.result_at = out_data;
            g.count1 = m;
            g.step1 = 1;
            g.scale1 = 1;
            g.indices1 = dims[0].indices;
            g.count2 = 1;
            gather_kernel<RUN_LIST_FIRST, RUN_NONE>(g);
            return;
        }
        // Several index lists are paired, not crossed: a[[0,2],[1,3]] reads the two elements (0,1)
        // and (2,3). Each pass overwrites extents with the next position.
        for (int64_t i = 0; i < m; ++i) {
            for (uint32_t j = 0; j < count; ++j) extents[j] = dims[j].indices[i];
            const void* at = element_at(*src, count, extents.data, t.size);
            convert_element_typed(t.type, t.sub, t.desc, t.type, t.sub, t.desc, at, out_data + i * t.size);
        }
        return;
    }

    gather_args g{};
    const int32_t index = setup_runs(*this, *src, g);
    // Index 0 selects the element-by-element conversion in the loop, so an empty table entry is an
    // error only for other indices.
    const mover_kernel kernel = gather_kernel_table[index];
    if (index != 0 && !kernel) raise_error(E_NEVER);
    // Taken before the loop, where extents starts to serve as the current position. For a 3 by 4
    // selection the total is 12, and a kernel that moves 3 elements per call is called 4 times.
    const int64_t total = extents[count];
    const int64_t per_call = g.count1 * g.count2;
    int64_t done = 0;
    int64_t offset = 0;
    while (done < total) {
        load_positions(*this);
        void* at = element_at(*src, count, extents.data, t.size);
        if (index == 0) {
            convert_element_typed(t.type, t.sub, t.desc, t.type, t.sub, t.desc, at, out_data + offset);
        } else {
            g.source_at = at;
            g.result_at = out_data + offset;
            kernel(g);
        }
        done += per_call;
        // The result is filled without gaps in the order the positions are visited, so its offset
        // grows by exactly what one call moved.
        offset += per_call * t.size;
        if (!advance_positions(*this)) break;
    }
}

}  // namespace tl
