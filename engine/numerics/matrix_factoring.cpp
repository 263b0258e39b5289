/*
 * Wraps LAPACK for singular values, inversion, a square solve and least squares. The public
 * functions narrow the sizes through lapack_size before anything else, and the first two then pick
 * a real or complex template. The matrix passed in is overwritten by its factors, so a caller that
 * still needs it must keep a copy. Routines that need a workspace are called twice, first to ask
 * for its size and then to do the work.
 */
#include "numerics/matrix_factoring.h"

#include "core/error.h"
#include "numerics/lapack_binding.h"
#include "numerics/lapack_convention.h"

#include <algorithm>
#include <limits>

namespace tl {

namespace {

template <typename T>
std::vector<double> singular_values_of(T* a, int m, int n) {
    // LAPACK wants a leading dimension of at least 1, even for an empty matrix.
    const int lda = std::max(1, m);
    const int one = 1, query = -1;
    std::vector<double> s(size_t(std::min(m, n)));
    // Only the complex routine takes this real workspace, of 5 min(m, n) numbers.
    std::vector<double> rwork(is_complex_work<T> ? size_t(5 * std::max(1, std::min(m, n))) : 0);
    int info = 0;
    auto call = [&](T* work, int lwork) {
        if constexpr (is_complex_work<T>)
            la::gesvd<T>()("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work, &lwork,
                           rwork.data(), &info, 1, 1);
        else
            la::gesvd<T>()("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work, &lwork, &info, 1, 1);
    };
    T size{};
    // A workspace length of -1 only stores the best length in size; the matrix is untouched until
    // the second call.
    call(&size, query);
    const int lwork = std::max(1, int(std::real(size)));
    std::vector<T> work(static_cast<size_t>(lwork));
    call(work.data(), lwork);
    // Without convergence the values are unusable, so the caller gets NaN in place of a status.
    if (info != 0) std::fill(s.begin(), s.end(), std::numeric_limits<double>::quiet_NaN());
    return s;
}

template <typename T>
int32_t invert(T* a, int n) {
    const int lda = std::max(1, n);
    std::vector<int> pivots(static_cast<size_t>(lda));
    int info = 0;
    la::getrf<T>()(&n, &n, a, &lda, pivots.data(), &info);
    // A positive status means an exactly zero pivot: the matrix is singular and getri must not run
    // on its factors.
    if (info != 0) return info;
    T size{};
    const int query = -1;
    la::getri<T>()(&n, a, &lda, pivots.data(), &size, &query, &info);
    const int lwork = std::max(1, int(std::real(size)));
    std::vector<T> work(static_cast<size_t>(lwork));
    la::getri<T>()(&n, a, &lda, pivots.data(), work.data(), &lwork, &info);
    return info;
}

}  // namespace

// The buffer read as column-major is the transpose, whose singular values are the same.
std::vector<double> singular_values(bool complex_data, void* data, int64_t ncol, int64_t nrow) {
    const int m = lapack_size(ncol), n = lapack_size(nrow);
    if (complex_data) return singular_values_of(static_cast<cdouble*>(data), m, n);
    return singular_values_of(static_cast<double*>(data), m, n);
}

// The inverse of the transpose is the transpose of the inverse, so the layout needs no change.
int32_t invert_in_place(bool complex_data, void* data, int64_t n64) {
    const int n = lapack_size(n64);
    if (complex_data) return invert(static_cast<cdouble*>(data), n);
    return invert(static_cast<double*>(data), n);
}

int32_t lu_solve_in_place(double* a, int64_t n64, double* b) {
    const int n = lapack_size(n64);
    const int lda = std::max(1, n);
    const int one = 1;
    std::vector<int> pivots(static_cast<size_t>(lda));
    int info = 0;
    la::getrf<double>()(&n, &n, a, &lda, pivots.data(), &info);
    if (info != 0) return info;
    // getrs needs the factors and the row swaps of getrf together; b is overwritten with the
    // solution.
    la::getrs<double>()("N", &n, &one, a, &lda, pivots.data(), b, &lda, &info, 1);
    return info;
}

int32_t least_squares_in_place(double* a, int64_t rows64, int64_t columns64, double* b) {
    const int m = lapack_size(rows64);
    const int n = lapack_size(columns64);
    const int lda = std::max(1, m);
    // LAPACK treats b as max(rows, columns) long, since it carries the right-hand side in and the
    // unknowns out: 2 equations in 3 unknowns need room for 3 numbers.
    const int ldb = std::max({1, m, n});
    const int one = 1;
    int info = 0;
    double work_size = 0;
    const int query = -1;
    la::gels<double>()("N", &m, &n, &one, a, &lda, b, &ldb, &work_size, &query, &info, 1);
    const int lwork = std::max(1, int(work_size));
    std::vector<double> work(static_cast<size_t>(lwork));
    la::gels<double>()("N", &m, &n, &one, a, &lda, b, &ldb, work.data(), &lwork, &info, 1);
    return info;
}

}  // namespace tl
