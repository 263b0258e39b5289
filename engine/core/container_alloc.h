// Counted element blocks for the containers: one place that turns an element count into a byte
// count without wrapping.
#pragma once

#include "core/error.h"
#include "core/memory.h"

#include <cstdint>

namespace tl {

// A counted block of `count` elements of `element_size` bytes, uninitialised. A product that does
// not fit is reported as the out-of-memory error it would become.
inline void* container_alloc(uint64_t count, uint64_t element_size) {
    if (element_size != 0 && count > (uint64_t(INT64_MAX) - mem_header_size) / element_size)
        raise_error_number(E_OOM, INT64_MAX);
    return mem_alloc_bytes(size_t(count * element_size));
}

template <typename T>
T* container_alloc(uint64_t count) {
    return static_cast<T*>(container_alloc(count, sizeof(T)));
}

// The same with every byte zero.
template <typename T>
T* container_alloc_zeroed(uint64_t count) {
    if (count > (uint64_t(INT64_MAX) - mem_header_size) / sizeof(T)) raise_error_number(E_OOM, INT64_MAX);
    return static_cast<T*>(mem_alloc_zeroed(size_t(count * sizeof(T))));
}

}  // namespace tl
