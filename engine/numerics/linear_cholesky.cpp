/*
 * Factors positive definite matrices with LAPACK, solves systems from the factor and refines the
 * solutions. sp_la_choldc overwrites its matrix with the factor, sf_la_cholsol solves with it, and
 * sf_la_cholmprove needs both the matrix and the factor. sp_choldc and sf_cholsol are built on the
 * first two and keep the factor's diagonal in a separate vector. A factor must be used with the
 * UPPER setting it was made with. Matrices are transposed around the LAPACK calls, since LAPACK
 * stores by columns.
 */
#include "numerics/linear_cholesky.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"
#include "numerics/refinement.h"

#include <cstring>

namespace tl {

// An entry's index is the slot number in the routine's local enum, so table and enum must change
// together: "upper" is entry 2 here and KW_UPPER is 2 in sp_la_choldc.
const char* const kw_la_choldc[] = {"double", "status", "upper", nullptr};
const char* const kw_la_cholsol[] = {"double", "upper", nullptr};
const char* const kw_la_cholmprove[] = {"backward_error", "double", "forward_error", "upper", nullptr};
const char* const kw_choldc[] = {"double", nullptr};

namespace {

// Gives LAPACK's UPLO argument, the triangle to read and write.
const char* triangle(const c_arg& arg, int32_t upper_slot) {
    return keyword_is_set(keyword_slot(arg, upper_slot)) ? "U" : "L";
}

}  // namespace

// The factor replaces the chosen triangle of A. ?POTRF leaves the opposite triangle alone, so it
// still holds A's input values.
void sp_la_choldc(c_arg& arg) {
    enum { KW_DOUBLE, KW_STATUS, KW_UPPER };
    c_routine_name_scope name(arg, "SP_LA_CHOLDC");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    const int64_t n = check_square(a, 1, SQUARE_DIM2);
    const int32_t state = double_state(arg, KW_DOUBLE);
    c_data* status = keyword_slot(arg, KW_STATUS);
    const char* uplo = triangle(arg, KW_UPPER);
    const int32_t work = work_type_of({&a}, state);
    // The cast of a.address() below is valid only once the elements have the work type.
    convert_in_place(a, work);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        T* data = static_cast<T*>(a.address());
        const int32_t nn = lapack_size(n);
        c_square_transpose<T> order(data, n, true, true);
        la::potrf<T>()(uplo, &nn, data, &nn, &info, 1);
    });
    // Comes after the transpose object has gone out of scope, so A is back in its own layout
    // whatever info holds.
    report_info(status, info);
}

void sf_la_cholsol(c_arg& arg) {
    enum { KW_DOUBLE, KW_UPPER };
    c_routine_name_scope name(arg, "SF_LA_CHOLSOL");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    check_numeric_array(a, 1);
    a.dims->require_ndims(2, 1);
    check_numeric_array(b, 2);
    const int64_t n = a.dims->extent(1);
    a.dims->require_extent(0, n, 1);
    const int64_t nrhs = check_right_hand_side(b, n, 2);
    const int32_t state = double_state(arg, KW_DOUBLE);
    const char* uplo = triangle(arg, KW_UPPER);
    const int32_t work = work_type_of({&a, &b}, state);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> a_scratch, b_scratch;
        T* factor = elements_as<T>(a, a_scratch);
        s_scoped_cell x;
        s_lapack_order<T> solution;
        solution.bring(static_cast<T*>(convert_value_into(b.type(), b, work, x.cell)), nrhs, n, b_scratch);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        int32_t info = 0;
        {
            // The braces end this transpose before the result is handed over. A is only an input,
            // so when factor points at A's own elements the transpose has to be undone.
            c_square_transpose<T> order(factor, n, true, restore_needed(a, factor));
            la::potrs<T>()(uplo, &nn, &nr, factor, &nn, solution.data, &nn, &info, 1);
        }
        solution.back();
        arg.result->move(x.cell);
    });
}

void sf_la_cholmprove(c_arg& arg) {
    enum { KW_BACKWARD_ERROR, KW_DOUBLE, KW_FORWARD_ERROR, KW_UPPER };
    c_routine_name_scope name(arg, "SF_LA_CHOLMPROVE");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& achol = *arg.args[1];
    c_data& b = *arg.args[2];
    c_data& x0 = *arg.args[3];
    check_numeric_array(a, 1);
    a.dims->require_ndims(2, 1);
    check_numeric_array(achol, 2);
    achol.dims->require_ndims(2, 2);
    check_numeric_array(b, 3);
    check_numeric_array(x0, 4);
    const int64_t n = a.dims->extent(1);
    a.dims->require_extent(0, n, 1);
    achol.dims->require_extent(0, n, 2);
    achol.dims->require_extent(1, n, 2);
    const int64_t nrhs = check_right_hand_side(b, n, 3);
    check_solution(x0, b, n, nrhs, 4);
    const int32_t state = double_state(arg, KW_DOUBLE);
    const char* uplo = triangle(arg, KW_UPPER);
    const int32_t work = work_type_of({&a, &achol, &b, &x0}, state);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<4032> a_scratch, lu_scratch, b_scratch;
        T* matrix = elements_as<T>(a, a_scratch);
        T* factor = elements_as<T>(achol, lu_scratch);
        // The last argument follows LAPACK's workspace rule: real ?PORFS needs 3n work elements,
        // complex ?PORFS 2n.
        c_refinement<T> r(b, elements_as<T>(b, b_scratch), x0, n, nrhs, is_complex_work<T> ? 2 : 3);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        int32_t info = 0;
        {
            // ?PORFS takes residuals from the matrix and corrections from the factor, so both need
            // the same layout and the same uplo.
            c_square_transpose<T> order_a(matrix, n, true, restore_needed(a, matrix));
            c_square_transpose<T> order_f(factor, n, true, restore_needed(achol, factor));
            la::porfs<T>()(uplo, &nn, &nr, matrix, &nn, factor, &nn, r.right.data, &nn, r.solution.data, &nn,
                           r.forward(), r.backward(), r.work(), r.second_work(), &info, 1);
        }
        r.finish(arg, KW_BACKWARD_ERROR, KW_FORWARD_ERROR);
    });
}

void sp_choldc(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SP_CHOLDC");
    c_data& a = *arg.args[0];
    const int64_t n = check_square(a, 1, SQUARE_DIM2);
    s_scoped_cell copy, upper;
    // Complex input is factored in the real type of the same precision.
    const int32_t own = a.type() == COMPLEX ? FLOAT : a.type() == DCOMPLEX ? DOUBLE : a.type();
    // A deep copy even of a temporary: A's own values are read again below.
    if (own == a.type()) copy.cell.assign(a);
    else convert_value_into(a.type(), a, own, copy.cell);
    // UPPER puts the factor in the upper triangle; the transpose below then moves it under the
    // diagonal.
    upper.cell.set_long(1);
    call_builtin(arg, sp_la_choldc, {&copy.cell}, {keyword_slot(arg, KW_DOUBLE), nullptr, &upper.cell}, nullptr);
    // Read after the call, since sp_la_choldc may have converted the copy to another type.
    const int32_t work = copy.cell.type();
    c_data& p = *arg.args[1];
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> scratch;
        s_scoped_cell diagonal;
        diagonal.cell.make_vector(work, n, true);
        const T* values = elements_as<T>(a, scratch);
        T* f = static_cast<T*>(copy.cell.address());
        transpose_square<T>(n, f);
        T* d = static_cast<T*>(diagonal.cell.address());
        // Diagonal elements lie n + 1 apart: for n = 3 at 0, 4 and 8.
        for (int64_t i = 0; i < n; ++i) d[i] = f[i * (n + 1)];
        // A's own values return on and above the diagonal, so only the part strictly below keeps
        // factor elements: 3, 6 and 7 for n = 3. The factor's diagonal now survives only in d,
        // which is why it was taken first.
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = r; c < n; ++c) f[r * n + c] = values[r * n + c];
        p.move(diagonal.cell);
    });
    // Comes last, because values may point into A's own storage.
    a.move(copy.cell);
}

void sf_cholsol(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_CHOLSOL");
    c_data& a = *arg.args[0];
    c_data& p = *arg.args[1];
    c_data& b = *arg.args[2];
    const int64_t n = check_square(a, 1, SQUARE_DIM2);
    check_vector(p, n, 2);
    // B as LA_CHOLSOL would check it, before its type enters the work type.
    check_numeric_array(b, 3);
    check_right_hand_side(b, n, 3);
    c_data* double_cell = keyword_slot(arg, KW_DOUBLE);
    const int32_t work = work_type_of({&a, &p, &b}, double_state(arg, KW_DOUBLE));
    s_scoped_cell factor;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> scratch;
        // A copy, because the diagonal is overwritten next and the caller's A must keep its
        // values.
        T* f = static_cast<T*>(convert_value_into(a.type(), a, work, factor.cell));
        const T* d = elements_as<T>(p, scratch);
        for (int64_t i = 0; i < n; ++i) f[i * (n + 1)] = d[i];
    });
    // Without UPPER the lower triangle is used, which is where sp_choldc leaves the factor.
    call_builtin(arg, sf_la_cholsol, {&factor.cell, &b}, {double_cell, nullptr}, arg.result);
}

}  // namespace tl
