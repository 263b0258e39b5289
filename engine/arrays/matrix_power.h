// MATRIX_POWER: a square matrix to an integer power by repeated squaring in double precision,
// the product inverted for negative powers.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_matrix_power[];

void sf_matrix_power(c_arg& arg);

}  // namespace tl
