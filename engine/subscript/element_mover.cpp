// Run dimensions and the outer walk shared by the read and write drivers.
#include "subscript/element_mover.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "subscript/subscript_list.h"

#include <initializer_list>

namespace tl {

namespace {

// The element stride of subscript dimension k in the indexed array: 1 with a single subscript
// (the array is addressed as a vector) and past the array's rank.
int64_t array_stride(const c_subscript& list, const c_data& indexed, int32_t k) {
    if (list.count == 1 || !indexed.is_array() || !indexed.dims) return 1;
    return uint32_t(k) < indexed.dims->n_dims ? indexed.dims->stride(uint32_t(k)) : 1;
}

struct s_run {
    int32_t kind;
    int64_t count, step, scale;
    const int64_t* indices;
};

s_run run_of(const c_subscript& list, const c_data& indexed, int32_t k) {
    // A missing run counts as one pass with no movement, so the other run needs no special case.
    if (k < 0) return {RUN_NONE, 1, 0, 0, nullptr};
    const c_subscript_dim& d = list.dims[uint64_t(k)];
    const int64_t stride = array_stride(list, indexed, k);
    if (d.kind == SUB_INDEX_LIST) {
        if (k == 0) return {RUN_LIST_FIRST, d.count, 1, 1, d.indices};
        return {RUN_LIST_LATER, d.count, 1, stride, d.indices};
    }
    // Contiguous needs both strides to be 1. An array stride of 10 with a subscript stride of 2
    // gives a strided run with a step of 20 elements.
    const int32_t kind = stride == 1 && d.stride == 1 ? RUN_CONTIGUOUS : RUN_STRIDED;
    return {kind, d.count, stride * d.stride, 1, nullptr};
}

}  // namespace

int32_t setup_runs(const c_subscript& list, const c_data& indexed, gather_args& g) {
    int32_t type;
    uint32_t sub;
    c_struct_desc* desc;
    int64_t size;
    describe(indexed, type, sub, desc, size);
    g.type = type;
    g.sub_kind = type == STRUCT ? int32_t(sub) : 0;
    g.desc = type == STRUCT ? desc : nullptr;
    g.elem_size = size;
    g.plain = type == STRUCT && desc && (desc->flags & STRUCT_PLAIN) ? 1 : 0;
    g.target_at = g.result_at = g.source_at = g.values_at = nullptr;
    const s_run a = run_of(list, indexed, list.run1);
    const s_run b = run_of(list, indexed, list.run2);
    g.count1 = a.count;
    g.step1 = a.step;
    g.scale1 = a.scale;
    g.indices1 = a.indices;
    g.count2 = b.count;
    g.step2 = b.step;
    g.scale2 = b.scale;
    g.indices2 = b.indices;
    // The kernel table index, with the second run's kind as the major digit: kinds 2 and 1 give 5
    // * 1 + 2 = 7.
    return 5 * b.kind + a.kind;
}

void load_positions(c_subscript& list) {
    for (uint32_t i = 0; i < list.count; ++i) {
        const c_subscript_dim& d = list.dims[i];
        // For an index list, first is a position in the list; for a range it is the subscript
        // itself.
        list.extents[i] = d.kind == SUB_INDEX_LIST ? d.indices[d.first] : d.first;
    }
    // A list run starts from 0 because its indices are handed over whole in setup_runs; keeping
    // the first one here would count it twice.
    for (int32_t k : {list.run1, list.run2})
        if (k >= 0 && list.dims[uint64_t(k)].kind == SUB_INDEX_LIST) list.extents[uint64_t(k)] = 0;
}

// Steps the dimensions above the runs like an odometer, lowest first. It changes only first, so
// the extents need load_positions again afterwards.
bool advance_positions(c_subscript& list) {
    const int32_t top = list.run2 >= 0 ? list.run2 : list.run1;
    for (uint32_t k = uint32_t(top + 1); k < list.count; ++k) {
        c_subscript_dim& d = list.dims[k];
        const int64_t next = d.first + d.stride;
        // The end is inclusive in both directions: first 2, stride 3 and end 8 visit 2, 5 and 8,
        // then carry into the next dimension.
        if ((d.stride > 0 && next <= d.end) || (d.stride < 0 && next >= d.end)) {
            d.first = next;
            for (uint32_t m = 0; m < k; ++m) list.dims[m].first = list.dims[m].start;
            return true;
        }
    }
    return false;
}

}  // namespace tl
