/*
 * Computes eigenvalues and eigenvectors of general square matrices through LAPACK, in stages or in
 * one call. In stages, sf_la_elmhes balances and reduces a matrix to Hessenberg form, sf_la_hqr
 * turns that form and Q into the Schur form and QZ, and sf_la_eigenvec derives the vectors from
 * those two. The permutation pair and scale factors of the first stage have to be handed on by the
 * caller, with the same balance code. sf_la_eigenproblem does the whole task itself and also takes
 * a second matrix for the generalised problem. The routines work on transposed copies in a common
 * work type and move results out at the end.
 */
#include "numerics/nonsymmetric_eigen.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tl {

// Each list is in the order of the KW_ enum in its routine, whose values serve as slot numbers; a
// new keyword has to enter both at the same place.
const char* const kw_la_elmhes[] = {"balance", "double", "norm_balance", "permute_result", "scale_result", nullptr};
const char* const kw_elmhes[] = {"double", "no_balance", nullptr};
const char* const kw_la_hqr[] = {"double", "permute_result", "status", nullptr};
const char* const kw_la_eigenvec[] = {"balance",        "double",      "eigenindex",   "left_eigenvectors",
                                      "permute_result", "rcond_value", "rcond_vector", "scale_result",
                                      "select",         nullptr};
const char* const kw_la_eigenproblem[] = {"alpha",          "balance",      "beta",        "double",
                                          "eigenvectors",   "left_eigenvectors", "norm_balance", "permute_result",
                                          "rcond_value",    "rcond_vector", "scale_result", "status", nullptr};

namespace {

// Indexed by the BALANCE code: 0 does nothing, 1 permutes and scales, 2 only permutes, 3 only
// scales.
constexpr const char* balance_jobs[] = {"N", "B", "P", "S"};
// Indexed by 1 for eigenvalue condition numbers plus 2 for eigenvector ones, so asking for both
// gives 3, "B".
constexpr const char* sense_letters[] = {"N", "E", "V", "B"};

// An N x N numeric matrix; `dim2` reports a wrong number of dimensions as E_DIM2.
void check_matrix(c_data& a, int64_t n, int32_t position, bool dim2) {
    check_numeric_array(a, position);
    if (dim2) {
        if (a.dims->n_dims != 2) raise_error_arg(E_DIM2, position);
    } else {
        a.dims->require_ndims(2, position);
    }
    a.dims->require_extent(0, n, position);
    a.dims->require_extent(1, n, position);
}

// Takes n from dimension 1 and then has check_matrix hold both dimensions to it, so a matrix that
// is not square is refused there. The number of dimensions is tested first, since a vector has no
// second extent to read.
int64_t order_of(c_data& a, bool dim2) {
    check_numeric_array(a, 1);
    if (dim2 && a.dims->n_dims != 2) raise_error_arg(E_DIM2, 1);
    if (!dim2) a.dims->require_ndims(2, 1);
    const int64_t n = a.dims->extent(1);
    check_matrix(a, n, 1, dim2);
    return n;
}

int32_t balance_code(const c_arg& arg, int32_t slot) {
    c_data* b = keyword_slot(arg, slot);
    // A missing or undefined BALANCE means code 1, both permuting and scaling.
    if (!b || !b->is_defined()) return 1;
    const uint32_t code = to_u4_strict(*b, keyword_position(slot));
    if (code > 3) raise_error_arg(E_RANGE, keyword_position(slot));
    return int32_t(code);
}

// ILO and IHI from a PERMUTE_RESULT pair, 1 and n without it.
void permute_pair(const c_arg& arg, int32_t slot, int64_t n, int32_t& ilo, int32_t& ihi) {
    ilo = 1;
    ihi = lapack_size(n);
    c_data* p = keyword_slot(arg, slot);
    if (!p || !p->is_defined()) return;
    check_array(*p, keyword_position(slot));
    check_numeric(*p, keyword_position(slot));
    check_n_elements(*p, 2, keyword_position(slot));
    int32_t pair[2];
    convert_elements(2, p->type(), p->address(), LONG, pair);
    // The pair is 1-based, as LAPACK counts, and must satisfy 1 <= ilo <= ihi <= n. For n = 4, {2,
    // 4} passes while {0, 3} and {2, 5} are refused.
    if (pair[0] < 1 || pair[0] > pair[1] || pair[1] > n) raise_error_arg(E_RANGE, keyword_position(slot));
    ilo = pair[0];
    ihi = pair[1];
}

// A copy in the work type, transposed in place into LAPACK's order.
template <typename T>
T* lapack_copy(c_data& value, int64_t n, c_data& copy) {
    if (value.type() == type_code_of<T>) copy.assign(value);
    else convert_value_into(value.type(), value, type_code_of<T>, copy);
    // The pointer returned leads into `copy`, so it is good only while that cell lives and keeps
    // its contents. The caller's value is left as it was.
    T* data = static_cast<T*>(copy.address());
    transpose_square<T>(n, data);
    return data;
}

// A null `out` means the keyword was not given, here and in store_reals, so callers can pass the
// slot without testing it.
void store_pair(c_data* out, int32_t ilo, int32_t ihi) {
    if (!out) return;
    out->make_vector(LONG, 2, true);
    auto* p = static_cast<int32_t*>(out->address());
    p[0] = ilo;
    p[1] = ihi;
}

template <typename R>
void store_reals(c_data* out, const R* values, int64_t n) {
    if (!out) return;
    out->make_vector(type_code_of<R>, n, true);
    std::memcpy(out->address(), values, size_t(n) * sizeof(R));
}

// Eigenvector columns (LAPACK's, of n elements each) into complex slots. Real work keeps a
// complex pair as two columns x, y, which become x + iy and x - iy.
template <typename T>
void store_vectors(c_data& out, const T* v, int64_t n, int64_t columns, const std::vector<char>& pair_start,
                   bool unit_norm) {
    using R = real_of<T>;
    using C = std::complex<R>;
    // Column j of v fills the n consecutive elements from j * n, so each vector is contiguous in
    // the result.
    out.make_matrix(type_code_of<C>, n, columns, true);
    C* o = static_cast<C*>(out.address());
    for (int64_t j = 0; j < columns; ++j) {
        if constexpr (is_complex_work<T>) {
            for (int64_t i = 0; i < n; ++i) o[j * n + i] = v[j * n + i];
        } else if (pair_start[size_t(j)] && j + 1 < columns) {
            // Columns (1, 0) and (0, 1) become (1, i) and (1, -i). Both slots are filled in one
            // pass, and the extra ++j keeps the second column from being read again as a real
            // vector.
            for (int64_t i = 0; i < n; ++i) {
                o[j * n + i] = C(v[j * n + i], v[(j + 1) * n + i]);
                o[(j + 1) * n + i] = C(v[j * n + i], -v[(j + 1) * n + i]);
            }
            ++j;
        } else {
            for (int64_t i = 0; i < n; ++i) o[j * n + i] = C(v[j * n + i], 0);
        }
    }
    // The vectors from ?trevc are scaled by their largest component and so need this;
    // sf_la_eigenproblem passes false and keeps LAPACK's own scaling.
    if (!unit_norm) return;
    for (int64_t j = 0; j < columns; ++j) {
        R sum = 0;
        for (int64_t i = 0; i < n; ++i) sum += std::norm(o[j * n + i]);
        const R scale = std::sqrt(sum);
        // (3, 4) is divided by 5 and becomes (0.6, 0.8). A zero column is left alone, as dividing
        // it would give NaN.
        if (scale > 0)
            for (int64_t i = 0; i < n; ++i) o[j * n + i] /= scale;
    }
}

}  // namespace

// Balances, takes the norm, reduces, and forms Q if a second argument is present. The steps depend
// on each other: gebal supplies the ilo and ihi that gehrd and orghr need, and the norm has to be
// read between gebal and gehrd because gehrd overwrites h.
void sf_la_elmhes(c_arg& arg) {
    enum { KW_BALANCE, KW_DOUBLE, KW_NORM_BALANCE, KW_PERMUTE_RESULT, KW_SCALE_RESULT };
    c_routine_name_scope name(arg, "SF_LA_ELMHES");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    const int64_t n = order_of(a, false);
    const int32_t code = balance_code(arg, KW_BALANCE);
    c_data* q = arg.n_args > 1 ? arg.args[1] : nullptr;
    const int32_t work = work_type_of({&a}, double_state(arg, KW_DOUBLE));
    s_scoped_cell reduced, qcopy;
    int32_t info = 0, ilo = 0, ihi = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<8128> scale_s, tau_s, norm_s, work_s;
        T* h = lapack_copy<T>(a, n, reduced.cell);
        R* scale = scale_s.take<R>(n);
        // The reduction has n - 1 reflectors; the lower bound of 1 keeps the buffer from being
        // empty for a 1 x 1 matrix.
        T* tau = tau_s.take<T>(std::max<int64_t>(n - 1, 1));
        const int32_t nn = lapack_size(n), query = -1;
        R norm = 0;
        // Has to run after every LAPACK call, since the next call overwrites info.
        auto finish = [&] {
            if (info != 0) raise_error_number(E_LAPACK, info);
        };
        la::gebal<T>()(balance_jobs[code], &nn, h, &nn, &ilo, &ihi, scale, &info, 1);
        finish();
        norm = R(la::lange<T>()("1", &nn, &nn, h, &nn, norm_s.take<R>(n), 1));
        T size{};
        // A length of -1 makes this a query: gehrd leaves h untouched and reports its preferred
        // workspace in `size`. The second call does the reduction.
        la::gehrd<T>()(&nn, &ilo, &ihi, h, &nn, tau, &size, &query, &info);
        finish();
        if (int64_t(std::real(size)) <= 0) raise_error_text(E_INTERN, "lapack");
        int32_t lwork = queried_length(size);
        la::gehrd<T>()(&nn, &ilo, &ihi, h, &nn, tau, work_s.take<T>(lwork), &lwork, &info);
        finish();
        if (q) {
            // gehrd leaves its reflectors below the first subdiagonal, and orghr builds Q from
            // them and tau. It works in place, so it gets a copy, taken while h is still in
            // LAPACK's order.
            qcopy.cell.assign(reduced.cell);
            T* qd = static_cast<T*>(qcopy.cell.address());
            la::orghr<T>()(&nn, &ilo, &ihi, qd, &nn, tau, &size, &query, &info);
            finish();
            if (int64_t(std::real(size)) <= 0) raise_error_text(E_INTERN, "lapack");
            lwork = queried_length(size);
            la::orghr<T>()(&nn, &ilo, &ihi, qd, &nn, tau, work_s.take<T>(lwork), &lwork, &info);
            finish();
            transpose_square<T>(n, qd);
        }
        store_reals(keyword_slot(arg, KW_SCALE_RESULT), scale, n);
        store_pair(keyword_slot(arg, KW_PERMUTE_RESULT), ilo, ihi);
        if (c_data* out = keyword_slot(arg, KW_NORM_BALANCE)) {
            out->set_scalar_zero(type_code_of<R>);
            *static_cast<R*>(out->address()) = norm;
        }
        transpose_square<T>(n, h);
    });
    // Arguments are replaced only here, after the LAPACK calls have succeeded, so an error raised
    // on the way leaves the caller's Q variable unchanged.
    if (q) q->move(qcopy.cell);
    arg.result->move(reduced.cell);
}

void sf_elmhes(c_arg& arg) {
    enum { KW_DOUBLE, KW_NO_BALANCE };
    c_routine_name_scope name(arg, "SF_ELMHES");
    s_scoped_cell balance;
    balance.cell.set_long(keyword_is_set(keyword_slot(arg, KW_NO_BALANCE)) ? 0 : 1);
    // The keyword list follows the enum of sf_la_elmhes: balance, double, norm_balance,
    // permute_result, scale_result. With a single positional argument no Q is formed.
    call_builtin(arg, sf_la_elmhes, {arg.args[0]}, {&balance.cell, keyword_slot(arg, KW_DOUBLE), nullptr, nullptr, nullptr},
                 arg.result);
}

// Runs the QR iteration on a Hessenberg matrix. Both arguments serve as input and output: h is
// replaced by what hseqr leaves in it, and q, if given, by the product of q and the Schur vectors.
void sf_la_hqr(c_arg& arg) {
    enum { KW_DOUBLE, KW_PERMUTE_RESULT, KW_STATUS };
    c_routine_name_scope name(arg, "SF_LA_HQR");
    c_lapack_flags_kept flags;
    c_data& h = *arg.args[0];
    const int64_t n = order_of(h, false);
    c_data* q = arg.n_args > 1 ? arg.args[1] : nullptr;
    if (q) check_matrix(*q, n, 2, false);
    int32_t ilo, ihi;
    permute_pair(arg, KW_PERMUTE_RESULT, n, ilo, ihi);
    const int32_t work = work_type_of({&h, q}, double_state(arg, KW_DOUBLE));
    s_scoped_cell hc, qc, values;
    values.cell.make_vector(complex_type_of(work), n, false);
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        using C = std::complex<R>;
        c_scratch_of<8128> wr_s, wi_s, work_s;
        T* ph = lapack_copy<T>(h, n, hc.cell);
        T dummy{};
        T* pz = q ? lapack_copy<T>(*q, n, qc.cell) : &dummy;
        // With q the full Schur form is needed ("S") and the rotations are accumulated onto the
        // given matrix ("V"). Without it only eigenvalues are computed, and pz is a dummy that
        // LAPACK does not reference.
        const char* job = q ? "S" : "E";
        const char* compz = q ? "V" : "N";
        const int32_t nn = lapack_size(n), ldz = q ? nn : 1, query = -1;
        C* out = static_cast<C*>(values.cell.address());
        R* wr = wr_s.take<R>(n);
        R* wi = wi_s.take<R>(n);
        auto call = [&](T* wk, int32_t lwork) {
            info = 0;
            // Complex work writes the eigenvalues straight into the result. Real work returns real
            // and imaginary parts apart, which are joined below: 2 and 3 give 2 + 3i, followed by
            // its conjugate.
            if constexpr (is_complex_work<T>)
                la::hseqr<T>()(job, compz, &nn, &ilo, &ihi, ph, &nn, out, pz, &ldz, wk, &lwork, &info, 1, 1);
            else
                la::hseqr<T>()(job, compz, &nn, &ilo, &ihi, ph, &nn, wr, wi, pz, &ldz, wk, &lwork, &info, 1, 1);
        };
        T size{};
        call(&size, query);
        if (info == 0) {
            const int32_t lwork = queried_length(size);
            call(work_s.take<T>(lwork), lwork);
        }
        // On failure, in the query or in the iteration, the eigenvalues are all set to zero rather
        // than left partly computed; info still goes to report_info.
        if (info != 0) {
            for (int64_t i = 0; i < n; ++i) out[i] = C(0, 0);
        } else if constexpr (!is_complex_work<T>) {
            for (int64_t i = 0; i < n; ++i) out[i] = C(wr[i], wi[i]);
        }
        transpose_square<T>(n, ph);
        if (q) transpose_square<T>(n, pz);
    });
    // The outputs are moved even when info is nonzero, and before report_info, so they are in
    // place however the failure is reported.
    h.move(hc.cell);
    if (q) q->move(qc.cell);
    arg.result->move(values.cell);
    report_info(keyword_slot(arg, KW_STATUS), info);
}

// Computes eigenvectors from a Schur form t and its Schur vectors qz. The vectors come from trevc,
// are multiplied by QZ either there or in back_transform, have the balancing undone if scale
// factors are given, and are normalised last, because undoing the scaling changes their lengths.
void sf_la_eigenvec(c_arg& arg) {
    enum { KW_BALANCE, KW_DOUBLE, KW_EIGENINDEX, KW_LEFT_EIGENVECTORS, KW_PERMUTE_RESULT, KW_RCOND_VALUE,
           KW_RCOND_VECTOR, KW_SCALE_RESULT, KW_SELECT };
    c_routine_name_scope name(arg, "SF_LA_EIGENVEC");
    c_lapack_flags_kept flags;
    c_data& t = *arg.args[0];
    c_data& qz = *arg.args[1];
    const int64_t n = order_of(t, false);
    check_matrix(qz, n, 2, false);
    const int32_t code = balance_code(arg, KW_BALANCE);
    const int32_t work = work_type_of({&t, &qz}, double_state(arg, KW_DOUBLE));
    c_data* left_out = keyword_slot(arg, KW_LEFT_EIGENVECTORS);
    c_data* rcond_value = keyword_slot(arg, KW_RCOND_VALUE);
    c_data* rcond_vector = keyword_slot(arg, KW_RCOND_VECTOR);
    int32_t ilo, ihi;
    permute_pair(arg, KW_PERMUTE_RESULT, n, ilo, ihi);
    c_data* scale_in = keyword_slot(arg, KW_SCALE_RESULT);
    if (scale_in && !scale_in->is_defined()) scale_in = nullptr;
    if (scale_in) {
        check_array(*scale_in, keyword_position(KW_SCALE_RESULT));
        check_numeric(*scale_in, keyword_position(KW_SCALE_RESULT));
        check_n_elements(*scale_in, n, keyword_position(KW_SCALE_RESULT));
    }
    c_data* select_in = keyword_slot(arg, KW_SELECT);
    if (select_in && !select_in->is_defined()) select_in = nullptr;
    if (select_in) {
        check_array(*select_in, keyword_position(KW_SELECT));
        check_numeric(*select_in, keyword_position(KW_SELECT));
        check_n_elements(*select_in, n, keyword_position(KW_SELECT));
    }
    const int32_t sense = (rcond_value ? 1 : 0) + (rcond_vector ? 2 : 0);
    // The condition number of an eigenvalue is computed from its left and right vectors together,
    // so the left ones are needed even if the caller did not ask for them.
    const bool both = left_out || rcond_value;
    // trsna needs the vectors of T itself, which rules out "B" whenever condition numbers are
    // wanted. "A" is then used even with SELECT, and the unselected columns are dropped later
    // through `kept`.
    const char* howmny = sense ? "A" : select_in ? "S" : "B";
    s_scoped_cell tc, right, qcell;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        c_scratch_of<4032> select_s, scale_s, vl_s, work_s, rwork_s, s_s, sep_s, tw_s, tiw_s, product_s;
        T* pt = lapack_copy<T>(t, n, tc.cell);
        const int32_t nn = lapack_size(n);
        // Row k + 1, column k in column-major order. In a real Schur form a nonzero value there
        // marks a 2 x 2 block, that is, a complex conjugate pair; complex work has no such blocks.
        auto subdiagonal = [&](int64_t k) { return pt[(k + 1) + k * n]; };
        auto pair_at = [&](int64_t k) {
            if constexpr (is_complex_work<T>) return false;
            else return k + 1 < n && !(subdiagonal(k) == 0);
        };
        int32_t* select = nullptr;
        if (select_in) {
            select = elements_as_long(*select_in, select_s);
            for (int64_t k = 0; k < n; ++k) {
                if (pair_at(k)) {
                    // Choosing either member of a pair chooses both, since they share their two
                    // real columns. With a pair at 0, {0, 1, 0} becomes {1, 1, 0}.
                    const int32_t on = select[k] != 0 || select[k + 1] != 0;
                    select[k] = select[k + 1] = on;
                    ++k;
                } else {
                    select[k] = select[k] != 0;
                }
            }
        }
        // The eigenvalue indices kept, and where complex pairs start among them.
        std::vector<int64_t> kept;
        // Runs parallel to `kept`. For n = 3 with a pair at 1 and everything selected, kept is {0,
        // 1, 2} and pair_start is {0, 1, 0}.
        std::vector<char> pair_start;
        for (int64_t k = 0; k < n; ++k) {
            const bool pair = pair_at(k);
            const bool on = !select || select[k];
            if (on) {
                kept.push_back(k);
                pair_start.push_back(pair);
                if (pair) {
                    kept.push_back(k + 1);
                    pair_start.push_back(0);
                }
            }
            if (pair) ++k;
        }
        const int64_t count = int64_t(kept.size());
        // VR (and VL) start as copies of QZ: ?trevc back-transforms them for HOWMNY "B".
        T* qd = lapack_copy<T>(qz, n, right.cell);
        T* vr = static_cast<T*>(right.cell.address());
        T* vl = both ? vl_s.take<T>(n * n) : nullptr;
        if (vl) std::memcpy(vl, qd, size_t(n * n) * sizeof(T));
        T* wk = work_s.take<T>(is_complex_work<T> ? 2 * n : 3 * n);
        R* rwk = is_complex_work<T> ? rwork_s.take<R>(2 * n) : nullptr;
        int32_t m = 0, info = 0;
        const char* side = both ? "B" : "R";
        T dummy{};
        const int32_t ldvl = vl ? nn : 1;
        if constexpr (is_complex_work<T>)
            la::trevc<T>()(side, howmny, select, &nn, pt, &nn, vl ? vl : &dummy, &ldvl, vr, &nn, &nn, &m, wk, rwk,
                           &info, 1, 1);
        else
            la::trevc<T>()(side, howmny, select, &nn, pt, &nn, vl ? vl : &dummy, &ldvl, vr, &nn, &nn, &m, wk, &info,
                           1, 1);
        if (info != 0) raise_error_number(E_LAPACK, info);
        // With "S" trevc reports how many columns it filled. A count different from `kept` would
        // attach vectors to the wrong indices, so it is treated as an internal error.
        if (*howmny == 'S' && m != count) raise_error(E_INTERN);
        if (sense) {
            R* s = s_s.take<R>(n);
            R* sep = sep_s.take<R>(n);
            // trsna uses the n-row workspace only when vector condition numbers are wanted;
            // otherwise a leading dimension of 1 is enough.
            const int32_t ldwork = rcond_vector ? nn : 1;
            T* twork = tw_s.take<T>(int64_t(ldwork) * (n + 6));
            int32_t mm = 0;
            if constexpr (is_complex_work<T>)
                la::trsna<T>()(sense_letters[sense], "A", select, &nn, pt, &nn, vl, &nn, vr, &nn, s, sep, &nn, &mm,
                               twork, &ldwork, tiw_s.take<R>(n), &info, 1, 1);
            else
                la::trsna<T>()(sense_letters[sense], "A", select, &nn, pt, &nn, vl, &nn, vr, &nn, s, sep, &nn, &mm,
                               twork, &ldwork, tiw_s.take<int32_t>(2 * n), &info, 1, 1);
            if (info != 0) raise_error_number(E_LAPACK, info);
            std::vector<R> sk, sepk;
            // trsna was run for all n eigenvalues, so its output is indexed by the original
            // position k and is narrowed here to the kept ones.
            for (int64_t k : kept) {
                sk.push_back(s[k]);
                sepk.push_back(sep[k]);
            }
            if (rcond_value) store_reals(rcond_value, sk.data(), count);
            if (rcond_vector) store_reals(rcond_vector, sepk.data(), count);
        }
        // Vectors of T itself (HOWMNY "S" or "A"): the kept columns, times QZ.
        T* q = lapack_copy<T>(qz, n, qcell.cell);
        auto back_transform = [&](T* v) {
            if (*howmny == 'B') return;
            // A separate buffer is needed because each product column reads a whole column of v,
            // and with "A" a column still to be read may lie where an earlier result would go.
            T* product = product_s.take<T>(n * count);
            for (int64_t c = 0; c < count; ++c) {
                // With "A" v holds all n vectors, so the c-th kept one is at column kept[c]; with
                // "S" trevc has already packed them and it is column c. For kept = {0, 3}, c = 1
                // reads column 3 or column 1.
                const T* col = v + (*howmny == 'A' ? kept[size_t(c)] : c) * n;
                for (int64_t i = 0; i < n; ++i) {
                    T sum = 0;
                    for (int64_t l = 0; l < n; ++l) sum += q[i + l * n] * col[l];
                    product[c * n + i] = sum;
                }
            }
            std::memcpy(v, product, size_t(n * count) * sizeof(T));
        };
        back_transform(vr);
        if (vl) back_transform(vl);
        // Undoes the balancing, which is possible only now that the vectors belong to the balanced
        // matrix and no longer to T. Left and right vectors scale inversely, hence "R" and "L".
        // Without SCALE_RESULT this is skipped, and the PERMUTE_RESULT pair has no effect.
        if (scale_in) {
            R* scale = elements_as<R>(*scale_in, scale_s);
            const int32_t mc = lapack_size(count);
            la::gebak<T>()(balance_jobs[code], "R", &nn, &ilo, &ihi, scale, &mc, vr, &nn, &info, 1, 1);
            if (info == 0 && vl) la::gebak<T>()(balance_jobs[code], "L", &nn, &ilo, &ihi, scale, &mc, vl, &nn, &info, 1, 1);
            if (info != 0) raise_error_number(E_LAPACK, info);
        }
        if (c_data* out = keyword_slot(arg, KW_EIGENINDEX)) {
            out->make_vector(LONG, count, true);
            auto* p = static_cast<int32_t*>(out->address());
            // These indices count from 0, unlike the 1-based PERMUTE_RESULT pair.
            for (int64_t c = 0; c < count; ++c) p[c] = int32_t(kept[size_t(c)]);
        }
        s_scoped_cell result;
        store_vectors<T>(result.cell, vr, n, count, pair_start, true);
        if (left_out) store_vectors<T>(*left_out, vl, n, count, pair_start, true);
        arg.result->move(result.cell);
    });
}

// Solves A x = lambda x with geevx or, given b, A x = lambda B x with ggevx. Matrices are copied,
// so the arguments keep their values. Eigenvalues and vectors are delivered only if info is 0,
// while the other keyword outputs are stored in either case.
void sf_la_eigenproblem(c_arg& arg) {
    enum { KW_ALPHA, KW_BALANCE, KW_BETA, KW_DOUBLE, KW_EIGENVECTORS, KW_LEFT_EIGENVECTORS, KW_NORM_BALANCE,
           KW_PERMUTE_RESULT, KW_RCOND_VALUE, KW_RCOND_VECTOR, KW_SCALE_RESULT, KW_STATUS };
    c_routine_name_scope name(arg, "SF_LA_EIGENPROBLEM");
    c_lapack_flags_kept flags;
    c_data& a = *arg.args[0];
    const int64_t n = order_of(a, true);
    c_data* b = arg.n_args > 1 ? arg.args[1] : nullptr;
    if (b) check_matrix(*b, n, 2, true);
    const int32_t code = balance_code(arg, KW_BALANCE);
    c_data* right_out = keyword_slot(arg, KW_EIGENVECTORS);
    c_data* left_out = keyword_slot(arg, KW_LEFT_EIGENVECTORS);
    c_data* rcond_value = keyword_slot(arg, KW_RCOND_VALUE);
    c_data* rcond_vector = keyword_slot(arg, KW_RCOND_VECTOR);
    const int32_t sense = (rcond_value ? 1 : 0) + (rcond_vector ? 2 : 0);
    // Condition numbers require both sets of vectors from LAPACK, so any request for them turns
    // both jobs on; the sets the caller did not name are computed and dropped.
    const char* jobvl = left_out || sense ? "V" : "N";
    const char* jobvr = right_out || sense ? "V" : "N";
    const int32_t work = work_type_of({&a, b}, double_state(arg, KW_DOUBLE));
    s_scoped_cell ac, bc, values, vr_cell, vl_cell;
    int32_t info = 0;
    with_work_type(work, [&](auto tag) {
        using T = decltype(tag);
        using R = real_of<T>;
        using C = std::complex<R>;
        c_scratch_of<4032> vl_s, vr_s, w_s, wi_s, beta_s, scale_s, rce_s, rcv_s, work_s, iwork_s, rwork_s, bwork_s;
        T* pa = lapack_copy<T>(a, n, ac.cell);
        T* pb = b ? lapack_copy<T>(*b, n, bc.cell) : nullptr;
        const int32_t nn = lapack_size(n), query = -1;
        const bool want_l = *jobvl == 'V', want_r = *jobvr == 'V';
        // LAPACK demands a leading dimension of at least 1 even for a matrix it will not
        // reference, and the buffers shrink to one element to match.
        const int32_t ldvl = want_l ? nn : 1, ldvr = want_r ? nn : 1;
        T* vl = vl_s.take<T>(want_l ? n * n : 1);
        T* vr = vr_s.take<T>(want_r ? n * n : 1);
        T* w = w_s.take<T>(n);   // eigenvalues or ALPHA; real parts for real work
        R* wi = wi_s.take<R>(n); // imaginary parts for real work
        T* beta = beta_s.take<T>(n);
        // The generalised problem has separate factors for rows and columns: the left ones occupy
        // the first n elements, the right ones the next n.
        R* scale = scale_s.take<R>(b ? 2 * n : n);
        R* rconde = rce_s.take<R>(n);
        R* rcondv = rcv_s.take<R>(n);
        R abnrm = 0, bbnrm = 0;
        int32_t ilo = 0, ihi = 0;
        const char* balanc = balance_jobs[code];
        const char* sn = sense_letters[sense];
        if (!b) {
            int64_t lwork64;
            // geevx gets a computed workspace length instead of a query. Codes 2 and 3 (vector
            // condition numbers) need room of order n squared: n = 10 in double complex gives 120,
            // against 40 otherwise. The arithmetic is done in 64 bits before lapack_size narrows
            // it.
            if (sense < 2) lwork64 = std::is_same_v<T, cdouble> ? 4 * n : 10 * n;
            else if constexpr (std::is_same_v<T, cfloat>) lwork64 = 2 * n * (n + 1);
            else if constexpr (std::is_same_v<T, cdouble>) lwork64 = n * (n + 2);
            else lwork64 = 2 * (n * n + 4 * n + 8);
            const int32_t lwork = lapack_size(lwork64);
            T* wk = work_s.take<T>(lwork);
            if constexpr (is_complex_work<T>)
                la::geevx<T>()(balanc, jobvl, jobvr, sn, &nn, pa, &nn, w, vl, &ldvl, vr, &ldvr, &ilo, &ihi, scale,
                               &abnrm, rconde, rcondv, wk, &lwork, iwork_s.take<R>(2 * n), &info, 1, 1, 1, 1);
            else
                la::geevx<T>()(balanc, jobvl, jobvr, sn, &nn, pa, &nn, w, wi, vl, &ldvl, vr, &ldvr, &ilo, &ihi, scale,
                               &abnrm, rconde, rcondv, wk, &lwork, iwork_s.take<int32_t>(2 * n), &info, 1, 1, 1, 1);
        } else {
            int32_t* bwork = bwork_s.take<int32_t>(n);
            int32_t* iwork = iwork_s.take<int32_t>(n + 6);
            R* rwork = is_complex_work<T> ? rwork_s.take<R>(6 * n) : nullptr;
            // Called twice, first with length -1 to learn the workspace size and then with a
            // buffer of that size. The second call is skipped if the query fails, so info keeps
            // the query's code.
            auto call = [&](T* wk, int32_t lwork) {
                info = 0;
                if constexpr (is_complex_work<T>)
                    la::ggevx<T>()(balanc, jobvl, jobvr, sn, &nn, pa, &nn, pb, &nn, w, beta, vl, &ldvl, vr, &ldvr, &ilo,
                                   &ihi, scale, scale + n, &abnrm, &bbnrm, rconde, rcondv, wk, &lwork, rwork, iwork,
                                   bwork, &info, 1, 1, 1, 1);
                else
                    la::ggevx<T>()(balanc, jobvl, jobvr, sn, &nn, pa, &nn, pb, &nn, w, wi, beta, vl, &ldvl, vr, &ldvr,
                                   &ilo, &ihi, scale, scale + n, &abnrm, &bbnrm, rconde, rcondv, wk, &lwork, iwork,
                                   bwork, &info, 1, 1, 1, 1);
            };
            T size{};
            call(&size, query);
            if (info == 0) {
                const int32_t lwork = queried_length(size);
                call(work_s.take<T>(lwork), lwork);
            }
        }
        if (info == 0) {
            std::vector<char> pair_start(static_cast<size_t>(n), 0);
            values.cell.make_vector(complex_type_of(work), n, true);
            C* out = static_cast<C*>(values.cell.address());
            for (int64_t k = 0; k < n; ++k) {
                C value;
                if constexpr (is_complex_work<T>) value = w[k];
                else value = C(w[k], wi[k]);
                // ggevx returns each eigenvalue as the pair alpha, beta. A zero beta gives a
                // quotient that is not finite; ALPHA and BETA keep the two parts available
                // separately.
                if (b) {
                    if constexpr (is_complex_work<T>) value = value / beta[k];
                    else value = value / C(beta[k], 0);
                }
                out[k] = value;
            }
            // A pair of real work: a nonzero imaginary part (NaN included) on its first entry.
            if constexpr (!is_complex_work<T>)
                for (int64_t k = 0; k + 1 < n; ++k)
                    if (!(wi[k] == 0)) pair_start[size_t(k++)] = 1;
            if (right_out) store_vectors<T>(vr_cell.cell, vr, n, n, pair_start, false);
            if (left_out) store_vectors<T>(vl_cell.cell, vl, n, n, pair_start, false);
        }
        if (rcond_value) store_reals(rcond_value, rconde, n);
        if (rcond_vector) store_reals(rcond_vector, rcondv, n);
        if (c_data* out = keyword_slot(arg, KW_ALPHA)) {
            // Without b there is no alpha: the variable is made undefined so that an old value is
            // not taken for a result. BETA is left as it was in that case.
            if (!b) {
                out->undef();
            } else {
                out->make_vector(complex_type_of(work), n, true);
                C* o = static_cast<C*>(out->address());
                for (int64_t k = 0; k < n; ++k) {
                    if constexpr (is_complex_work<T>) o[k] = w[k];
                    else o[k] = C(w[k], wi[k]);
                }
            }
        }
        if (c_data* out = keyword_slot(arg, KW_BETA); out && b) {
            out->make_vector(work, n, true);
            std::memcpy(out->address(), beta, size_t(n) * sizeof(T));
        }
        if (c_data* out = keyword_slot(arg, KW_NORM_BALANCE)) {
            // Two matrices give a two-element vector, the norm of A before that of B; one matrix
            // gives a scalar.
            if (b) {
                const R both[2] = {abnrm, bbnrm};
                store_reals(out, both, 2);
            } else {
                out->set_scalar_zero(type_code_of<R>);
                *static_cast<R*>(out->address()) = abnrm;
            }
        }
        store_pair(keyword_slot(arg, KW_PERMUTE_RESULT), ilo, ihi);
        if (c_data* out = keyword_slot(arg, KW_SCALE_RESULT)) {
            if (b) {
                // One row of n factors for each side, left before right, which is the order they
                // already have in `scale`.
                out->make_matrix(type_code_of<R>, n, 2, true);
                std::memcpy(out->address(), scale, size_t(2 * n) * sizeof(R));
            } else {
                store_reals(out, scale, n);
            }
        }
    });
    // After a failure the result and both vector keywords stay untouched, and report_info passes
    // the code on.
    if (info == 0) {
        if (right_out) right_out->move(vr_cell.cell);
        if (left_out) left_out->move(vl_cell.cell);
        arg.result->move(values.cell);
    }
    report_info(keyword_slot(arg, KW_STATUS), info);
}

}  // namespace tl
