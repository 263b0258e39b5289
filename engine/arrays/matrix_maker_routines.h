// Small matrix makers and products: IDENTITY, DIAG_MATRIX, DIST, CROSSP, ISHFT and
// MATRIX_MULTIPLY.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_identity[];
extern const char* const kw_matrix_multiply[];

void sf_identity(c_arg& arg);
void sf_diag_matrix(c_arg& arg);
void sf_dist(c_arg& arg);
void sf_crossp(c_arg& arg);
void sf_ishft(c_arg& arg);
void sf_matrix_multiply(c_arg& arg);

}  // namespace tl
