/*
 * Computes singular value decompositions and least-squares solutions with LAPACK, working on
 * converted copies of the caller's matrix. sp_svdc and sp_la_svd turn keywords into option bits
 * and hand over to decompose, where SVD_CLASSIC selects the output shapes; sf_la_least_squares
 * picks one of four drivers by METHOD. Both paths run their driver twice through a local lambda,
 * first with length -1 to learn the workspace size, then for the result. Arrays are stored row by
 * row but LAPACK reads columns, so data is rearranged on the way in and out.
 */
#include "numerics/singular_value.h"

#include "arrays/routine_frame.h"
#include "arrays/transpose.h"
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

namespace tl {

// The enums at the top of the routines number their keyword slots in the order of these tables, so
// a keyword added here must also be added there at the same place.
const char* const kw_svdc[] = {"column", "double", "itmax", nullptr};
const char* const kw_la_svd[] = {"divide_conquer", "double", "status", nullptr};
const char* const kw_la_least_squares[] = {"double", "method", "rank", "rcondition", "residual", "status", nullptr};

namespace {

// SVD_CLASSIC is set by sp_svdc and SVD_DIVIDE_CONQUER by sp_la_svd, so the two never meet in one
// call; the workspace and shape choices in decompose rely on that.
enum : uint32_t { SVD_COLUMN = 1, SVD_DOUBLE = 2, SVD_DIVIDE_CONQUER = 4, SVD_CLASSIC = 8 };

// The result is built in a separate cell and then moved over value, because value is also the
// input of the transpose.
void transpose_cell(const c_arg& arg, c_data& value) {
    s_scoped_cell t;
    call_builtin(arg, sf_transpose, {&value}, {}, &t.cell);
    value.move(t.cell);
}

// W, U and V of A = U diag(W) V^H into the frame's positional outputs 1 to 3.
void decompose(c_arg& arg, uint32_t options, c_data* status) {
    c_data& a = *arg.args[0];
    check_numeric_array(a, 1);
    a.dims->require_ndims(2, 1);
    s_scoped_cell matrix;
    if (options & SVD_COLUMN) {
        matrix.cell.assign(a);
        transpose_cell(arg, matrix.cell);
    }
    c_data& m_in = options & SVD_COLUMN ? matrix.cell : a;
    // Extent 0 counts the columns (LAPACK's N) and extent 1 the rows (its M). With n = 3 and m =
    // 2, the classic shape widens to ns = 3: W has 3 elements, U is 3 x 2 and V is 3 x 3. Without
    // SVD_CLASSIC ns stays at k = 2, giving W 2 elements, U 2 x 2 and V 2 x 3.
    const int64_t n = m_in.dims->extent(0), m = m_in.dims->extent(1), k = std::min(m, n);
    const bool widen = (options & SVD_CLASSIC) && m < n;
    const int64_t ns = widen ? n : k;
    const int32_t work = work_type_of({&m_in}, options & SVD_DOUBLE ? 1 : 0);
    const int32_t real = real_type_of(work);
    s_scoped_cell copy, w, u, v;
    // The drivers destroy their input matrix, so they get this converted copy and not A.
    convert_value_into(m_in.type(), m_in, work, copy.cell);
    w.cell.make_vector(real, ns, false);
    u.cell.make_matrix(work, widen ? n : k, m, !widen);
    v.cell.make_matrix(work, ns, n, false);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<4032> a_s, u_s, work_s, rwork_s, iwork_s;
        T* data = static_cast<T*>(
            to_lapack_layout(layout_mode(n, m), work, copy.cell.address(), n, m, sizeof(T), a_s));
        // LAPACK writes U by columns as m x k. It goes to scratch first because the output cell
        // holds it by rows and, when widened, with longer rows.
        T* us = u_s.take<T>(m * k);
        R* s = static_cast<R*>(w.cell.address());
        T* vt = static_cast<T*>(v.cell.address());
        const int32_t mm = lapack_size(m), nn = lapack_size(n), ldvt = lapack_size(ns), query = -1;
        const bool dc = options & SVD_DIVIDE_CONQUER;
        // The complex divide-and-conquer driver needs more than K (5K + 7) reals for a matrix
        // far from square: LAPACK's own minimum is taken when it is larger.
        const int64_t rwork_dc = std::max(k * (5 * k + 7), 2 * std::max(m, n) * k + 2 * k * k + k);
        // For m = 100 and n = 2, k is 2: the first formula gives 2 * 17 = 34 and the second 400 +
        // 8 + 2 = 410, so 410 reals are taken.
        R* rwork = is_complex_work<T> ? rwork_s.take<R>(dc ? rwork_dc : 5 * k) : nullptr;
        int32_t* iwork = dc ? iwork_s.take<int32_t>(8 * k) : nullptr;
        // "A" asks for all n rows of V^H, which fill the n x n matrix of the widened shape; "S"
        // gives only the first k.
        const char* jobvt = widen ? "A" : "S";
        auto call = [&](T* wk, int32_t lwork) {
            info = 0;
            if (dc) {
                if constexpr (is_complex_work<T>)
                    la::gesdd<T>()("S", &mm, &nn, data, &mm, s, us, &mm, vt, &ldvt, wk, &lwork, rwork, iwork, &info, 1);
                else
                    la::gesdd<T>()("S", &mm, &nn, data, &mm, s, us, &mm, vt, &ldvt, wk, &lwork, iwork, &info, 1);
            } else {
                if constexpr (is_complex_work<T>)
                    la::gesvd<T>()("S", jobvt, &mm, &nn, data, &mm, s, us, &mm, vt, &ldvt, wk, &lwork, rwork, &info, 1, 1);
                else
                    la::gesvd<T>()("S", jobvt, &mm, &nn, data, &mm, s, us, &mm, vt, &ldvt, wk, &lwork, &info, 1, 1);
            }
        };
        // With a length of -1 the driver computes nothing and only stores its best workspace
        // length in size. If even that reports an error, the lambda ends here and info is still
        // reported below.
        T size{};
        call(&size, query);
        if (info != 0) return;
        const int32_t lwork = queried_length(size);
        call(work_s.take<T>(lwork), lwork);
        // V^H stored by columns has the same memory order as conj(V) stored by rows, so
        // conjugating is enough and no transpose is needed.
        if constexpr (is_complex_work<T>)
            for (int64_t i = 0; i < n * ns; ++i) vt[i] = std::conj(vt[i]);
        T* ud = static_cast<T*>(u.cell.address());
        // Here k equals m, and each output row has n places of which only the first m are written.
        // With n = 3 and m = 2, row 1 starts at element 3 and gets elements 3 and 4.
        if (widen) {
            for (int64_t r = 0; r < m; ++r)
                for (int64_t c = 0; c < m; ++c) ud[r * n + c] = us[r + c * m];
        } else {
            transpose_into<T>(m, k, us, ud);
        }
    });
    // The input was transposed for SVD_COLUMN, so U and V are turned back to the caller's
    // orientation. W is a vector and needs nothing.
    if (options & SVD_COLUMN) {
        transpose_cell(arg, u.cell);
        transpose_cell(arg, v.cell);
    }
    // A is no longer read from here on, and the outputs are stored before report_info, whatever it
    // does with a nonzero info.
    arg.args[1]->move(w.cell);
    if (arg.n_args > 2) arg.args[2]->move(u.cell);
    if (arg.n_args > 3) arg.args[3]->move(v.cell);
    report_info(status, info);
}

}  // namespace

void sp_svdc(c_arg& arg) {
    enum { KW_COLUMN, KW_DOUBLE, KW_ITMAX };
    c_routine_name_scope name(arg, "SP_SVDC");
    c_lapack_flags_kept flags;
    uint32_t options = SVD_CLASSIC;
    if (keyword_is_set(keyword_slot(arg, KW_COLUMN))) options |= SVD_COLUMN;
    if (keyword_is_set(keyword_slot(arg, KW_DOUBLE))) options |= SVD_DOUBLE;
    decompose(arg, options, nullptr);
}

void sp_la_svd(c_arg& arg) {
    enum { KW_DIVIDE_CONQUER, KW_DOUBLE, KW_STATUS };
    c_routine_name_scope name(arg, "SP_LA_SVD");
    c_lapack_flags_kept flags;
    uint32_t options = 0;
    if (keyword_is_set(keyword_slot(arg, KW_DIVIDE_CONQUER))) options |= SVD_DIVIDE_CONQUER;
    if (keyword_is_set(keyword_slot(arg, KW_DOUBLE))) options |= SVD_DOUBLE;
    decompose(arg, options, keyword_slot(arg, KW_STATUS));
}

// METHOD 0 uses gels, which assumes full rank; 1 uses gelsy with column pivoting; 2 and 3 use the
// SVD through gelss and gelsd.
void sf_la_least_squares(c_arg& arg) {
    enum { KW_DOUBLE, KW_METHOD, KW_RANK, KW_RCONDITION, KW_RESIDUAL, KW_STATUS };
    c_routine_name_scope name(arg, "SF_LA_LEAST_SQUARES");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    check_numeric_array(a, 1);
    a.dims->require_ndims(2, 1);
    const int64_t n = a.dims->extent(0), m = a.dims->extent(1), k = std::min(m, n);
    check_numeric_array(b, 2);
    const int64_t nrhs = check_right_hand_side(b, m, 2);
    const int32_t state = double_state(arg, KW_DOUBLE);
    int32_t method = 0;
    if (c_data* c = keyword_slot(arg, KW_METHOD); c && c->is_defined()) {
        method = to_i4_strict(*c, keyword_position(KW_METHOD));
        if (method < 0 || method > 3) raise_error_arg(E_RANGE, keyword_position(KW_METHOD));
    }
    // A negative threshold tells gelss and gelsd to use machine precision; gels does not take one.
    double rcond = -1;
    if (c_data* c = keyword_slot(arg, KW_RCONDITION); c && c->is_defined())
        rcond = to_f8(*c, keyword_position(KW_RCONDITION));
    const int32_t work = work_type_of({&a, &b}, state);
    const int32_t real = real_type_of(work);
    c_data* residual_out = keyword_slot(arg, KW_RESIDUAL);
    s_scoped_cell copy, result, residual;
    convert_value_into(a.type(), a, work, copy.cell);
    if (nrhs == 1) result.cell.make_vector(work, n, false);
    else result.cell.make_matrix(work, nrhs, n, false);
    if (nrhs == 1) residual.cell.set_scalar_zero(real);
    else residual.cell.make_vector(real, nrhs, false);
    int32_t info = 0, rank = int32_t(k);
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<1984> a_s, b_s, rhs_s, jpvt_s, s_s, work_s, rwork_s, iwork_s;
        T* data = static_cast<T*>(
            to_lapack_layout(layout_mode(n, m), work, copy.cell.address(), n, m, sizeof(T), a_s));
        const T* rhs = elements_as<T>(b, rhs_s);
        // The driver replaces the m rows of B by the n rows of the solution, so each column needs
        // room for the larger count. With m = 2 and n = 3 the third row starts as zero.
        const int64_t ldb = std::max(m, n);
        T* x = b_s.take<T>(ldb * nrhs);
        std::fill(x, x + ldb * nrhs, T(0));
        for (int64_t c = 0; c < nrhs; ++c)
            for (int64_t i = 0; i < m; ++i) x[c * ldb + i] = rhs[i * nrhs + c];
        const int32_t mm = lapack_size(m), nn = lapack_size(n), nr = lapack_size(nrhs), lb = lapack_size(ldb);
        const int32_t query = -1;
        const R rc = R(rcond);
        int32_t* jpvt = method == 1 ? jpvt_s.take<int32_t>(n) : nullptr;
        // A nonzero entry would make gelsy move that column to the front, so all are cleared to
        // leave every column free for pivoting.
        if (jpvt) std::fill(jpvt, jpvt + n, 0);
        R* sv = method >= 2 ? s_s.take<R>(k) : nullptr;
        R* rwork = nullptr;
        if constexpr (is_complex_work<T>) {
            if (method == 1) rwork = rwork_s.take<R>(2 * n);
            if (method == 2) rwork = rwork_s.take<R>(5 * k);
        }
        int32_t* iwork = nullptr;
        // rwork and iwork are captured by reference: changing these pointers between the two calls
        // is what swaps the size receivers for the real buffers.
        auto call = [&](T* wk, int32_t lwork) {
            info = 0;
            switch (method) {
            case 0: la::gels<T>()("N", &mm, &nn, &nr, data, &mm, x, &lb, wk, &lwork, &info, 1); break;
            case 1:
                if constexpr (is_complex_work<T>)
                    la::gelsy<T>()(&mm, &nn, &nr, data, &mm, x, &lb, jpvt, &rc, &rank, wk, &lwork, rwork, &info);
                else
                    la::gelsy<T>()(&mm, &nn, &nr, data, &mm, x, &lb, jpvt, &rc, &rank, wk, &lwork, &info);
                break;
            case 2:
                if constexpr (is_complex_work<T>)
                    la::gelss<T>()(&mm, &nn, &nr, data, &mm, x, &lb, sv, &rc, &rank, wk, &lwork, rwork, &info);
                else
                    la::gelss<T>()(&mm, &nn, &nr, data, &mm, x, &lb, sv, &rc, &rank, wk, &lwork, &info);
                break;
            default:
                if constexpr (is_complex_work<T>)
                    la::gelsd<T>()(&mm, &nn, &nr, data, &mm, x, &lb, sv, &rc, &rank, wk, &lwork, rwork, iwork, &info);
                else
                    la::gelsd<T>()(&mm, &nn, &nr, data, &mm, x, &lb, sv, &rc, &rank, wk, &lwork, iwork, &info);
            }
        };
        T size{};
        R rwork_size = 0;
        int32_t iwork_size = 0;
        // Only gelsd reports the lengths of its integer and real workspaces, so for the query both
        // pointers aim at single variables.
        if (method == 3) {
            iwork = &iwork_size;
            if constexpr (is_complex_work<T>) rwork = &rwork_size;
        }
        call(&size, query);
        if (info == 0) {
            if (method == 3) {
                int64_t liwork = iwork_size;
                // Fallback when the query gave no integer length. For k = 10 it is 10 * (3 * 5 +
                // 11) = 260.
                if (liwork <= 0) liwork = k * (3 * int64_t(std::floor(4 * std::log10(double(k)) + 1)) + 11);
                iwork = iwork_s.take<int32_t>(std::max<int64_t>(liwork, 1));
                if constexpr (is_complex_work<T>) rwork = rwork_s.take<R>(queried_length(rwork_size));
            }
            const int32_t lwork = queried_length(size);
            call(work_s.take<T>(lwork), lwork);
        }
        // For a full-rank A, rows n to m - 1 of each solution column hold what the fit could not
        // explain. With m = 3, n = 1 and leftovers 3 and 4, the sum of squares is 25. When m <= n
        // there are no such rows and the cell keeps its initial value.
        if (m > n) {
            R* res = static_cast<R*>(residual.cell.address());
            for (int64_t c = 0; c < nrhs; ++c) {
                R sum = 0;
                for (int64_t i = n; i < m; ++i) sum += std::norm(x[c * ldb + i]);
                res[c] = sum;
            }
        }
        T* out = static_cast<T*>(result.cell.address());
        for (int64_t c = 0; c < nrhs; ++c)
            for (int64_t i = 0; i < n; ++i) out[i * nrhs + c] = x[c * ldb + i];
    });
    // gels does not determine a rank, so METHOD 0 reports min(m, n).
    if (c_data* r = keyword_slot(arg, KW_RANK)) r->set_long(method == 0 ? int32_t(k) : rank);
    if (residual_out) residual_out->move(residual.cell);
    arg.result->move(result.cell);
    report_info(keyword_slot(arg, KW_STATUS), info);
}

}  // namespace tl
