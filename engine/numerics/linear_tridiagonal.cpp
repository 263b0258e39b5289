/*
 * Solves tridiagonal systems held as separate vectors for the sub-diagonal, diagonal and
 * super-diagonal. sf_trisol does its own elimination without row interchanges. The others use
 * LAPACK: sp_la_tridc turns the three diagonals into factor vectors plus a second super-diagonal
 * and pivots, sf_la_trisol solves with those five, and sf_la_trimprove refines a solution from the
 * original and factored diagonals together. The sub-diagonal has n elements in sf_trisol but n - 1
 * in the LAPACK routines. As the bands are vectors, the matrix itself needs no transposing.
 */
#include "numerics/linear_tridiagonal.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"
#include "numerics/refinement.h"

#include <cmath>

namespace tl {

const char* const kw_trisol[] = {"double", nullptr};
const char* const kw_la_tridc[] = {"double", "status", nullptr};
const char* const kw_la_trimprove[] = {"backward_error", "double", "forward_error", nullptr};

namespace {

// The second super-diagonal of the factor: n - 2 elements, one (holding 0) for n = 2, where
// LAPACK reads none.
int64_t second_super_length(int64_t n) { return n > 2 ? n - 2 : 1; }

// The sub-diagonal argument: a numeric vector; n is its length plus 1.
int64_t order_from_subdiagonal(c_data& al) {
    check_numeric_array(al, 1);
    al.dims->require_ndims(1, 1);
    return al.n_elements() + 1;
}

// An exact test with no tolerance: a tiny pivot passes, and a complex value counts as zero only if
// both parts are.
template <typename T>
bool exactly_zero(const T& v) {
    if constexpr (is_complex_work<T>) return std::hypot(v.real(), v.imag()) == 0;
    else return v == 0;
}

}  // namespace

void sf_trisol(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_TRISOL");
    c_data& sub = *arg.args[0];
    check_numeric_array(sub, 1);
    sub.dims->require_ndims(1, 1);
    const int64_t n = sub.n_elements();
    for (int32_t k = 1; k < 4; ++k) check_vector(*arg.args[k], n, k + 1);
    const int32_t work = work_type_of({&sub, arg.args[1], arg.args[2], arg.args[3]}, double_state(arg, KW_DOUBLE));
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<4032> sa, sb, sc, sr;
        c_scratch_of<8128> sg;
        const T* a = elements_as<T>(sub, sa);
        const T* b = elements_as<T>(*arg.args[1], sb);
        const T* c = elements_as<T>(*arg.args[2], sc);
        const T* r = elements_as<T>(*arg.args[3], sr);
        T* gam = sg.take<T>(n);
        s_scoped_cell result;
        result.cell.make_vector(work, n, true);
        T* u = static_cast<T*>(result.cell.address());
        auto fail = [] { raise_error_text(E_INTERN, "TRISOL failed"); };
        if (exactly_zero(b[0])) fail();
        // Forward elimination: gam[i] is the scaled super-diagonal and u[i] the scaled right side
        // of row i; a[0] does not enter. For b = {2, 2}, a[1] = 1, c[0] = 1 and r = {3, 3}: gam[0]
        // = 0.5, u[0] = 1.5, bet = 1.5, u[1] = 1.
        gam[0] = c[0] / b[0];
        u[0] = r[0] / b[0];
        for (int64_t i = 1; i < n; ++i) {
            const T bet = b[i] - a[i] * gam[i - 1];
            if (exactly_zero(bet)) fail();
            gam[i] = c[i] / bet;
            u[i] = (r[i] - a[i] * u[i - 1]) / bet;
        }
        // Back substitution from the last row up; in the example above u[0] = 1.5 - 0.5 * 1 = 1.
        // The loop does not read gam[n - 1], so c[n - 1] has no effect on the solution.
        for (int64_t j = n - 2; j >= 0; --j) u[j] = u[j] - gam[j] * u[j + 1];
        arg.result->move(result.cell);
    });
}

void sp_la_tridc(c_arg& arg) {
    enum { KW_DOUBLE, KW_STATUS };
    c_routine_name_scope name(arg, "SP_LA_TRIDC");
    c_lapack_flags_kept flags;
    c_data& al = *arg.args[0];
    c_data& a = *arg.args[1];
    c_data& au = *arg.args[2];
    const int64_t n = order_from_subdiagonal(al);
    check_vector(a, n, 2);
    check_vector(au, n - 1, 3);
    const int32_t state = double_state(arg, KW_DOUBLE);
    c_data* status = keyword_slot(arg, KW_STATUS);
    const int32_t work = work_type_of({&al, &a, &au}, state);
    // The factor overwrites all three inputs: the multipliers in al, the diagonal of U in a, its
    // first super-diagonal in au.
    convert_in_place(al, work);
    convert_in_place(a, work);
    convert_in_place(au, work);
    s_scoped_cell u2, index;
    // For n = 2 ?GTTRF stores nothing in this vector, hence the flag that depends on n.
    u2.cell.make_vector(work, second_super_length(n), n > 2);
    index.cell.make_vector(LONG, n, true);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        const int32_t nn = lapack_size(n);
        la::gttrf<T>()(&nn, static_cast<T*>(al.address()), static_cast<T*>(a.address()), static_cast<T*>(au.address()),
                       static_cast<T*>(u2.cell.address()), static_cast<int32_t*>(index.cell.address()), &info);
    });
    // Handed over before report_info, so the caller has both vectors whatever info holds.
    arg.args[3]->move(u2.cell);
    arg.args[4]->move(index.cell);
    report_info(status, info);
}

void sf_la_trisol(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SF_LA_TRISOL");
    c_lapack_flags_kept flags;
    c_data& al = *arg.args[0];
    const int64_t n = order_from_subdiagonal(al);
    check_vector(*arg.args[1], n, 2);
    check_vector(*arg.args[2], n - 1, 3);
    check_vector(*arg.args[3], second_super_length(n), 4);
    check_vector(*arg.args[4], n, 5);
    c_data& b = *arg.args[5];
    check_numeric_array(b, 6);
    const int64_t nrhs = check_right_hand_side(b, n, 6);
    const int32_t work =
        work_type_of({&al, arg.args[1], arg.args[2], arg.args[3], &b}, double_state(arg, KW_DOUBLE));
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<4032> s0, s1, s2, s3, s4, s5;
        T* dl = elements_as<T>(al, s0);
        T* d = elements_as<T>(*arg.args[1], s1);
        T* du = elements_as<T>(*arg.args[2], s2);
        T* du2 = elements_as<T>(*arg.args[3], s3);
        int32_t* pivots = elements_as_long(*arg.args[4], s4);
        // In a tridiagonal factor, row i is swapped only with itself or row i + 1; the flag is
        // true here where the dense solvers pass false.
        check_pivots(pivots, n, true, 5);
        s_scoped_cell x;
        s_lapack_order<T> solution;
        solution.bring(static_cast<T*>(convert_value_into(b.type(), b, work, x.cell)), nrhs, n, s5);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        la::gttrs<T>()("N", &nn, &nr, dl, d, du, du2, pivots, solution.data, &nn, &info, 1);
        solution.back();
        arg.result->move(x.cell);
    });
    // ?GTTRS sets a negative info for a bad argument and does not test for singularity, so a zero
    // pivot has to be noticed from the status of sp_la_tridc.
    if (info != 0) raise_error_number(E_LAPACK, info);
}

void sf_la_trimprove(c_arg& arg) {
    enum { KW_BACKWARD_ERROR, KW_DOUBLE, KW_FORWARD_ERROR };
    c_routine_name_scope name(arg, "SF_LA_TRIMPROVE");
    c_lapack_flags_kept flags;
    c_data& al = *arg.args[0];
    const int64_t n = order_from_subdiagonal(al);
    // Lengths of arg.args[1] to [7]: diagonal, super-diagonal, the factor's sub-diagonal,
    // diagonal, super-diagonal and second super-diagonal, then the pivots. For n = 4 they are 4,
    // 3, 3, 4, 3, 2, 4. Positions count from 1, hence k + 2.
    const int64_t lengths[7] = {n, n - 1, n - 1, n, n - 1, second_super_length(n), n};
    for (int32_t k = 0; k < 7; ++k) check_vector(*arg.args[k + 1], lengths[k], k + 2);
    c_data& b = *arg.args[8];
    c_data& x0 = *arg.args[9];
    check_numeric_array(b, 9);
    check_numeric_array(x0, 10);
    const int64_t nrhs = check_right_hand_side(b, n, 9);
    check_solution(x0, b, n, nrhs, 10);
    const int32_t work = work_type_of({&al, arg.args[1], arg.args[2], arg.args[3], arg.args[4], arg.args[5],
                                       arg.args[6], &b, &x0},
                                      double_state(arg, KW_DOUBLE));
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        c_scratch_of<1984> s[9];
        T* v[7];
        v[0] = elements_as<T>(al, s[0]);
        // v keeps the order of ?GTRFS's parameters DL, D, DU, DLF, DF, DUF, DU2, so the arguments
        // pass straight through.
        for (int32_t k = 1; k < 7; ++k) v[k] = elements_as<T>(*arg.args[k], s[k]);
        int32_t* pivots = elements_as_long(*arg.args[7], s[7]);
        check_pivots(pivots, n, true, 8);
        // Real ?GTRFS needs 3n work elements and the complex form 2n, so 3 covers both.
        c_refinement<T> r(b, elements_as<T>(b, s[8]), x0, n, nrhs, 3);
        const int32_t nn = lapack_size(n), nr = lapack_size(nrhs);
        la::gtrfs<T>()("N", &nn, &nr, v[0], v[1], v[2], v[3], v[4], v[5], v[6], pivots, r.right.data, &nn,
                       r.solution.data, &nn, r.forward(), r.backward(), r.work(), r.second_work(), &info, 1);
        r.finish(arg, KW_BACKWARD_ERROR, KW_FORWARD_ERROR);
    });
    if (info != 0) raise_error_number(E_LAPACK, info);
}

}  // namespace tl
