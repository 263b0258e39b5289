/*
 * Solves three kinds of linear problem on cells of any numeric type, each in one work type chosen
 * from the operands and DOUBLE. The first two entries check shapes, copy the matrices into
 * LAPACK's column order, ask the solver for its workspace length and then solve. The third needs
 * no LAPACK call: it applies given U, W and V factors to a right-hand side in two passes. Results
 * are built in local cells and moved to the caller's cells at the end, after any LAPACK error has
 * been raised.
 */
#include "numerics/constrained_least_squares.h"

#include "arrays/routine_frame.h"
#include "arrays/transpose.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"

#include <cmath>

namespace tl {

const char* const kw_la_gm_linear_model[] = {"double", nullptr};
const char* const kw_la_least_square_equality[] = {"double", "residual", nullptr};
const char* const kw_svsol[] = {"column", "double", "zero", nullptr};

namespace {

// A matrix argument of exactly two dimensions.
void check_matrix(c_data& a, int32_t position) {
    check_numeric_array(a, position);
    a.dims->require_ndims(2, position);
}

// A matrix argument that may also be one row (a vector of its columns).
void check_matrix_or_row(c_data& a, int32_t position) {
    check_numeric_array(a, position);
    if (a.dims->n_dims > 2) raise_error_arg(E_DIMMANY, position);
}

void check_named(c_data* cell, int32_t position) {
    if (!arg_is_variable(cell)) raise_error_arg(E_NAMED, position);
}

// A converted copy in the work type, in LAPACK's order (c columns, r rows).
template <typename T>
T* lapack_copy(c_data& value, int64_t c, int64_t r, c_data& temporary, c_scratch& scratch) {
    // The solvers overwrite their matrices, so a value already in the work type is still copied
    // and the caller's matrix stays intact.
    if (value.type() == type_code_of<T>) temporary.assign(value);
    else convert_value_into(value.type(), value, type_code_of<T>, temporary);
    return static_cast<T*>(
        to_lapack_layout(layout_mode(c, r), type_code_of<T>, temporary.address(), c, r, sizeof(T), scratch));
}

}  // namespace

void sf_la_gm_linear_model(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_LA_GM_LINEAR_MODEL");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    c_data& d = *arg.args[2];
    check_matrix(a, 1);
    check_matrix(b, 2);
    check_numeric_array(d, 3);
    d.dims->require_ndims(1, 3);
    // Checked before the solve, so an argument that cannot receive y fails before any numerical
    // work.
    check_named(arg.args[3], 4);
    // The first extent counts columns and the second rows: A has n rows and m columns, B has n
    // rows and p columns, and d has n elements.
    const int64_t n = a.dims->extent(1), m = a.dims->extent(0), p = b.dims->extent(0);
    b.dims->require_extent(1, n, 2);
    d.dims->require_extent(0, n, 3);
    // The solver requires m <= n <= m + p. With n = 5 and m = 3, B needs at least 2 columns.
    if (!(m <= n && n <= m + p)) raise_error_arg(E_INVDIM, 2);
    const int32_t work = work_type_of({&a, &b, &d}, double_state(arg, KW_DOUBLE));
    s_scoped_cell ta, tb, td, x, y;
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<8128> a_s, b_s, work_s;
        T* pa = lapack_copy<T>(a, m, n, ta.cell, a_s);
        T* pb = lapack_copy<T>(b, p, n, tb.cell, b_s);
        T* pd = static_cast<T*>(convert_value_into(d.type(), d, work, td.cell));
        x.cell.make_vector(work, m, false);
        y.cell.make_vector(work, p, false);
        T* px = static_cast<T*>(x.cell.address());
        T* py = static_cast<T*>(y.cell.address());
        const int32_t nn = lapack_size(n), mm = lapack_size(m), pp = lapack_size(p), query = -1;
        T size{};
        // A workspace length of -1 makes this call a query: it stores the wanted length in size
        // and solves nothing. The second call does the work.
        la::ggglm<T>()(&nn, &mm, &pp, pa, &nn, pb, &nn, pd, px, py, &size, &query, &info);
        if (info != 0) return;
        const int32_t lwork = queried_length(size);
        la::ggglm<T>()(&nn, &mm, &pp, pa, &nn, pb, &nn, pd, px, py, work_s.take<T>(lwork), &lwork, &info);
    });
    if (info != 0) raise_error_number(E_LAPACK, info);
    // x minimises the norm of y subject to d = A x + B y; y goes to the fourth argument and x
    // becomes the result.
    arg.args[3]->move(y.cell);
    arg.result->move(x.cell);
}

void sf_la_least_square_equality(c_arg& arg) {
    enum { KW_DOUBLE, KW_RESIDUAL };
    c_routine_name_scope name(arg, "SF_LA_LEAST_SQUARE_EQUALITY");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    c_data& c = *arg.args[2];
    c_data& d = *arg.args[3];
    check_matrix_or_row(a, 1);
    check_matrix_or_row(b, 2);
    check_numeric_array(c, 3);
    c.dims->require_ndims(1, 3);
    check_numeric_array(d, 4);
    d.dims->require_ndims(1, 4);
    // A has m rows and B has p rows, both of n columns. Either may be a plain vector of n
    // elements, which counts as one row.
    const int64_t m = extent_of(a, 1), n = extent_of(a, 0), p = extent_of(b, 1);
    b.dims->require_extent(0, n, 2);
    c.dims->require_extent(0, m, 3);
    d.dims->require_extent(0, p, 4);
    // The p constraints may not outnumber the n unknowns, and both systems together need at least
    // n rows. With n = 4 and p = 1, A needs 3 rows or more.
    if (!(p <= n && n <= m + p)) raise_error_arg(E_INVDIM, 2);
    c_data* residual = keyword_slot(arg, KW_RESIDUAL);
    if (residual) check_named(residual, keyword_position(KW_RESIDUAL));
    const int32_t work = work_type_of({&a, &b, &c, &d}, double_state(arg, KW_DOUBLE));
    const int32_t real = real_type_of(work);
    s_scoped_cell ta, tb, tc, td, x, rss;
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<4032> a_s, b_s, work_s;
        T* pa = lapack_copy<T>(a, n, m, ta.cell, a_s);
        T* pb = lapack_copy<T>(b, n, p, tb.cell, b_s);
        T* pc = static_cast<T*>(convert_value_into(c.type(), c, work, tc.cell));
        T* pd = static_cast<T*>(convert_value_into(d.type(), d, work, td.cell));
        x.cell.make_vector(work, n, false);
        T* px = static_cast<T*>(x.cell.address());
        const int32_t mm = lapack_size(m), nn = lapack_size(n), pp = lapack_size(p), query = -1;
        T size{};
        la::gglse<T>()(&mm, &nn, &pp, pa, &mm, pb, &pp, pc, pd, px, &size, &query, &info);
        if (info != 0) return;
        const int32_t lwork = queried_length(size);
        la::gglse<T>()(&mm, &nn, &pp, pa, &mm, pb, &pp, pc, pd, px, work_s.take<T>(lwork), &lwork, &info);
        R sum = 0;
        // After the solve, elements n - p to m - 1 of c hold the residual part, and their squared
        // magnitudes add up to the residual sum of squares. With m = 5, n = 3 and p = 1 these are
        // elements 2, 3 and 4; with n = m + p the loop is empty and the sum is 0.
        for (int64_t i = n - p; i < m; ++i) sum += std::norm(pc[i]);
        rss.cell.set_scalar_zero(real);
        *static_cast<R*>(rss.cell.address()) = sum;
    });
    if (info != 0) raise_error_number(E_LAPACK, info);
    // A residual variable that is also the result cell is skipped, since the solution goes there.
    if (residual && residual != arg.result) residual->move(rss.cell);
    arg.result->move(x.cell);
}

void sf_svsol(c_arg& arg) {
    enum { KW_COLUMN, KW_DOUBLE, KW_ZERO };
    c_routine_name_scope name(arg, "SF_SVSOL");
    c_data* u = arg.args[0];
    c_data* v = arg.args[2];
    check_matrix(*u, 1);
    check_matrix(*v, 3);
    s_scoped_cell ut, vt;
    // The passes below read U and V row by row with k values in each row; COLUMN marks input
    // stored the other way, which is transposed into local cells first.
    if (keyword_is_set(keyword_slot(arg, KW_COLUMN))) {
        call_builtin(arg, sf_transpose, {u}, {}, &ut.cell);
        call_builtin(arg, sf_transpose, {v}, {}, &vt.cell);
        u = &ut.cell;
        v = &vt.cell;
    }
    c_data& w = *arg.args[1];
    c_data& b = *arg.args[3];
    // U is m rows of k, W has k values, V is r rows of k and b has m elements, so x has r.
    const int64_t k = u->dims->extent(0), m = u->dims->extent(1);
    check_vector(w, k, 2);
    v->dims->require_extent(0, k, 3);
    const int64_t r = v->dims->extent(1);
    check_vector(b, m, 4);
    double threshold = 0;
    // A negative ZERO is raised to 0, so a singular value of exactly 0 is dropped below whatever
    // the keyword says.
    if (c_data* z = keyword_slot(arg, KW_ZERO); z && z->is_defined())
        threshold = std::max(0.0, to_f8(*z, keyword_position(KW_ZERO)));
    const int32_t work = work_type_of({u, &w, v, &b}, double_state(arg, KW_DOUBLE));
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<4032> u_s, w_s, v_s, b_s, t_s;
        const T* pu = elements_as<T>(*u, u_s);
        const T* pw = elements_as<T>(w, w_s);
        const T* pv = elements_as<T>(*v, v_s);
        const T* pb = elements_as<T>(b, b_s);
        T* t = t_s.take<T>(k);
        for (int64_t j = 0; j < k; ++j) {
            double magnitude;
            if constexpr (is_complex_work<T>) magnitude = std::hypot(double(pw[j].real()), double(pw[j].imag()));
            else magnitude = std::fabs(double(pw[j]));
            T sum = 0;
            // A dropped singular value leaves t[j] at 0, which removes its direction from the
            // solution. With W of 4, 2 and 1e-9 and ZERO = 1e-6, the third term vanishes instead
            // of being multiplied by 1e9.
            if (!(threshold >= magnitude)) {
                // The conjugate transpose for complex work: U^H b solves the system.
                for (int64_t i = 0; i < m; ++i) {
                    if constexpr (is_complex_work<T>) sum += std::conj(pu[i * k + j]) * pb[i];
                    else sum += pu[i * k + j] * pb[i];
                }
                sum /= pw[j];
            }
            t[j] = sum;
        }
        s_scoped_cell x;
        x.cell.make_vector(work, r, true);
        T* px = static_cast<T*>(x.cell.address());
        // Second pass: x = V t, where t already holds U^H b divided by the kept singular values.
        for (int64_t i = 0; i < r; ++i) {
            T sum = 0;
            for (int64_t j = 0; j < k; ++j) sum += pv[i * k + j] * t[j];
            px[i] = sum;
        }
        arg.result->move(x.cell);
    });
}

}  // namespace tl
