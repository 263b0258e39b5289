#include "numerics/matrix_factoring.h"

#include "core/error.h"
#include "ops/blas_library.h"

#include <algorithm>
#include <limits>

namespace tl {

namespace {

int lapack_size(int64_t n) {
    if (n > std::numeric_limits<int>::max()) raise_error(E_TOOMANY);
    return int(n);
}

}  // namespace

// The buffer read as column-major is the transpose, whose singular values are the same.
std::vector<double> singular_values(bool complex_data, void* data, int64_t ncol, int64_t nrow) {
    const s_blas_library& lapack = blas_library();
    const int m = lapack_size(ncol);
    const int n = lapack_size(nrow);
    const int lda = std::max(1, m);
    const int one = 1;
    std::vector<double> s(size_t(std::min(m, n)));
    double work_size[2] = {0, 0};
    int query = -1;
    int info = 0;
    double* a = static_cast<double*>(data);
    if (!complex_data) {
        lapack.dgesvd("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work_size, &query, &info, 1,
                      1);
        const int lwork = std::max(1, int(work_size[0]));
        std::vector<double> work(static_cast<size_t>(lwork));
        lapack.dgesvd("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work.data(), &lwork, &info,
                      1, 1);
    } else {
        std::vector<double> rwork(size_t(5 * std::max(1, std::min(m, n))));
        lapack.zgesvd("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work_size, &query,
                      rwork.data(), &info, 1, 1);
        const int lwork = std::max(1, int(work_size[0]));
        std::vector<double> work(size_t(2 * lwork));
        lapack.zgesvd("N", "N", &m, &n, a, &lda, s.data(), nullptr, &one, nullptr, &one, work.data(), &lwork,
                      rwork.data(), &info, 1, 1);
    }
    if (info != 0) std::fill(s.begin(), s.end(), std::numeric_limits<double>::quiet_NaN());
    return s;
}

// The inverse of the transpose is the transpose of the inverse, so the layout needs no change.
int32_t invert_in_place(bool complex_data, void* data, int64_t n64) {
    const s_blas_library& lapack = blas_library();
    const int n = lapack_size(n64);
    const int lda = std::max(1, n);
    std::vector<int> pivots(static_cast<size_t>(lda));
    int info = 0;
    double* a = static_cast<double*>(data);
    (complex_data ? lapack.zgetrf : lapack.dgetrf)(&n, &n, a, &lda, pivots.data(), &info);
    if (info != 0) return info;
    double work_size[2] = {0, 0};
    const int query = -1;
    (complex_data ? lapack.zgetri : lapack.dgetri)(&n, a, &lda, pivots.data(), work_size, &query, &info);
    const int lwork = std::max(1, int(work_size[0]));
    std::vector<double> work(size_t(complex_data ? 2 * lwork : lwork));
    (complex_data ? lapack.zgetri : lapack.dgetri)(&n, a, &lda, pivots.data(), work.data(), &lwork, &info);
    return info;
}

int32_t lu_solve_in_place(double* a, int64_t n64, double* b) {
    const s_blas_library& lapack = blas_library();
    const int n = lapack_size(n64);
    const int lda = std::max(1, n);
    const int one = 1;
    std::vector<int> pivots(static_cast<size_t>(lda));
    int info = 0;
    lapack.dgetrf(&n, &n, a, &lda, pivots.data(), &info);
    if (info != 0) return info;
    lapack.dgetrs("N", &n, &one, a, &lda, pivots.data(), b, &lda, &info, 1);
    return info;
}

int32_t least_squares_in_place(double* a, int64_t rows64, int64_t columns64, double* b) {
    const s_blas_library& lapack = blas_library();
    const int m = lapack_size(rows64);
    const int n = lapack_size(columns64);
    const int lda = std::max(1, m);
    const int ldb = std::max({1, m, n});
    const int one = 1;
    int info = 0;
    double work_size = 0;
    const int query = -1;
    lapack.dgels("N", &m, &n, &one, a, &lda, b, &ldb, &work_size, &query, &info, 1);
    const int lwork = std::max(1, int(work_size));
    std::vector<double> work(static_cast<size_t>(lwork));
    lapack.dgels("N", &m, &n, &one, a, &lda, b, &ldb, work.data(), &lwork, &info, 1);
    return info;
}

}  // namespace tl
