// An n x n identity matrix written over a buffer of n * n elements of FLOAT, DOUBLE, COMPLEX or
// DCOMPLEX: one store per diagonal element, one block clear of the n + 1 elements after it.
#pragma once

#include <complex>
#include <cstdint>
#include <cstring>

namespace tl {

template <typename T>
void fill_identity(int64_t n, void* data) {
    if (n < 1) return;
    T* e = static_cast<T*>(data);
    for (int64_t i = 0; i < n - 1; ++i) {
        T* diagonal = e + i * (n + 1);
        *diagonal = T(1);
        std::memset(static_cast<void*>(diagonal + 1), 0, size_t(n + 1) * sizeof(T));
    }
    e[(n - 1) * (n + 1)] = T(1);
}

}  // namespace tl
