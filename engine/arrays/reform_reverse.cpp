/*
 * Gives an array new dimensions, or reverses the order of its elements along one dimension.
 * Reshaping touches only the dimension record, after the argument has been moved or copied into
 * the working cell where needed. Reversal describes the array as inner, extent and outer counts
 * and hands these to a kernel chosen by type code, which either copies in reverse or swaps pairs
 * in place. The choice depends on who owns the elements and whether they are plain.
 */
#include "arrays/reform_reverse.h"

#include "arrays/element_runs.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/executor_services.h"
#include "ops/driver_helpers.h"

#include <cstring>
#include <utility>

namespace tl {

const char* const kw_reform[] = {"overwrite", nullptr};
const char* const kw_reverse[] = {"overwrite", nullptr};

namespace {

template <size_t S>
using unit = s_bytes<S>;

// The geometry travels in the result slot of the kernel arguments, so that slot must be set before
// a kernel is called.
const s_reverse_geometry& geometry_of(const kernel_args* k) {
    return *static_cast<const s_reverse_geometry*>(k->result);
}

template <size_t S>
void copy_block(const unit<S>* from, unit<S>* to, int64_t n) {
    std::memcpy(to, from, size_t(n) * S);
}

template <size_t S>
void swap_blocks(unit<S>* a, unit<S>* b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) std::swap(a[i], b[i]);
}

// Block b of a slab lands at w - 1 - b: with w 3, blocks 0, 1, 2 go to 2, 1, 0. Items write
// separate blocks, so any range given by first and count can run by itself. Source and destination
// must not overlap.
template <size_t S>
void reverse_copy(const kernel_args* k) {
    const s_reverse_geometry& g = geometry_of(k);
    const auto* src = static_cast<const unit<S>*>(k->a);
    auto* dst = static_cast<unit<S>*>(k->b);
    const int64_t w = g.extent, in = g.inner;
    for (int64_t item = k->first; item < k->first + k->count; ++item) {
        if (g.outer > 1) {
            const unit<S>* s = src + item * w * in;
            unit<S>* d = dst + item * w * in;
            if (in == 1)
                for (int64_t j = 0; j < w; ++j) d[w - 1 - j] = s[j];
            else
                for (int64_t b = 0; b < w; ++b) copy_block<S>(s + b * in, d + (w - 1 - b) * in, in);
        } else if (in == 1) {
            dst[w - 1 - item] = src[item];
        } else {
            copy_block<S>(src + item * in, dst + (w - 1 - item) * in, in);
        }
    }
}

// h rounds down, so the middle block of an odd extent stays put. When outer is 1, an item is a
// pair and the items must stay below h; going on to w would swap every pair back.
template <size_t S>
void reverse_inplace(const kernel_args* k) {
    const s_reverse_geometry& g = geometry_of(k);
    auto* data = static_cast<unit<S>*>(k->a);
    const int64_t w = g.extent, in = g.inner, h = w / 2;
    for (int64_t item = k->first; item < k->first + k->count; ++item) {
        if (g.outer > 1) {
            unit<S>* s = data + item * w * in;
            for (int64_t b = 0; b < h; ++b) swap_blocks<S>(s + b * in, s + (w - 1 - b) * in, in);
        } else {
            swap_blocks<S>(data + item * in, data + (w - 1 - item) * in, in);
        }
    }
}

// Kernels by element size; the type list fixes each row's size.
#define TL_REVERSE_TYPES(X) \
    X(1) X(1) X(2) X(2) X(4) X(4) X(4) X(8) X(8) X(8) X(8) X(16)
// Each list entry expands to one row, so position in the list is the type code and repeated sizes
// must stay.
#define TL_COPY_ROW(size) &reverse_copy<size>,
#define TL_INPLACE_ROW(size) &reverse_inplace<size>,

}  // namespace

const std::array<element_kernel, 16> reverse_copy_kernels = {
    TL_REVERSE_TYPES(TL_COPY_ROW) nullptr, nullptr, nullptr, nullptr};
// Strings relocate as bytes and handles keep their counts, so exchanges are byte exchanges.
const std::array<element_kernel, 16> reverse_inplace_kernels = {
    TL_REVERSE_TYPES(TL_INPLACE_ROW) &reverse_inplace<32>, &reverse_inplace_struct, &reverse_inplace<8>,
    &reverse_inplace<8>};

#undef TL_REVERSE_TYPES
#undef TL_COPY_ROW
#undef TL_INPLACE_ROW

// Structure sizes are known only at run time, so offsets are counted in bytes and each element is
// exchanged through one swapper shared by the whole call.
void reverse_inplace_struct(const kernel_args* k) {
    const s_reverse_geometry& g = geometry_of(k);
    auto* data = static_cast<uint8_t*>(k->a);
    c_block_swap swapper(g.elem_size);
    const int64_t w = g.extent, in = g.inner, h = w / 2, e = g.elem_size;
    auto exchange_blocks = [&](uint8_t* a, uint8_t* b) {
        for (int64_t i = 0; i < in; ++i) swapper.swap(a + i * e, b + i * e);
    };
    for (int64_t item = k->first; item < k->first + k->count; ++item) {
        if (g.outer > 1) {
            uint8_t* s = data + item * w * in * e;
            for (int64_t b = 0; b < h; ++b) exchange_blocks(s + b * in * e, s + (w - 1 - b) * in * e);
        } else {
            exchange_blocks(data + item * in * e, data + (w - 1 - item) * in * e);
        }
    }
}

namespace {

// With /OVERWRITE the result refers to a variable argument when it can, else holds a copy.
void hand_back_overwritten(c_arg& arg, c_data& worked) {
    // When the result cell is the worked cell, the answer is already in place.
    if (arg.result == &worked) return;
    if (arg.result->is_temp()) assign_or_move(*arg.result, worked);
    else arg.result->assign(worked);
}

}  // namespace

void sf_reform(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_REFORM");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    const bool overwrite = keyword_is_set(keyword_slot(arg, 0));
    // A null shape means no dimensions were given, and the unit dimensions are dropped instead.
    c_dims* shape = nullptr;
    if (arg.n_args >= 2) {
        shape = &scratch_dims(arg);
        dims_from_args(*shape, arg.n_args - 1, arg.args + 1, true, 2);
    }
    c_data* work = &a;
    // Without OVERWRITE the work happens in the result cell, so a variable keeps its old shape; a
    // temporary gives up its elements without a copy.
    if (!overwrite && arg.result != &a) {
        work = arg.result;
        if (a.is_temp()) work->move(a);
        else work->assign(a);
    }
    // A scalar becomes an array first, because the steps below work on its dimension record.
    if (work->is_scalar()) set_array_from_scalar(*work, *work);
    if (shape) {
        // The element count must match exactly: 12 elements can become 3 x 4 but not 3 x 5.
        if (shape->count != work->n_elements()) raise_error(E_SIZE);
        work->dims->assign(*shape);
    } else {
        work->dims->drop_unit_dims();
    }
    if (overwrite) hand_back_overwritten(arg, a);
}

void sf_reverse(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_REVERSE");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    // A scalar has no dimensions, so naming one for it raises the error below.
    const uint32_t n = a.is_array() ? a.dims->n_dims : 0;
    uint32_t dim = 0;
    if (arg.n_args >= 2) {
        dim = to_u4_strict(*arg.args[1], 2) - 1u;  // 0 wraps above every dimension
        if (dim >= n) raise_error_arg(E_INVDIM, 2);
    }
    // Storage and element kind are read now, because a temporary may be moved out of a further
    // down.
    const bool variable = storage_is_var(a.flags);
    // OVERWRITE counts only for variables; a temporary is reused by the move below anyway.
    const bool overwrite = variable && keyword_is_set(keyword_slot(arg, 0));
    const s_element_kind e = element_kind_of(a);

    c_data* work;
    bool copying = false;
    if (overwrite || arg.result == &a) {
        work = &a;
    } else if (variable && a.is_array() && e.plain) {
        // A variable's plain elements are written reversed in a single pass, instead of being
        // copied and then swapped.
        work = arg.result;
        copying = true;
    } else {
        work = arg.result;
        if (a.is_temp()) work->move(a);
        else work->assign(a);
    }
    // A temporary argument has moved into the result by now, so ask the working cell.
    if (!copying && work->is_scalar()) {
        if (overwrite) hand_back_overwritten(arg, a);
        return;
    }

    // While copying, the result has no shape yet, so the dimensions come from the argument.
    const c_dims& d = copying ? *a.dims : *work->dims;
    // For a 3 x 4 x 5 array and dimension index 1, inner is 3, extent 4 and outer 5.
    s_reverse_geometry g{1, d.extent(dim), 1, e.size};
    for (uint32_t i = 0; i < dim; ++i) g.inner *= d.extent(i);
    for (uint32_t i = dim + 1; i < d.n_dims; ++i) g.outer *= d.extent(i);

    if (copying) {
        work->make_array_typed(e.type, e.subkind, e.desc, *a.dims, true);
        // A dimension of extent 1 is its own reverse, but the new result still has to receive the
        // elements.
        if (g.extent == 1) {
            std::memcpy(work->address(), a.address(), size_t(a.n_elements() * e.size));
            return;
        }
    } else if (g.extent == 1) {
        if (overwrite) hand_back_overwritten(arg, a);
        return;
    }
    kernel_args k{};
    k.first = 0;
    k.result = &g;
    if (copying) {
        // With outer 1 and extent 5, copying has 5 blocks to place, while the in-place branch has
        // only 5 / 2 = 2 pairs to swap.
        k.count = g.outer > 1 ? g.outer : g.extent;
        k.a = a.address();
        k.b = work->address();
        reverse_copy_kernels[size_t(e.type)](&k);
    } else {
        k.count = g.outer > 1 ? g.outer : g.extent / 2;
        k.a = work->address();
        reverse_inplace_kernels[size_t(e.type)](&k);
    }
    // Comes after the kernel, so that a separate result cell receives the reversed elements.
    if (overwrite) hand_back_overwritten(arg, a);
}

}  // namespace tl
