/*
 * Finds eigenvalues and eigenvectors of real symmetric and complex Hermitian matrices.
 * sf_la_eigenql hands the whole problem to one LAPACK driver. The other route has two stages:
 * sp_la_trired reduces the matrix to a diagonal D and an off-diagonal E and leaves the
 * transformation in A, then sp_la_triql turns D into eigenvalues and that transformation into
 * eigenvectors. sp_trired and triql_classic wrap these stages for an E of n elements whose first
 * one is padding, and sf_eigenql chains the wrappers and sorts the outcome.
 */
#include "numerics/symmetric_eigen.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace tl {

// Each routine's enum numbers its keyword slots in the order of its table here, and call_builtin
// callers below pass keywords by that same position, so the order must stay in step.
const char* const kw_la_eigenql[] = {"double", "eigenvectors", "failed", "generalized", "method",
                                     "range", "search_range", "status", "tolerance", nullptr};
const char* const kw_la_trired[] = {"double", "upper", nullptr};
const char* const kw_la_triql[] = {"double", "status", nullptr};
const char* const kw_trired[] = {"double", nullptr};
const char* const kw_eigenql[] = {"absolute", "ascending", "double", "eigenvectors", "overwrite", "residual", nullptr};

namespace {

// Does nothing for real types, which lets the callers run it without a test.
template <typename T>
void conjugate(T* data, int64_t n) {
    if constexpr (is_complex_work<T>)
        for (int64_t i = 0; i < n; ++i) data[i] = std::conj(data[i]);
}

// A keyword pair of two numeric elements.
void check_pair(c_data& cell, int32_t slot) {
    check_array(cell, keyword_position(slot));
    check_numeric(cell, keyword_position(slot));
    check_n_elements(cell, 2, keyword_position(slot));
}

// Arguments for the LAPACK drivers. The defaults ask for eigenvalues only ("N"), all of them
// ("A"), of the plain problem or of A x = lambda B x (itype 1). il and iu count from 1.
struct s_eigen_request {
    int64_t n = 0;
    const char* jobz = "N";
    const char* range = "A";
    int32_t itype = 1, method = 0, il = 0, iu = 0;
    double vl = 0, vu = 0, abstol = 0;
};

}  // namespace

// METHOD 0 selects the expert drivers, 1 syevr and 2 divide and conquer. A second argument B makes
// the problem generalized, for which only methods 0 and 2 have a driver here.
void sf_la_eigenql(c_arg& arg) {
    enum { KW_DOUBLE, KW_EIGENVECTORS, KW_FAILED, KW_GENERALIZED, KW_METHOD, KW_RANGE, KW_SEARCH_RANGE, KW_STATUS,
           KW_TOLERANCE };
    c_routine_name_scope name(arg, "SF_LA_EIGENQL");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data* b = arg.n_args > 1 ? arg.args[1] : nullptr;
    const int64_t n = check_square(a, 1, SQUARE_DIM2);
    if (b) {
        check_numeric_array(*b, 2);
        b->dims->require_ndims(2, 2);
        b->dims->require_extent(0, n, 2);
        b->dims->require_extent(1, n, 2);
    }
    s_eigen_request q;
    q.n = n;
    const int32_t state = double_state(arg, KW_DOUBLE);
    if (c_data* m = keyword_slot(arg, KW_METHOD); m && m->is_defined()) {
        q.method = to_i4_strict(*m, keyword_position(KW_METHOD));
        if (q.method < 0 || q.method > 2 || (q.method == 1 && b)) raise_error_arg(E_RANGE, keyword_position(KW_METHOD));
    }
    if (c_data* g = keyword_slot(arg, KW_GENERALIZED); g && g->is_defined()) {
        q.itype = to_i4_strict(*g, keyword_position(KW_GENERALIZED));
        if (q.itype < 1 || q.itype > 3 || (q.itype == 2 && b))
            raise_error_arg(E_RANGE, keyword_position(KW_GENERALIZED));
    }
    c_data* vectors = keyword_slot(arg, KW_EIGENVECTORS);
    if (vectors) q.jobz = "V";
    if (c_data* r = keyword_slot(arg, KW_RANGE); r && r->is_defined()) {
        check_pair(*r, KW_RANGE);
        int32_t lohi[2];
        // The keyword counts eigenvalues from 0 in ascending order with both ends included, while
        // LAPACK counts from 1. RANGE = [0, 2] becomes il = 1 and iu = 3, the three smallest.
        convert_elements(2, r->type(), r->address(), LONG, lohi);
        if (lohi[0] < 0 || lohi[0] > lohi[1] || lohi[1] >= n) raise_error_arg(E_RANGE, keyword_position(KW_RANGE));
        q.range = "I";
        q.il = lohi[0] + 1;
        q.iu = lohi[1] + 1;
    }
    // Handled after RANGE, so it wins when both are given. The values themselves are compared
    // later, once the working precision is known.
    c_data* search = keyword_slot(arg, KW_SEARCH_RANGE);
    if (search) {
        check_pair(*search, KW_SEARCH_RANGE);
        q.range = "V";
    }
    // A tolerance left at zero makes the expert drivers and syevr choose their own from the
    // machine precision and the size of the matrix.
    if (c_data* t = keyword_slot(arg, KW_TOLERANCE)) {
        if (!t->is_defined()) raise_error_arg(E_UNDEF, keyword_position(KW_TOLERANCE));
        check_numeric(*t, keyword_position(KW_TOLERANCE));
        check_scalar(*t, keyword_position(KW_TOLERANCE));
        q.abstol = to_f8(*t, keyword_position(KW_TOLERANCE));
    }
    const int32_t work = work_type_of({&a, b}, state);
    const int32_t real = real_type_of(work);
    // The drivers overwrite A and B, so they work on these cells.
    s_scoped_cell ac, bc, values, eigenvectors;
    if (a.type() == work) ac.cell.assign(a);
    else convert_value_into(a.type(), a, work, ac.cell);
    if (b) {
        if (b->type() == work) bc.cell.assign(*b);
        else convert_value_into(b->type(), *b, work, bc.cell);
    }
    int32_t info = 0, found = 0;
    std::vector<int32_t> failed;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        R lohi[2] = {0, 0};
        if (search) {
            convert_elements(2, search->type(), search->address(), real, lohi);
            if (lohi[0] > lohi[1]) raise_error_arg(E_RANGE, keyword_position(KW_SEARCH_RANGE));
        }
        // LAPACK's interval leaves out the lower end and includes the upper one: with limits 1 and
        // 3, an eigenvalue of exactly 1 is skipped and one of 3 is found.
        const R vl = lohi[0], vu = lohi[1], abstol = R(q.abstol);
        const int32_t nn = lapack_size(n);
        c_scratch_of<4032> w_s, iwork_s, ifail_s, z_s, rwork_s, work_s;
        R* w = w_s.take<R>(n);
        int32_t* ifail = ifail_s.take<int32_t>(n);
        const bool want = vectors != nullptr;
        // LAPACK demands a leading dimension of at least 1 even when no vectors are asked for and
        // z is not used.
        const int32_t ldz = want ? nn : 1;
        // The expert drivers write the eigenvectors straight into the result matrix; the
        // divide-and-conquer drivers leave them in the copy of A.
        T* z = nullptr;
        if (q.method < 2 && want) {
            eigenvectors.cell.make_matrix(work, n, n, true);
            z = static_cast<T*>(eigenvectors.cell.address());
        } else if (q.method < 2) {
            z = z_s.take<T>(n);
        }
        // A Hermitian matrix stored by rows but read by columns appears as its conjugate. The
        // drivers thus solve for conj(A), and conj(B) if given: the eigenvalues are the same, the
        // vectors come out conjugated and are put right below. "U" selects the elements r * n + c
        // with c <= r.
        T* pa = static_cast<T*>(ac.cell.address());
        T* pb = b ? static_cast<T*>(bc.cell.address()) : nullptr;
        const int32_t query = -1;
        T work_size{};
        R rwork_size{};
        int32_t iwork_size = 0;
        int32_t m = 0;
        // One driver call with the given workspace; a query passes LWORK = -1.
        auto call = [&](T* wk, int32_t lwork, R* rwk, int32_t lrwork, int32_t* iwk, int32_t liwork) {
            info = 0;
            if (q.method == 0 && !b) {
                if constexpr (is_complex_work<T>)
                    la::syevx<T>()(q.jobz, q.range, "U", &nn, pa, &nn, &vl, &vu, &q.il, &q.iu, &abstol, &m, w, z, &ldz,
                                   wk, &lwork, rwk, iwk, ifail, &info, 1, 1, 1);
                else
                    la::syevx<T>()(q.jobz, q.range, "U", &nn, pa, &nn, &vl, &vu, &q.il, &q.iu, &abstol, &m, w, z, &ldz,
                                   wk, &lwork, iwk, ifail, &info, 1, 1, 1);
            } else if (q.method == 0) {
                if constexpr (is_complex_work<T>)
                    la::sygvx<T>()(&q.itype, q.jobz, q.range, "U", &nn, pa, &nn, pb, &nn, &vl, &vu, &q.il, &q.iu, &abstol,
                                   &m, w, z, &ldz, wk, &lwork, rwk, iwk, ifail, &info, 1, 1, 1);
                else
                    la::sygvx<T>()(&q.itype, q.jobz, q.range, "U", &nn, pa, &nn, pb, &nn, &vl, &vu, &q.il, &q.iu, &abstol,
                                   &m, w, z, &ldz, wk, &lwork, iwk, ifail, &info, 1, 1, 1);
            } else if (q.method == 1) {
                if constexpr (is_complex_work<T>)
                    la::syevr<T>()(q.jobz, q.range, "U", &nn, pa, &nn, &vl, &vu, &q.il, &q.iu, &abstol, &m, w, z, &ldz,
                                   ifail, wk, &lwork, rwk, &lrwork, iwk, &liwork, &info, 1, 1, 1);
                else
                    la::syevr<T>()(q.jobz, q.range, "U", &nn, pa, &nn, &vl, &vu, &q.il, &q.iu, &abstol, &m, w, z, &ldz,
                                   ifail, wk, &lwork, iwk, &liwork, &info, 1, 1, 1);
            } else if (!b) {
                if constexpr (is_complex_work<T>)
                    la::syevd<T>()(q.jobz, "U", &nn, pa, &nn, w, wk, &lwork, rwk, &lrwork, iwk, &liwork, &info, 1, 1);
                else
                    la::syevd<T>()(q.jobz, "U", &nn, pa, &nn, w, wk, &lwork, iwk, &liwork, &info, 1, 1);
                // syevd takes no range and returns no count, so the number found is n.
                m = nn;
            } else {
                if constexpr (is_complex_work<T>)
                    la::sygvd<T>()(&q.itype, q.jobz, "U", &nn, pa, &nn, pb, &nn, w, wk, &lwork, rwk, &lrwork, iwk,
                                   &liwork, &info, 1, 1);
                else
                    la::sygvd<T>()(&q.itype, q.jobz, "U", &nn, pa, &nn, pb, &nn, w, wk, &lwork, iwk, &liwork, &info, 1,
                                   1);
                m = nn;
            }
        };
        // Fixed integer workspaces: 5N for the expert drivers, 5N + 3 for the complex generalized
        // divide-and-conquer driver; the others are queried.
        const bool fixed_iwork = q.method == 0 || (q.method == 2 && b && is_complex_work<T>);
        const int32_t fixed_liwork = q.method == 0 ? lapack_size(5 * n) : lapack_size(5 * n + 3);
        int32_t* fixed_iw = fixed_iwork ? iwork_s.take<int32_t>(fixed_liwork) : nullptr;
        R* fixed_rw = nullptr;
        // Only the complex expert drivers need this buffer. They have no length argument for it,
        // so its size cannot be queried and is set from n.
        if (is_complex_work<T> && q.method == 0) fixed_rw = rwork_s.take<R>((b ? 14 : 7) * n);
        // Buffers of fixed size are already passed in the query; the others are replaced by single
        // variables that receive the wanted length.
        call(&work_size, query, fixed_rw ? fixed_rw : &rwork_size, query, fixed_iw ? fixed_iw : &iwork_size,
             fixed_iwork ? fixed_liwork : query);
        if (info == 0) {
            const int32_t lwork = queried_length(work_size);
            const int32_t lrwork = fixed_rw ? 0 : queried_length(rwork_size);
            const int32_t liwork = fixed_iwork ? fixed_liwork : std::max<int32_t>(iwork_size, 1);
            T* wk = work_s.take<T>(lwork);
            c_scratch_of<64> rw2, iw2;
            // The real drivers have no real workspace argument besides wk, so the pointer stays
            // null for them.
            R* rwk = fixed_rw ? fixed_rw : (is_complex_work<T> ? rw2.take<R>(lrwork) : nullptr);
            int32_t* iwk = fixed_iw ? fixed_iw : iw2.take<int32_t>(liwork);
            call(wk, lwork, rwk, lrwork, iwk, liwork);
        }
        found = m;
        if (want && info == 0) {
            // Divide and conquer leaves the vectors in place of the matrix, so that cell becomes
            // the result without copying.
            if (q.method == 2) eigenvectors.cell.move(ac.cell);
            T* v = static_cast<T*>(eigenvectors.cell.address());
            // Each vector takes n consecutive elements, and the places of vectors not found are
            // cleared. With n = 4 and m = 3 these are elements 12 to 15.
            std::fill(v + int64_t(m) * n, v + n * n, T(0));
            conjugate(v, int64_t(m) * n);
        }
        // The vector has n elements even if fewer were found: RANGE = [0, 2] with n = 5 fills the
        // first three. When nothing was found arg.result is not touched.
        if (found > 0) {
            values.cell.make_vector(real, n, false);
            std::memcpy(values.cell.address(), w, size_t(found) * sizeof(R));
        }
        // For syevx a positive info is the number of vectors that did not converge, and the first
        // info entries of ifail are their indices, counted from 1.
        if (info > 0 && q.method == 0 && !b) failed.assign(ifail, ifail + std::min<int64_t>(info, n));
    });
    // After an error the caller's EIGENVECTORS variable keeps its old value.
    if (vectors && info == 0) vectors->move(eigenvectors.cell);
    // FAILED is written only for METHOD 0 without B. There it becomes undefined when no vector
    // failed, so an old list cannot remain.
    if (c_data* f = keyword_slot(arg, KW_FAILED); f && q.method == 0 && !b) {
        if (failed.empty()) {
            f->undef();
        } else {
            f->make_vector(LONG, int64_t(failed.size()), true);
            std::memcpy(f->address(), failed.data(), failed.size() * sizeof(int32_t));
        }
    }
    if (found > 0) arg.result->move(values.cell);
    report_info(keyword_slot(arg, KW_STATUS), info);
}

// Reduces A to tridiagonal form in two steps: sytrd leaves reflectors in A, and orgtr expands them
// into the full transformation matrix, which replaces A. D and E are real even when A is complex.
void sp_la_trired(c_arg& arg) {
    enum { KW_DOUBLE, KW_UPPER };
    c_routine_name_scope name(arg, "SP_LA_TRIRED");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    const int64_t n = check_square(a, 1, SQUARE_DIM2);
    const char* uplo = keyword_is_set(keyword_slot(arg, KW_UPPER)) ? "U" : "L";
    const int32_t work = work_type_of({&a}, double_state(arg, KW_DOUBLE));
    const int32_t real = real_type_of(work);
    convert_in_place(a, work);
    s_scoped_cell d, e;
    d.cell.make_vector(real, n, false);
    // The off-diagonal has n - 1 elements, but at least one is made so that n = 1 still gives a
    // vector. sp_la_triql expects the same length.
    e.cell.make_vector(real, std::max<int64_t>(n - 1, 1), false);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<8128> tau_s, work_s;
        T* tau = tau_s.take<T>(n);
        T* pa = static_cast<T*>(a.address());
        const int32_t nn = lapack_size(n), query = -1;
        T size{};
        R* pd = static_cast<R*>(d.cell.address());
        R* pe = static_cast<R*>(e.cell.address());
        la::sytrd<T>()(uplo, &nn, pa, &nn, pd, pe, tau, &size, &query, &info, 1);
        if (info == 0) {
            const int32_t lwork = queried_length(size);
            T* wk = work_s.take<T>(lwork);
            la::sytrd<T>()(uplo, &nn, pa, &nn, pd, pe, tau, wk, &lwork, &info, 1);
        }
        // orgtr needs the same uplo and tau as sytrd, because they say where and how the
        // reflectors are stored. It has its own best workspace length, hence the second query.
        if (info == 0) la::orgtr<T>()(uplo, &nn, pa, &nn, tau, &size, &query, &info, 1);
        if (info == 0) {
            const int32_t lwork = queried_length(size);
            T* wk = work_s.take<T>(lwork);
            la::orgtr<T>()(uplo, &nn, pa, &nn, tau, wk, &lwork, &info, 1);
        }
        // The matrix comes out by columns and belongs to conj(A), for the reason given in
        // sf_la_eigenql. Transposing puts it into row order and conjugating makes it fit A itself.
        transpose_square<T>(n, pa);
        conjugate(pa, n * n);
    });
    arg.args[1]->move(d.cell);
    arg.args[2]->move(e.cell);
    // There is no STATUS keyword here, so failure is raised, after D and E have been stored.
    if (info != 0) raise_error_number(E_LAPACK, info);
}

// Solves the tridiagonal problem in the caller's own cells: D ends as the eigenvalues in ascending
// order, E is destroyed, and A, if given, must hold the matrix from sp_la_trired and ends as the
// eigenvectors.
void sp_la_triql(c_arg& arg) {
    enum { KW_DOUBLE, KW_STATUS };
    c_routine_name_scope name(arg, "SP_LA_TRIQL");
    c_lapack_flags_kept flags;
    c_data& d = *arg.args[0];
    c_data& e = *arg.args[1];
    c_data* a = arg.n_args > 2 ? arg.args[2] : nullptr;
    check_numeric_array(d, 1);
    d.dims->require_ndims(1, 1);
    const int64_t n = d.n_elements();
    check_vector(e, std::max<int64_t>(n - 1, 1), 2);
    if (a) {
        check_numeric_array(*a, 3);
        a->dims->require_ndims(2, 3);
        a->dims->require_extent(0, n, 3);
        a->dims->require_extent(1, n, 3);
    }
    const int32_t work = work_type_of({&d, &e, a}, double_state(arg, KW_DOUBLE));
    const int32_t real = real_type_of(work);
    convert_in_place(d, real);
    convert_in_place(e, real);
    if (a) convert_in_place(*a, work);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<8128> work_s;
        // steqr needs 2n - 2 reals when it updates vectors and none otherwise; the maximum covers
        // n = 1.
        R* wk = a ? work_s.take<R>(std::max<int64_t>(2 * n - 1, 1)) : nullptr;
        const int32_t nn = lapack_size(n), ldz = a ? nn : 1;
        T dummy{};
        T* z = a ? static_cast<T*>(a->address()) : &dummy;
        // steqr multiplies its rotations into z, so z must be in column order on entry. It is not
        // transposed back: each eigenvector is a column there, which makes it one row of n
        // consecutive elements in the cell.
        if (a) transpose_square<T>(n, z);
        la::steqr<T>()(a ? "V" : "N", &nn, static_cast<R*>(d.address()), static_cast<R*>(e.address()), z, &ldz, wk,
                       &info, 1);
    });
    report_info(keyword_slot(arg, KW_STATUS), info);
}

// Runs sp_la_trired and then moves E up by one place. With n = 4 its three values land in elements
// 1 to 3, and element 0 is the padding that triql_classic skips.
void sp_trired(c_arg& arg) {
    enum { KW_DOUBLE };
    c_routine_name_scope name(arg, "SP_TRIRED");
    c_data& e = *arg.args[2];
    call_builtin(arg, sp_la_trired, {arg.args[0], arg.args[1], &e}, {keyword_slot(arg, KW_DOUBLE), nullptr}, nullptr);
    // The length is read from D, since the E returned by sp_la_trired is shorter by one.
    const int64_t n = arg.args[1]->n_elements();
    const int64_t size = type_size(e.type());
    s_scoped_cell full;
    full.cell.make_vector(e.type(), n, false);
    if (n > 1)
        std::memcpy(static_cast<uint8_t*>(full.cell.address()) + size, e.address(), size_t((n - 1) * size));
    e.move(full.cell);
}

namespace {

// TRIQL and TRIQL_NOVEC: LA_TRIQL on E's elements 1 to n - 1.
void triql_classic(c_arg& arg, c_data* a) {
    enum { KW_DOUBLE };
    c_data& e = *arg.args[1];
    check_numeric_array(e, 2);
    const int64_t n = e.n_elements();
    const int64_t size = type_size(e.type());
    // The shifted values go into a separate cell, so the caller's E survives although sp_la_triql
    // destroys the one it gets.
    s_scoped_cell off;
    off.cell.make_vector(e.type(), std::max<int64_t>(n - 1, 1), false);
    if (n > 1)
        std::memcpy(off.cell.address(), static_cast<const uint8_t*>(e.address()) + size, size_t((n - 1) * size));
    // sp_la_triql decides by its argument count whether there are vectors to update, so without a
    // matrix the call has two arguments and not a null third.
    if (a)
        call_builtin(arg, sp_la_triql, {arg.args[0], &off.cell, a}, {keyword_slot(arg, KW_DOUBLE), nullptr}, nullptr);
    else
        call_builtin(arg, sp_la_triql, {arg.args[0], &off.cell}, {keyword_slot(arg, KW_DOUBLE), nullptr}, nullptr);
}

}  // namespace

void sp_triql(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_TRIQL");
    triql_classic(arg, arg.args[2]);
}

void sp_triql_novec(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_TRIQL_NOVEC");
    triql_classic(arg, nullptr);
}

// Chains sp_trired with sp_triql or sp_triql_novec, then sorts the eigenvalues, in descending
// order by default, and reorders the vectors to match.
void sf_eigenql(c_arg& arg) {
    enum { KW_ABSOLUTE, KW_ASCENDING, KW_DOUBLE, KW_EIGENVECTORS, KW_OVERWRITE, KW_RESIDUAL };
    c_routine_name_scope name(arg, "SF_EIGENQL");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    a.dims->require_ndims(2, 1);
    const int64_t n = a.dims->extent(1);
    a.dims->require_extent(0, n, 1);
    if (a.type() != FLOAT && a.type() != DOUBLE) raise_error_arg(E_FLOAT, 1);
    with_real_type(a.type(), [&](auto tag) {
        using T = decltype(tag);
        const T* p = static_cast<const T*>(a.address());
        // Each pair across the diagonal must be exactly equal; there is no tolerance. The negated
        // comparison also rejects a NaN off the diagonal, as NaN equals nothing. The diagonal
        // itself is not checked.
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = i + 1; j < n; ++j)
                if (!(p[i * n + j] == p[j * n + i])) raise_error_text(E_ERROR, "symmetric array required");
    });
    const bool absolute = keyword_is_set(keyword_slot(arg, KW_ABSOLUTE));
    const bool ascending = keyword_is_set(keyword_slot(arg, KW_ASCENDING));
    const bool overwrite = keyword_is_set(keyword_slot(arg, KW_OVERWRITE));
    c_data* vectors = keyword_slot(arg, KW_EIGENVECTORS);
    // Outputs that are not variables are dropped, which also saves the vector computation.
    // RESIDUAL needs the vectors, and must be a different variable because both are stored.
    if (!arg_is_variable(vectors) || vectors == arg.result) vectors = nullptr;
    c_data* residual = keyword_slot(arg, KW_RESIDUAL);
    if (!vectors || !arg_is_variable(residual) || residual == arg.result || residual == vectors) residual = nullptr;
    c_data* double_cell = keyword_slot(arg, KW_DOUBLE);
    s_scoped_cell matrix, input, d, e;
    // This has to come before the move below, which takes the value out of A when OVERWRITE is
    // set; the residual needs the original matrix.
    if (residual) input.cell.assign(a);
    if (overwrite) matrix.cell.move(a);
    else matrix.cell.assign(a);
    // After this call matrix holds the transformation and no longer the input, which is what
    // sp_triql needs to produce eigenvectors.
    call_builtin(arg, sp_trired, {&matrix.cell, &d.cell, &e.cell}, {double_cell}, nullptr);
    if (vectors) call_builtin(arg, sp_triql, {&d.cell, &e.cell, &matrix.cell}, {double_cell}, nullptr);
    else call_builtin(arg, sp_triql_novec, {&d.cell, &e.cell}, {double_cell}, nullptr);
    // Taken from D because DOUBLE can make the results wider than the input.
    const int32_t real = d.cell.type();
    with_real_type(real, [&](auto tag) {
        using T = decltype(tag);
        const T* values = static_cast<const T*>(d.cell.address());
        // Positions are sorted instead of values, so that one order serves both eigenvalues and
        // vectors.
        std::vector<int64_t> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        // For -3, 1 and 2 the default result is 2, 1, -3, and with ABSOLUTE it is -3, 2, 1. The
        // magnitude only decides the order; the stored values keep their sign.
        auto key = [&](int64_t i) { return absolute ? std::fabs(values[i]) : values[i]; };
        std::sort(order.begin(), order.end(), [&](int64_t x, int64_t y) {
            const T kx = key(x), ky = key(y);
            // Treats NaN as larger than every number and equal to another NaN. A plain < would
            // break the consistent ordering std::sort requires. NaN ends up last when ascending
            // and first after the reversal.
            if (std::isnan(kx)) return false;
            return std::isnan(ky) || kx < ky;
        });
        if (!ascending) std::reverse(order.begin(), order.end());
        s_scoped_cell result, sorted;
        result.cell.make_vector(real, n, true);
        T* r = static_cast<T*>(result.cell.address());
        for (int64_t k = 0; k < n; ++k) r[k] = values[order[size_t(k)]];
        if (vectors) {
            sorted.cell.make_matrix(real, n, n, true);
            const T* from = static_cast<const T*>(matrix.cell.address());
            T* v = static_cast<T*>(sorted.cell.address());
            // Eigenvector j is row j of matrix, so a whole row can be copied to its new place k.
            for (int64_t k = 0; k < n; ++k)
                std::memcpy(v + k * n, from + order[size_t(k)] * n, size_t(n) * sizeof(T));
            if (residual) {
                c_scratch_of<4032> scratch;
                // The input may be FLOAT while the results are DOUBLE, so it is read in the
                // result's type.
                const T* m = elements_as<T>(input.cell, scratch);
                s_scoped_cell res;
                res.cell.make_matrix(real, n, n, true);
                T* out = static_cast<T*>(res.cell.address());
                for (int64_t k = 0; k < n; ++k)
                    for (int64_t row = 0; row < n; ++row) {
                        T sum = 0;
                        for (int64_t i = 0; i < n; ++i) sum += m[row * n + i] * v[k * n + i];
                        // Element row of A v - lambda v for vector k. For rows (2, 1) and (1, 2),
                        // lambda = 3 and v = (0.7071, 0.7071), row 0 gives 2.1213 - 2.1213 = 0.
                        out[k * n + row] = sum - r[k] * v[k * n + row];
                    }
                residual->move(res.cell);
            }
            // Moved only after the residual is done, since v points into this cell.
            vectors->move(sorted.cell);
        }
        arg.result->move(result.cell);
    });
}

}  // namespace tl
