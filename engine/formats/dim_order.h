// Dimension lists between the engine's order (first dimension fastest) and the order of the
// scientific-data libraries (last dimension fastest). Includes no library header, so every
// format module can use it.
#pragma once

#include <cstdint>
#include <utility>

namespace tl {

// The first n elements reversed in place: element i swapped with element n - 1 - i for i < n / 2.
template <typename T>
void reverse_dims(int64_t n, T* list) {
    for (int64_t i = 0; i < n / 2; ++i) std::swap(list[i], list[n - 1 - i]);
}

inline void reverse_dims32(int64_t n, int32_t* list) { reverse_dims(n, list); }
inline void reverse_dims64(int64_t n, int64_t* list) { reverse_dims(n, list); }
inline void reverse_dims_size(int64_t n, uint64_t* list) { reverse_dims(n, list); }

}  // namespace tl
