// OpenBLAS, loaded on the first matrix product that needs it: loading the library starts its
// thread pool, which every start-up would otherwise pay for. Each of its threads takes a large
// work buffer as it starts and waits for ever when the address space has no room for it, so under
// an address-space limit the load starts only as many threads as the room left holds.
#pragma once

#include <cblas.h>

#include <cstddef>
#include <cstdint>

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
    int32_t thread_cap;   // most threads the address-space limit leaves room for; 0: no limit
};

// Address space one OpenBLAS thread takes as it starts: its work buffer (128 MiB in the library's
// builds), the malloc arena its first allocation reserves and its stack, rounded up.
inline constexpr uint64_t blas_thread_address_space = uint64_t(256) << 20;

// The most threads the library may start under an address-space limit of `limit` bytes with
// `in_use` bytes already taken: half of what is left is kept for the data the routines work on,
// the rest holds whole threads; at least 1 (the calling thread works alone), at most `processors`.
int32_t blas_thread_cap(uint64_t limit, uint64_t in_use, int32_t processors);

// True when a value of OPENBLAS_NUM_THREADS (null when unset) is one the library takes as its thread
// count: a whole number above 0, as the library reads it.
bool blas_threads_fixed(const char* setting);

// The loaded library; raises E_SHLIB when it or one of its functions cannot be found.
const s_blas_library& blas_library();

}  // namespace tl
