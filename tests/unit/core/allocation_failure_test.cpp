#include "core/allocation_failure.h"
#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

// The checks in front of the allocator that the engine's calls of operator new are linked to.
extern "C" {
void* __wrap__Znwm(std::size_t bytes);
void* __wrap__Znam(std::size_t bytes);
void* __wrap__ZnwmSt11align_val_t(std::size_t bytes, std::align_val_t alignment);
}

namespace tl {
namespace {

std::string message_of(const c_error& e) { return error_message_text(e, nullptr); }

void plain_new(std::size_t bytes) { ::operator delete(__wrap__Znwm(bytes)); }
void array_new(std::size_t bytes) { ::operator delete[](__wrap__Znam(bytes)); }
void aligned_new(std::size_t bytes) {
    ::operator delete(__wrap__ZnwmSt11align_val_t(bytes, std::align_val_t(64)), std::align_val_t(64));
}

// The error an allocation (and free) through one of the checks ends in, or E_SUCCESS when it was
// served.
c_error allocation_outcome(void (*allocate)(std::size_t), std::size_t bytes) {
    try {
        allocate(bytes);
    } catch (const std::bad_alloc& e) {
        return allocation_error(e);
    }
    return c_error::plain(E_SUCCESS);
}

TEST(AllocationFailure, NamesTheBytesAskedFor) {
    struct s_case {
        const char* label;
        void (*allocate)(std::size_t);
        std::size_t bytes;
        const char* message;
    };
    // Requests beyond any machine's memory are refused without reaching the allocator.
    const s_case cases[] = {
        {"new", plain_new, std::size_t(1) << 62, "out of memory: allocating 4611686018427387904 bytes failed"},
        {"new[]", array_new, (std::size_t(1) << 62) + 24,
         "out of memory: allocating 4611686018427387928 bytes failed"},
        {"aligned", aligned_new, std::size_t(3) << 61,
         "out of memory: allocating 6917529027641081856 bytes failed"},
        {"past counting", plain_new, SIZE_MAX, "out of memory: allocating 9223372036854775807 bytes failed"},
    };
    for (const s_case& c : cases) {
        const c_error e = allocation_outcome(c.allocate, c.bytes);
        EXPECT_EQ(e.code, E_OOM) << c.label;
        EXPECT_EQ(message_of(e), c.message) << c.label;
    }
    for (auto* allocate : {plain_new, array_new, aligned_new})
        EXPECT_EQ(allocation_outcome(allocate, 64).code, E_SUCCESS);
}

TEST(AllocationFailure, ContainerLimitsAreTheLargestCount) {
    EXPECT_EQ(message_of(allocation_error(std::length_error("vector"))),
              "out of memory: allocating 9223372036854775807 bytes failed");
    EXPECT_EQ(allocation_error(std::bad_array_new_length()).number, INT64_MAX);
}

}  // namespace
}  // namespace tl
