/*
 * Implements the steps a LAPACK-backed routine goes through around its call: choosing the work
 * type, checking shapes, converting and reordering elements, and passing on the status. Reordering
 * depends on the layout mode: a square matrix is transposed in its own storage, a rectangular one
 * into scratch, and a single column or element is left alone. Whoever reorders an input in place
 * must transpose it again afterwards. Shape checks raise an error naming the argument's position
 * and otherwise return the sizes that the later steps use.
 */
#include "numerics/lapack_convention.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tl {

int32_t double_state(const c_arg& arg, int32_t slot) {
    // Stays -1 when the keyword leaves it unset, which keeps an absent DOUBLE distinct from
    // DOUBLE=0.
    int32_t state = -1;
    keyword_flag(keyword_slot(arg, slot), state);
    return state;
}

int32_t apply_double_state(int32_t type, int32_t state) {
    // Maps the state to the type helper's own coding: -1 (absent) becomes 0, 0 becomes -1 and any
    // other value 1.
    return float_result_type(type, state < 0 ? 0 : state ? 1 : -1);
}

int32_t work_type_of(std::initializer_list<const c_data*> operands, int32_t state) {
    bool dcomplex = false, complex = false, dbl = false;
    for (const c_data* v : operands) {
        if (!v) continue;
        const int32_t t = v->type();
        dcomplex |= t == DCOMPLEX;
        complex |= t == COMPLEX;
        dbl |= t == DOUBLE;
    }
    // COMPLEX together with DOUBLE gives DCOMPLEX, so neither the imaginary part nor the precision
    // is lost. Types not tested above, such as LONG, count as FLOAT.
    const int32_t type = dcomplex || (complex && dbl) ? DCOMPLEX : complex ? COMPLEX : dbl ? DOUBLE : FLOAT;
    return apply_double_state(type, state);
}

// Requests that fit return the same inline area each time, so one scratch object serves one live
// block; a second request would overwrite the first.
void* c_scratch::reserve(int64_t bytes) {
    if (bytes <= capacity_) return area_;
    heap_.reserve(bytes);
    return heap_.data;
}

int32_t* elements_as_long(c_data& value, c_scratch& scratch) {
    // Here the caller gets the value's own storage, so writing through the pointer changes the
    // value.
    if (value.type() == LONG) return static_cast<int32_t*>(value.address());
    const int64_t n = value.n_elements();
    int32_t* copy = scratch.take<int32_t>(n);
    convert_elements(n, value.type(), value.address(), LONG, copy);
    return copy;
}

void check_pivots(const int32_t* pivots, int64_t n, bool adjacent, int32_t position) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t row = pivots[i];
        // Pivots count from 1 while i counts from 0. With adjacent and n = 3, entry 0 may be 1 or
        // 2 and entry 1 may be 2 or 3, while the last entry only has to lie in 1..3.
        const bool fits = adjacent && i + 1 < n ? row == i + 1 || row == i + 2 : row >= 1 && row <= n;
        if (!fits) raise_error_arg(E_RANGE, position);
    }
}

// Tiles of 32 x 32 keep both the rows read and the columns written in cache.
template <typename T>
void transpose_square(int64_t n, T* data) {
    constexpr int64_t tile = 32;
    for (int64_t ib = 0; ib < n; ib += tile) {
        const int64_t ie = std::min(n, ib + tile);
        // Starting at ib visits only tiles on or above the diagonal, and j starts past i within a
        // diagonal tile. Each pair is thus swapped exactly once; a second swap would undo the
        // first.
        for (int64_t jb = ib; jb < n; jb += tile) {
            const int64_t je = std::min(n, jb + tile);
            for (int64_t i = ib; i < ie; ++i)
                for (int64_t j = std::max(jb, i + 1); j < je; ++j) std::swap(data[i * n + j], data[j * n + i]);
        }
    }
}

// With c = 3 and r = 2, src {1, 2, 3, 4, 5, 6} becomes dst {1, 4, 2, 5, 3, 6}. The two areas must
// not overlap.
template <typename T>
void transpose_into(int64_t c, int64_t r, const T* src, T* dst) {
    constexpr int64_t tile = 32;
    for (int64_t jb = 0; jb < r; jb += tile) {
        const int64_t je = std::min(r, jb + tile);
        for (int64_t ib = 0; ib < c; ib += tile) {
            const int64_t ie = std::min(c, ib + tile);
            for (int64_t j = jb; j < je; ++j)
                for (int64_t i = ib; i < ie; ++i) dst[i * r + j] = src[i + j * c];
        }
    }
}

// The header only declares these templates, so the four work types are instantiated here for other
// sources to link against.
template void transpose_square<float>(int64_t, float*);
template void transpose_square<double>(int64_t, double*);
template void transpose_square<cfloat>(int64_t, cfloat*);
template void transpose_square<cdouble>(int64_t, cdouble*);
template void transpose_into<float>(int64_t, int64_t, const float*, float*);
template void transpose_into<double>(int64_t, int64_t, const double*, double*);
template void transpose_into<cfloat>(int64_t, int64_t, const cfloat*, cfloat*);
template void transpose_into<cdouble>(int64_t, int64_t, const cdouble*, cdouble*);

namespace {
bool is_work_type(int32_t type) { return type == FLOAT || type == DOUBLE || type == COMPLEX || type == DCOMPLEX; }
}  // namespace

void transpose_square(int32_t type, int64_t n, void* data) {
    // with_work_type treats every unlisted code as DCOMPLEX, so another type would be moved in
    // 16-byte elements. Such a type is left untouched instead.
    if (!is_work_type(type)) return;
    with_work_type(type, [&](auto tag) {
        using T = decltype(tag);
        transpose_square<T>(n, static_cast<T*>(data));
    });
}

void transpose_into(int32_t type, int64_t c, int64_t r, const void* src, void* dst) {
    if (!is_work_type(type)) return;
    with_work_type(type, [&](auto tag) {
        using T = decltype(tag);
        transpose_into<T>(c, r, static_cast<const T*>(src), static_cast<T*>(dst));
    });
}

void* to_lapack_layout(int32_t mode, int32_t type, void* data, int64_t c, int64_t r, int64_t size,
                       c_scratch& scratch) {
    // The copy lives in scratch, which must outlast the use of the returned pointer. In the other
    // modes the result is data itself.
    if (mode == 3) {
        void* copy = scratch.reserve(c * r * size);
        transpose_into(type, c, r, data, copy);
        return copy;
    }
    if (mode == 1) transpose_square(type, c, data);
    return data;
}

int32_t lapack_size(int64_t n) {
    // Without this test, a size above 2147483647 would be cut to a wrong 32-bit value.
    if (n > std::numeric_limits<int32_t>::max()) raise_error(E_TOOMANY);
    return int32_t(n);
}

void check_numeric_array(c_data& a, int32_t position) {
    check_array(a, position);
    check_numeric(a, position);
}

int64_t check_square(c_data& a, int32_t position, e_square_check form) {
    check_numeric_array(a, position);
    const bool one = form == SQUARE_DIM2_ONE || form == SQUARE_NDIMS_ONE;
    // Comes before the dimension tests, so a one-element array passes with any number of
    // dimensions.
    if (one && a.n_elements() == 1) return 1;
    if (form == SQUARE_DIM2 || form == SQUARE_DIM2_ONE) {
        if (a.dims->n_dims != 2) raise_error_arg(E_DIM2, position);
    } else {
        a.dims->require_ndims(2, position);
    }
    const int64_t n = a.dims->extent(1);
    // Extent 1 is taken as n and extent 0 must match it.
    a.dims->require_extent(0, n, position);
    return n;
}

int64_t check_right_hand_side(c_data& b, int64_t n, int32_t position) {
    if (b.dims->n_dims > 2) raise_error_arg(E_INVDIM, position);
    // A vector is one right-hand side of n elements. In two dimensions extent 1 is the row count:
    // for n = 3, a 2 by 3 array holds two right-hand sides.
    if (b.dims->n_dims == 1) {
        b.dims->require_extent(0, n, position);
        return 1;
    }
    b.dims->require_extent(1, n, position);
    return b.dims->extent(0);
}

void convert_in_place(c_data& a, int32_t type) {
    if (a.type() == type) return;
    // The conversion goes to a separate cell first, so an error in it leaves the argument as it
    // was.
    s_scoped_cell converted;
    convert_value_into(a.type(), a, type, converted.cell);
    a.move(converted.cell);
}

void check_solution(c_data& x, const c_data& b, int64_t n, int64_t nrhs, int32_t position) {
    // Comparing the number of dimensions first keeps a vector from being paired with a matrix that
    // has a single column.
    x.dims->require_ndims(b.dims->n_dims, position);
    check_right_hand_side(x, n, position);
    if (x.dims->n_dims == 2) x.dims->require_extent(0, nrhs, position);
}

void check_vector(c_data& v, int64_t n, int32_t position) {
    check_numeric_array(v, position);
    v.dims->require_ndims(1, position);
    v.dims->require_extent(0, n, position);
}

void report_info(c_data* status, int32_t info) {
    if (status) {
        // With a status variable, a failure does not raise, so the caller continues and must allow
        // for a nonzero info.
        status->set_long(info);
        return;
    }
    if (info != 0) raise_error_number(E_LAPACK, info);
}

void call_builtin(const c_arg& caller, void (*routine)(c_arg&), std::initializer_list<c_data*> args,
                  std::initializer_list<c_data*> keywords, c_data* result) {
    // Both lists are copied without a length test, so at most 16 arguments and 16 keywords may be
    // passed. Slots not filled stay null.
    c_data* positional[16] = {};
    c_data* slots[16] = {};
    std::copy(args.begin(), args.end(), positional);
    std::copy(keywords.begin(), keywords.end(), slots);
    c_arg frame;
    frame.init();
    frame.n_args = int32_t(args.size());
    frame.args = positional;
    frame.n_keywords = int32_t(keywords.size());
    frame.keywords = slots;
    frame.result = result;
    // The nested routine works with the caller's heap, session and machine. The argument arrays
    // live on this stack frame, so it must not keep pointers to them.
    frame.heap = caller.heap;
    frame.session = caller.session;
    frame.machine = caller.machine;
    routine(frame);
}

void make_bounds(c_data& cell, int32_t real_type, int64_t nrhs) {
    // A count of 0 also yields a scalar, so there is room for one bound in any case.
    if (nrhs < 2) cell.set_scalar_zero(real_type);
    else cell.make_vector(real_type, nrhs, true);
}

}  // namespace tl
