// The LAPACK steps NORM and COND take: singular values and in-place inversion of matrices of
// DOUBLE or DCOMPLEX elements in the engine's layout (first dimension fastest). Sizes past the
// 32-bit integers LAPACK takes raise E_TOOMANY before any call.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

// The singular values, largest first, of an [ncol, nrow] matrix; the data are overwritten.
std::vector<double> singular_values(bool complex_data, void* data, int64_t ncol, int64_t nrow);

// Inverts an n x n matrix in place; returns LAPACK's status, 0 on success (otherwise the data
// are undefined).
int32_t invert_in_place(bool complex_data, void* data, int64_t n);

// Solves the n x n system A w = b in place (A column-major, one equation per row; w replaces b).
// Returns LAPACK's factorisation status, 0 on success.
int32_t lu_solve_in_place(double* a, int64_t n, double* b);

// The least-squares solution of the rows x columns system A w = b (A column-major); b holds
// `rows` numbers and receives the `columns` unknowns first. Returns LAPACK's status.
int32_t least_squares_in_place(double* a, int64_t rows, int64_t columns, double* b);

}  // namespace tl
