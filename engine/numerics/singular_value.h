// The singular value decomposition in the classic shape (SVDC) and LAPACK's economy shape
// (LA_SVD), and least-squares solutions by LAPACK's four drivers (LA_LEAST_SQUARES).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_svdc[];
extern const char* const kw_la_svd[];
extern const char* const kw_la_least_squares[];

void sp_svdc(c_arg& arg);
// Frame: A, then W, U and V (U and V may be left out); keyword slots DIVIDE_CONQUER, DOUBLE, STATUS.
void sp_la_svd(c_arg& arg);
// Frame: A, B; keyword slots DOUBLE, METHOD, RANK, RCONDITION, RESIDUAL, STATUS.
void sf_la_least_squares(c_arg& arg);

}  // namespace tl
