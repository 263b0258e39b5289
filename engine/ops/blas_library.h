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
    void* handle;         // the open library, for the LAPACK binding
    bool threads_fixed;   // OPENBLAS_NUM_THREADS chose the thread count; the pool's size never replaces it
};

// True when a value of OPENBLAS_NUM_THREADS (null when unset) is one the library takes as its thread
// count: a whole number above 0, as the library reads it.
bool blas_threads_fixed(const char* setting);

// The loaded library; raises E_SHLIB when it or one of its functions cannot be found.
const s_blas_library& blas_library();

}  // namespace tl
