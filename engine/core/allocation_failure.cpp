/*
 * Routes each wrapped form of operator new through one template, which refuses or forwards the
 * request and turns a failure into an exception carrying the byte count. Whoever catches an
 * exception passes it to allocation_error, which makes the error record from its dynamic type.
 */
#include "core/allocation_failure.h"

#include "core/error.h"
#include "core/memory.h"

#include <cstddef>
#include <stdexcept>

// The allocator's entries as the linker names them; engine/CMakeLists.txt sends the engine's
// calls of them to the __wrap_ functions below, which reach the allocator through __real_.
extern "C" {
void* __real__Znwm(std::size_t bytes);
void* __real__Znam(std::size_t bytes);
void* __real__ZnwmSt11align_val_t(std::size_t bytes, std::align_val_t alignment);
void* __real__ZnamSt11align_val_t(std::size_t bytes, std::align_val_t alignment);
}

namespace tl {
namespace {

template <typename F>
void* allocate_checked(std::size_t bytes, F&& allocate) {
    // Thrown outside the try, and derived from std::bad_alloc, so handlers written for the
    // standard exception still catch it.
    if (bytes > machine_memory_bytes()) throw e_allocation_failed(bytes);
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        throw e_allocation_failed(bytes);
    }
}

}  // namespace

c_error allocation_error(const std::exception& failure) {
    // The record's number is signed, so a count of 2^63 or more is clamped to INT64_MAX instead of
    // turning negative.
    if (const auto* failed = dynamic_cast<const e_allocation_failed*>(&failure))
        return c_error::with_number(E_OOM, failed->bytes > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(failed->bytes));
    if (dynamic_cast<const std::length_error*>(&failure) || dynamic_cast<const std::bad_array_new_length*>(&failure))
        return c_error::with_number(E_OOM, INT64_MAX);
    // A plain std::bad_alloc ends here: its size is unknown, so the error carries no number.
    return c_error::plain(E_OOM);
}

}  // namespace tl

extern "C" {

void* __wrap__Znwm(std::size_t bytes) {
    return tl::allocate_checked(bytes, [&] { return __real__Znwm(bytes); });
}

void* __wrap__Znam(std::size_t bytes) {
    return tl::allocate_checked(bytes, [&] { return __real__Znam(bytes); });
}

void* __wrap__ZnwmSt11align_val_t(std::size_t bytes, std::align_val_t alignment) {
    return tl::allocate_checked(bytes, [&] { return __real__ZnwmSt11align_val_t(bytes, alignment); });
}

void* __wrap__ZnamSt11align_val_t(std::size_t bytes, std::align_val_t alignment) {
    return tl::allocate_checked(bytes, [&] { return __real__ZnamSt11align_val_t(bytes, alignment); });
}

}
