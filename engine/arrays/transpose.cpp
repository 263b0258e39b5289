#include "arrays/transpose.h"

#include "arrays/element_runs.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tl {

namespace {

constexpr int64_t tile = 32;

// result[i x d1 + j] = source[j x d0 + i], in tiles so both sides stay in cache.
template <size_t S>
void transpose_plain(const void* source, void* target, int64_t d0, int64_t d1) {
    const auto* s = static_cast<const s_bytes<S>*>(source);
    auto* t = static_cast<s_bytes<S>*>(target);
    for (int64_t j0 = 0; j0 < d1; j0 += tile) {
        const int64_t j1 = std::min(d1, j0 + tile);
        for (int64_t i0 = 0; i0 < d0; i0 += tile) {
            const int64_t i1 = std::min(d0, i0 + tile);
            for (int64_t i = i0; i < i1; ++i)
                for (int64_t j = j0; j < j1; ++j) t[i * d1 + j] = s[j * d0 + i];
        }
    }
}

void transpose_matrix(const s_element_kind& e, const void* source, void* target, int64_t d0, int64_t d1) {
    if (e.plain) {
        switch (e.size) {
            case 1: return transpose_plain<1>(source, target, d0, d1);
            case 2: return transpose_plain<2>(source, target, d0, d1);
            case 4: return transpose_plain<4>(source, target, d0, d1);
            case 8: return transpose_plain<8>(source, target, d0, d1);
            case 16: return transpose_plain<16>(source, target, d0, d1);
            default: break;
        }
    }
    const auto* s = static_cast<const uint8_t*>(source);
    auto* t = static_cast<uint8_t*>(target);
    for (int64_t i = 0; i < d0; ++i)
        for (int64_t j = 0; j < d1; ++j) copy_run(e, 1, s + (j * d0 + i) * e.size, t + (i * d1 + j) * e.size);
}

// Square matrices in place: elements exchanged as bytes, so texts and handles keep their owners.
void transpose_square(const s_element_kind& e, void* data, int64_t n) {
    auto* p = static_cast<uint8_t*>(data);
    c_block_swap swapper(e.size);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j) swapper.swap(p + (i + j * n) * e.size, p + (j + i * n) * e.size);
}

// Any permutation: runs along the result's first dimension, a fixed step through the source.
void transpose_general(const s_element_kind& e, const c_dims& d, const uint32_t* perm, const void* source,
                       void* target) {
    const uint32_t n = d.n_dims;
    std::vector<int64_t> u(n), step(n), c(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        u[k] = d.extent(perm[k]);
        step[k] = d.stride(perm[k]) * e.size;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    auto* t = static_cast<uint8_t*>(target);
    const int64_t runs = d.count / u[0];
    int64_t base = 0;
    for (int64_t r = 0; r < runs; ++r) {
        const uint8_t* from = s + base;
        for (int64_t x = 0; x < u[0]; ++x) copy_run(e, 1, from + x * step[0], t + x * e.size);
        t += u[0] * e.size;
        for (uint32_t k = 1; k < n; ++k) {
            base += step[k];
            if (++c[k] < u[k]) break;
            base -= u[k] * step[k];
            c[k] = 0;
        }
    }
}

}  // namespace

void sf_transpose(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_TRANSPOSE");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    const s_element_kind e = element_kind_of(a);
    const c_dims& d = *a.dims;
    const uint32_t n = d.n_dims;
    std::vector<uint32_t> perm(n);
    for (uint32_t k = 0; k < n; ++k) perm[k] = n - 1 - k;
    if (arg.n_args >= 2) {
        c_data& p = *arg.args[1];
        check_array(p, 2);
        if (p.n_elements() != int64_t(n)) raise_error_arg(E_INVDIM, 2);
        convert_elements(n, p.type(), p.address(), ULONG, perm.data());
        std::vector<bool> seen(n, false);
        bool identity = true;
        for (uint32_t k = 0; k < n; ++k) {
            if (perm[k] >= n) raise_error_arg(E_RANGE, 2);
            if (seen[perm[k]]) raise_error_arg(E_INVDIM, 2);
            seen[perm[k]] = true;
            identity = identity && perm[k] == k;
        }
        if (identity) {
            arg.result->assign_or_take(a);
            return;
        }
    }
    if (n == 1) {
        arg.result->assign_or_take(a);
        const int64_t column[2] = {1, d.extent(0)};
        arg.result->dims->set_extents(2, column, d.count);
        return;
    }
    if (n == 2 && d.extent(0) == d.extent(1)) {
        arg.result->assign_or_take(a);
        transpose_square(e, arg.result->address(), d.extent(0));
        return;
    }
    s_scoped_cell own;
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    std::vector<int64_t> extents(n);
    for (uint32_t k = 0; k < n; ++k) extents[k] = d.extent(perm[k]);
    result.make_array_extents_typed(e.type, e.subkind, e.desc, n, extents.data(), e.plain);
    if (n == 2) transpose_matrix(e, a.address(), result.address(), d.extent(0), d.extent(1));
    else transpose_general(e, d, perm.data(), a.address(), result.address());
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
