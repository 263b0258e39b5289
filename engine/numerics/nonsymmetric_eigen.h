// Eigenproblems of general matrices: balancing and Hessenberg reduction, the QR algorithm,
// eigenvectors from a Schur form, and the whole problem (also generalized) in one call.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_la_elmhes[];
extern const char* const kw_elmhes[];
extern const char* const kw_la_hqr[];
extern const char* const kw_la_eigenvec[];
extern const char* const kw_la_eigenproblem[];

void sf_la_elmhes(c_arg& arg);
void sf_elmhes(c_arg& arg);
void sf_la_hqr(c_arg& arg);
void sf_la_eigenvec(c_arg& arg);
void sf_la_eigenproblem(c_arg& arg);

}  // namespace tl
