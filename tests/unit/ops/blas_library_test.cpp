// Whether OPENBLAS_NUM_THREADS fixes the library's thread count, so the pool's size leaves it alone;
// how many threads an address-space limit leaves room for.
#include "ops/blas_library.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(BlasLibrary, ThreadCountFixedOnlyByAPositiveSetting) {
    const struct {
        const char* setting;
        bool fixed;
    } cases[] = {
        {nullptr, false}, {"", false},    {"0", false},   {"-3", false}, {"abc", false},
        {"1", true},      {"4", true},    {" 8", true},   {"+2", true},  {"16threads", true},
    };
    for (const auto& c : cases) EXPECT_EQ(blas_threads_fixed(c.setting), c.fixed) << (c.setting ? c.setting : "unset");
}

TEST(BlasLibrary, ThreadCapFitsTheAddressSpaceLeft) {
    constexpr uint64_t mib = uint64_t(1) << 20;
    constexpr uint64_t thread = blas_thread_address_space;
    const struct {
        uint64_t limit, in_use;
        int32_t processors, cap;
    } cases[] = {
        {2000000 * uint64_t(1024), 900 * mib, 64, 2},  // ulimit -v 2000000 on a large machine
        {2000000 * uint64_t(1024), 900 * mib, 1, 1},
        {8 * thread + 100 * mib, 100 * mib, 16, 4},    // half of what is left holds threads
        {8 * thread + 100 * mib, 100 * mib, 3, 3},     // never more than the processors
        {uint64_t(1) << 50, 1 << 30, 15, 15},
        {1 << 30, uint64_t(2) << 30, 8, 1},            // nothing left: the caller works alone
        {1 << 30, 1 << 30, 8, 1},
        {3 * thread, 0, 0, 1},                         // no processor count known
    };
    for (const auto& c : cases)
        EXPECT_EQ(blas_thread_cap(c.limit, c.in_use, c.processors), c.cap)
            << c.limit << " " << c.in_use << " " << c.processors;
}

}  // namespace
}  // namespace tl
