// The C++ allocator's failures as the out-of-memory error. The engine's own calls of operator new
// pass through a check linked in front of the allocator: a request beyond the machine's memory is
// refused without being tried, as counted blocks are, and every failure carries the bytes asked
// for, so the error can name them.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "core/error_record.h"

namespace tl {

class e_allocation_failed : public std::bad_alloc {
public:
    explicit e_allocation_failed(uint64_t asked) : bytes(asked) {}
    const char* what() const noexcept override { return "allocation failed"; }
    uint64_t bytes;
};

// Error 142 for an exception of the C++ allocator or its containers: the bytes asked for; a
// request past what can be counted (a container's length error, an array size that overflowed)
// as the largest count.
c_error allocation_error(const std::exception& failure);

}  // namespace tl
