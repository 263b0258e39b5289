// Whether OPENBLAS_NUM_THREADS fixes the library's thread count, so the pool's size leaves it alone.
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

}  // namespace
}  // namespace tl
