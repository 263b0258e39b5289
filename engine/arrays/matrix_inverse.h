// The inverse of a small DOUBLE matrix through LAPACK's LU routines.
#pragma once

namespace tl {

// Replaces the n x n matrix a (either storage order) by its inverse; a singular matrix raises
// E_LAPACK with LAPACK's status.
void invert_matrix(double* a, int n);

}  // namespace tl
