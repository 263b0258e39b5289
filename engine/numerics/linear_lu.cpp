/*
 * Factors general matrices by LU with row interchanges through LAPACK, and uses the factor to
 * solve, refine, invert and take determinants. sp_la_ludc produces the factor and its 1-based
 * pivots; sf_la_lusol and sf_la_lumprove take both back and must be given the same COLUMN setting.
 * sf_la_linear_equation chains these three through call_builtin, while sf_la_determ calls
 * sp_la_ludc alone. sf_la_invert goes to LAPACK directly, and sf_invert wraps it. Unless COLUMN is
 * set, matrices are transposed to suit LAPACK's column order.
 */
#include "numerics/linear_lu.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"
#include "numerics/refinement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl {

// Positions here match the enum in the routine and also the keyword lists handed to call_builtin
// further down, so inserting a name shifts all three.
const char* const kw_la_ludc[] = {"column", "double", "interchanges", "status", nullptr};
const char* const kw_la_lusol[] = {"column", "double", nullptr};
const char* const kw_la_lumprove[] = {"backward_error", "column", "double", "forward_error", nullptr};
const char* const kw_la_linear_equation[] = {"backward_error", "double", "forward_error", "status", nullptr};
const char* const kw_la_determ[] = {"check", "double", "zero", nullptr};
const char* const kw_la_invert[] = {"double", "status", nullptr};
const char* const kw_invert[] = {"double", nullptr};

namespace {

// An LU factor or the matrix it came from: square, a single element passing as 1 x 1.
int64_t check_factor(c_data& a, int32_t position) { return check_square(a, position, SQUARE_NDIMS_ONE); }

// Sign of the row permutation. Pivot i, counted from 1, names the row swapped with row i, so an
// entry equal to its own position is no swap. Pivots {2, 2, 3} hold one swap and give -1; {2, 3,
// 3} hold two and give 1.
int32_t interchange_sign(const int32_t* pivots, int64_t count) {
    int64_t swaps = 0;
    for (int64_t i = 0; i < count; ++i) swaps += pivots[i] != i + 1;
    return swaps % 2 ? -1 : 1;
}

}  // namespace

void sp_la_ludc(c_arg& arg) {
    enum { KW_COLUMN, KW_DOUBLE, KW_INTERCHANGES, KW_STATUS };
    c_routine_name_scope name(arg, "SP_LA_LUDC");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    check_numeric_array(a, 1);
    if (a.n_elements() > 1 && a.dims->n_dims != 2) raise_error_arg(E_DIM2, 1);
    const int64_t columns = extent_of(a, 0), rows = extent_of(a, 1);
    const int32_t state = double_state(arg, KW_DOUBLE);
    const bool column = keyword_is_set(keyword_slot(arg, KW_COLUMN));
    c_data* interchanges = keyword_slot(arg, KW_INTERCHANGES);
    c_data* status = keyword_slot(arg, KW_STATUS);
    const int32_t work = work_type_of({&a}, state);
    // ?GETRF gives one pivot for each step of the shorter side: a matrix of 3 columns by 2 rows
    // has 2.
    const int64_t k = std::min(rows, columns);
    c_data& index = *arg.args[1];
    index.make_vector(LONG, k, false);
    int32_t info = 0;
    const int32_t m = lapack_size(rows), n = lapack_size(columns);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> scratch;
        auto* pivots = static_cast<int32_t*>(index.address());
        if (m == n) {
            T* data = elements_as<T>(a, scratch);
            {
                c_square_transpose<T> order(data, n, !column, true);
                la::getrf<T>()(&m, &n, data, &m, pivots, &info);
            }
            // data differs from A's address when A had to be converted. The factor then sits in
            // scratch and goes into a new array with A's dimensions. This follows the inner block,
            // so the layout has already been restored.
            if (data != a.address()) {
                s_scoped_cell factor;
                factor.cell.make_array(work, *a.dims, true);
                std::memcpy(factor.cell.address(), data, size_t(n) * size_t(n) * sizeof(T));
                a.move(factor.cell);
            }
            // Leaves only the lambda; the sign and the status are still dealt with below.
            return;
        }
        if (column) raise_error_text(E_INVDIMS, "A must be square a matrix for /COLUMN");
        s_scoped_cell factor;
        // A rectangular matrix cannot be transposed by swapping elements across its diagonal, so
        // ?GETRF works on a second buffer and the factor is written back over the converted copy.
        T* own = static_cast<T*>(convert_value_into(a.type(), a, work, factor.cell));
        T* copy = static_cast<T*>(to_lapack_layout(3, work, own, columns, rows, sizeof(T), scratch));
        la::getrf<T>()(&m, &n, copy, &m, pivots, &info);
        transpose_into<T>(rows, columns, copy, own);
        a.move(factor.cell);
    });
    // Set before report_info, so the sign is stored whatever info holds.
    if (interchanges) interchanges->set_long(interchange_sign(static_cast<int32_t*>(index.address()), k));
    report_info(status, info);
}

void sf_la_lusol(c_arg& arg) {
    enum { KW_COLUMN, KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_LA_LUSOL");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& index = *arg.args[1];
    c_data& b = *arg.args[2];
    const int64_t n = check_factor(a, 1);
    check_vector(index, n, 2);
    check_numeric_array(b, 3);
    const int64_t nrhs = check_right_hand_side(b, n, 3);
    const int32_t state = double_state(arg, KW_DOUBLE);
    const bool column = keyword_is_set(keyword_slot(arg, KW_COLUMN));
    // The pivots stay out of the work type, as they are read as LONG whatever type the matrix has.
    const int32_t work = work_type_of({&a, &b}, state);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> a_scratch, pivot_scratch, b_scratch;
        T* factor = elements_as<T>(a, a_scratch);
        int32_t* pivots = elements_as_long(index, pivot_scratch);
        // ?GETRS uses the pivots as row numbers without checking them, so their check has to come
        // first.
        check_pivots(pivots, n, false, 2);
        s_scoped_cell x;
        s_lapack_order<T> solution;
        solution.bring(static_cast<T*>(convert_value_into(b.type(), b, work, x.cell)), nrhs, n, b_scratch);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        int32_t info = 0;
        {
            // Undone at the closing brace when factor is A's own storage, since A is only an input
            // here.
            c_square_transpose<T> order(factor, n, !column, restore_needed(a, factor));
            la::getrs<T>()("N", &nn, &nr, factor, &nn, pivots, solution.data, &nn, &info, 1);
        }
        solution.back();
        arg.result->move(x.cell);
    });
}

void sf_la_lumprove(c_arg& arg) {
    enum { KW_BACKWARD_ERROR, KW_COLUMN, KW_DOUBLE, KW_FORWARD_ERROR };
    c_routine_name_scope name(arg, "SF_LA_LUMPROVE");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& alud = *arg.args[1];
    c_data& index = *arg.args[2];
    c_data& b = *arg.args[3];
    c_data& x0 = *arg.args[4];
    const int64_t n = check_factor(a, 1);
    check_numeric_array(alud, 2);
    // A 1 x 1 system may bring its factor as a single element without two dimensions; otherwise
    // the factor must be n x n.
    if (alud.n_elements() > 1 || n > 1) {
        alud.dims->require_ndims(2, 2);
        alud.dims->require_extent(0, n, 2);
        alud.dims->require_extent(1, n, 2);
    }
    check_vector(index, n, 3);
    check_numeric_array(b, 4);
    check_numeric_array(x0, 5);
    const int64_t nrhs = check_right_hand_side(b, n, 4);
    check_solution(x0, b, n, nrhs, 5);
    const int32_t state = double_state(arg, KW_DOUBLE);
    const bool column = keyword_is_set(keyword_slot(arg, KW_COLUMN));
    const int32_t work = work_type_of({&a, &alud, &b, &x0}, state);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<1984> a_scratch, lu_scratch, pivot_scratch, b_scratch;
        T* matrix = elements_as<T>(a, a_scratch);
        T* factor = elements_as<T>(alud, lu_scratch);
        int32_t* pivots = elements_as_long(index, pivot_scratch);
        check_pivots(pivots, n, false, 3);
        c_refinement<T> r(b, elements_as<T>(b, b_scratch), x0, n, nrhs, is_complex_work<T> ? 2 : 3);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        int32_t info = 0;
        {
            // ?GERFS forms residuals with the matrix and solves for corrections with the factor,
            // so both take the same COLUMN choice or they would describe different systems.
            c_square_transpose<T> order_a(matrix, n, !column, restore_needed(a, matrix));
            c_square_transpose<T> order_lu(factor, n, !column, restore_needed(alud, factor));
            la::gerfs<T>()("N", &nn, &nr, matrix, &nn, factor, &nn, pivots, r.right.data, &nn, r.solution.data, &nn,
                           r.forward(), r.backward(), r.work(), r.second_work(), &info, 1);
        }
        r.finish(arg, KW_BACKWARD_ERROR, KW_FORWARD_ERROR);
    });
}

void sf_la_linear_equation(c_arg& arg) {
    enum { KW_BACKWARD_ERROR, KW_DOUBLE, KW_FORWARD_ERROR, KW_STATUS };
    c_routine_name_scope name(arg, "SF_LA_LINEAR_EQUATION");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    c_data* double_cell = keyword_slot(arg, KW_DOUBLE);
    c_data* status = keyword_slot(arg, KW_STATUS);
    // A's shape is checked before the copy LA_LUDC works on, so the message names the caller's A.
    check_numeric_array(a, 1);
    if (a.n_elements() > 1 && a.dims->n_dims != 2) raise_error_arg(E_DIM2, 1);
    // A deep copy even of a temporary: A is read again by the refinement.
    s_scoped_cell lu, pivots, kept_b, x;
    lu.cell.assign(a);
    // The keyword list follows the callee's slots: COLUMN, DOUBLE, INTERCHANGES, STATUS. COLUMN
    // stays null in all three calls, which keeps their layouts in step.
    call_builtin(arg, sp_la_ludc, {&lu.cell, &pivots.cell}, {nullptr, double_cell, nullptr, status}, nullptr);
    // With a nonzero status the factor is not used: the result is LONG 0 and nothing is solved.
    if (status && status->is_defined() && !status->is_zero()) {
        arg.result->set_long(0);
        return;
    }
    c_data* rhs = &b;
    // The refinement needs B's values after the solve, so a temporary B is copied before it goes
    // to sf_la_lusol.
    if (b.is_temp()) {
        kept_b.cell.assign(b);
        rhs = &kept_b.cell;
    }
    call_builtin(arg, sf_la_lusol, {&lu.cell, &pivots.cell, &b}, {nullptr, double_cell}, &x.cell);
    call_builtin(arg, sf_la_lumprove, {&a, &lu.cell, &pivots.cell, rhs, &x.cell},
                 {keyword_slot(arg, KW_BACKWARD_ERROR), nullptr, double_cell, keyword_slot(arg, KW_FORWARD_ERROR)},
                 arg.result);
}

void sf_la_determ(c_arg& arg) {
    enum { KW_CHECK, KW_DOUBLE, KW_ZERO };
    c_routine_name_scope name(arg, "SF_LA_DETERM");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    check_numeric_array(a, 1);
    if (a.dims->n_dims != 2) raise_error_arg(E_DIM2, 1);
    const bool check = keyword_is_set(keyword_slot(arg, KW_CHECK));
    c_data* double_cell = keyword_slot(arg, KW_DOUBLE);
    c_data* zero = keyword_slot(arg, KW_ZERO);
    double threshold = -1;
    if (zero && zero->is_defined()) {
        check_scalar(*zero, keyword_position(KW_ZERO));
        check_numeric(*zero, keyword_position(KW_ZERO));
        threshold = to_f8(*zero, keyword_position(KW_ZERO));
    }
    const int64_t n = a.dims->extent(0);
    a.dims->require_extent(1, n, 1);
    const int32_t work = work_type_of({&a}, double_state(arg, KW_DOUBLE));
    // The default applies only when ZERO is undefined. A negative ZERO from the caller is kept and
    // turns the pivot test off, as no magnitude lies below it.
    if (threshold < 0 && !(zero && zero->is_defined())) threshold = real_type_of(work) == FLOAT ? 1e-6 : 1e-12;
    s_scoped_cell copy, pivots, sign, status;
    convert_value_into(a.type(), a, work, copy.cell);
    call_builtin(arg, sp_la_ludc, {&copy.cell, &pivots.cell}, {nullptr, double_cell, &sign.cell, check ? &status.cell : nullptr},
                 nullptr);
    // With CHECK set, a failed factorisation gives a zero of the work type instead of a product of
    // pivots.
    if (check && !status.cell.is_zero()) {
        arg.result->set_scalar_zero(work);
        return;
    }
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        const T* d = static_cast<const T*>(copy.cell.address());
        // The determinant is the sign of the row swaps times the product of U's diagonal, as L has
        // ones on its diagonal. A pivot below the threshold makes the product zero, and later
        // finite pivots keep it so: with sign -1, threshold 1e-6 and pivots 2, 1e-8, 3, det runs
        // -2, 0, 0.
        T det = T(real_of<T>(sign.cell.value.i4));
        for (int64_t j = 0; j < n; ++j) {
            const T e = d[j * (n + 1)];
            double magnitude;
            if constexpr (is_complex_work<T>) magnitude = std::hypot(double(e.real()), double(e.imag()));
            else magnitude = std::fabs(double(e));
            det = threshold > magnitude ? T(0) : det * e;
        }
        arg.result->set_scalar_zero(work);
        *static_cast<T*>(arg.result->address()) = det;
    });
}

void sf_la_invert(c_arg& arg) {
    enum { KW_DOUBLE, KW_STATUS };
    c_routine_name_scope name(arg, "SF_LA_INVERT");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_num_or_string(a, 1);
    if (!(a.dims->n_dims == 2 || (a.dims->n_dims == 1 && a.n_elements() == 1))) raise_error_arg(E_DIM2, 1);
    const int64_t n = extent_of(a, 1);
    a.dims->require_extent(0, n, 1);
    c_data* status = keyword_slot(arg, KW_STATUS);
    const int32_t work = work_type_of({&a}, double_state(arg, KW_DOUBLE));
    int32_t info = 0;
    s_scoped_cell inverse;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> pivot_scratch, work_scratch;
        int32_t* pivots = pivot_scratch.take<int32_t>(n);
        // ?GETRI needs at least n work elements; more lets it work in blocks.
        const int32_t nn = lapack_size(n), lwork = lapack_size(8 * n);
        T* wk = work_scratch.take<T>(8 * n);
        T* data = static_cast<T*>(convert_value_into(a.type(), a, work, inverse.cell));
        // Lives to the end of the lambda and so spans both LAPACK calls. Inverting the transposed
        // matrix works because the inverse of a transpose is the transpose of the inverse.
        c_square_transpose<T> order(data, n, true, true);
        la::getrf<T>()(&nn, &nn, data, &nn, pivots, &info);
        // A positive info from ?GETRF marks an exactly zero pivot, for which no inverse exists.
        if (info == 0) la::getri<T>()(&nn, data, &nn, pivots, wk, &lwork, &info);
    });
    if (info != 0) {
        report_info(status, info);
        return;
    }
    if (status) status->set_long(0);
    arg.result->move(inverse.cell);
}

void sf_invert(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_INVERT");
    // The status is an optional second positional argument here and goes into the callee's STATUS
    // slot, number 1.
    c_data* status = arg.n_args > 1 ? arg.args[1] : nullptr;
    call_builtin(arg, sf_la_invert, {arg.args[0]}, {keyword_slot(arg, KW_DOUBLE), status}, arg.result);
}

}  // namespace tl
