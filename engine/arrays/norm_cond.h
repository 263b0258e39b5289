// NORM: vector and matrix norms; COND: condition numbers from the norms of a matrix and of its
// inverse, or from its singular values.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_norm_cond[];

void sf_norm(c_arg& arg);
void sf_cond(c_arg& arg);

}  // namespace tl
