// Eigenvalues and eigenvectors of real symmetric and complex Hermitian matrices: the LAPACK
// drivers, the two-step reduction and QL iteration, and the classic sorted form.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_la_eigenql[];
extern const char* const kw_la_trired[];
extern const char* const kw_la_triql[];
extern const char* const kw_trired[];
extern const char* const kw_eigenql[];

void sf_la_eigenql(c_arg& arg);
void sp_la_trired(c_arg& arg);
void sp_la_triql(c_arg& arg);
void sp_trired(c_arg& arg);
void sp_triql(c_arg& arg);
void sp_triql_novec(c_arg& arg);
void sf_eigenql(c_arg& arg);

}  // namespace tl
