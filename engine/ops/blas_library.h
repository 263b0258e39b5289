// OpenBLAS, loaded on the first matrix product that needs it: loading the library starts its
// thread pool, which every start-up would otherwise pay for.
#pragma once

#include <cblas.h>

#include <cstddef>

namespace tl {

struct s_blas_library {
    decltype(&cblas_sgemm) sgemm;
    decltype(&cblas_dgemm) dgemm;
    decltype(&cblas_cgemm) cgemm;
    decltype(&cblas_zgemm) zgemm;
    decltype(&cblas_sgemv) sgemv;
    decltype(&cblas_dgemv) dgemv;
    decltype(&cblas_cgemv) cgemv;
    decltype(&cblas_zgemv) zgemv;
    decltype(&openblas_set_num_threads) set_num_threads;
    void* handle;  // the open library, for the LAPACK binding
    // LAPACK, Fortran calling convention: every argument by address, 32-bit integers, one hidden
    // length per character option after the others.
    void (*dgetrf)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
    void (*dgetri)(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
                   int* info);
    void (*zgetrf)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
    void (*zgetri)(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
                   int* info);
    void (*dgetrs)(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                   const int* ipiv, double* b, const int* ldb, int* info, size_t trans_length);
    void (*dgesvd)(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                   double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                   const int* lwork, int* info, size_t jobu_length, size_t jobvt_length);
    void (*zgesvd)(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                   double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                   const int* lwork, double* rwork, int* info, size_t jobu_length, size_t jobvt_length);
    void (*dgels)(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                  double* b, const int* ldb, double* work, const int* lwork, int* info, size_t trans_length);
};

// The loaded library; raises E_SHLIB when it or one of its functions cannot be found.
const s_blas_library& blas_library();

}  // namespace tl
