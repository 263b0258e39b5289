// TL_RREF: the reduced row echelon form by Gauss-Jordan elimination with partial pivoting, with
// the pivot columns and values on request.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_tl_rref[];

void sf_tl_rref(c_arg& arg);

}  // namespace tl
