/*
 * Inverts an n by n matrix in place through LAPACK: dgetrf factors it and dgetri builds the
 * inverse from those factors and pivots.
 */
#include "arrays/matrix_inverse.h"

#include "core/error.h"
#include "ops/blas_library.h"

#include <vector>

namespace tl {

void invert_matrix(double* a, int n) {
    const s_blas_library& lapack = blas_library();
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    lapack.dgetrf(&n, &n, a, &n, pivots.data(), &info);
    // A positive info means an exactly zero pivot; the matrix already holds factors by then.
    if (info != 0) raise_error_number(E_LAPACK, info);
    int lwork = n * 64;
    std::vector<double> work(static_cast<size_t>(lwork));
    lapack.dgetri(&n, a, &n, pivots.data(), work.data(), &lwork, &info);
    if (info != 0) raise_error_number(E_LAPACK, info);
}

}  // namespace tl
