// The vector FLOAT kernels of EXP and ALOG give the scalar kernel's bits and raise its
// conditions, for both builds.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ops/kernel_loop.h"
#include "ops/vector_math.h"

namespace tl {
namespace {

double scalar(e_vector_math_fn fn, double x) {
    switch (fn) {
        case vm_exp:
            return std::exp(x);
        default:
            return std::log(x);
    }
}

constexpr int raised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

std::vector<float> inputs() {
    using lim = std::numeric_limits<float>;
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.14159265f, -3.14159265f, 1e-3f, 88.0f, 88.8f, 89.0f,
                             -87.0f, -103.0f, -104.0f, -120.0f, 1e10f, -1e10f, 1e30f, lim::max(), -lim::max(),
                             lim::min(), lim::denorm_min(), -lim::denorm_min(), lim::infinity(), -lim::infinity(),
                             lim::quiet_NaN(), 2.0f, 10.0f, 1e-20f, 12345.678f};
    std::mt19937 random(23);
    for (int i = 0; i < 40000; ++i) {
        const float f = std::bit_cast<float>(uint32_t(random()));
        xs.push_back(i % 2 ? f : std::ldexp(float(random() % 100000) / 1000.0f, -int(random() % 4)) - 20.0f);
    }
    return xs;
}

TEST(VectorMath, GivesTheScalarKernelsBitsAndConditions) {
    const std::vector<float> xs = inputs();
    for (const e_vector_math_fn fn : {vm_exp, vm_log})
        for (const bool avx2 : {false, true}) {
            if (avx2 && !cpu_runs_avx2()) continue;
            for (const size_t count : {xs.size(), size_t(1), size_t(3), size_t(257)}) {
                std::vector<float> want(count), got(count);
                std::feclearexcept(FE_ALL_EXCEPT);
                for (size_t i = 0; i < count; ++i) want[i] = static_cast<float>(scalar(fn, double(xs[i])));
                const int want_flags = std::fetestexcept(raised);
                kernel_args k{};
                k.count = int64_t(count);
                k.a = const_cast<float*>(xs.data());
                k.b = got.data();
                std::feclearexcept(FE_ALL_EXCEPT);
                vector_math_f4(fn, &k, avx2);
                EXPECT_EQ(std::fetestexcept(raised), want_flags) << fn << " avx2 " << avx2 << " count " << count;
                size_t differ = 0;
                for (size_t i = 0; i < count; ++i)
                    if (std::memcmp(&want[i], &got[i], sizeof(float)) != 0 && differ++ < 5)
                        ADD_FAILURE() << fn << " avx2 " << avx2 << " x " << xs[i] << " gives " << got[i] << " not " << want[i];
            }
        }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// In place, as the unary kernels may run.
TEST(VectorMath, WritesOverItsInput) {
    std::vector<float> xs = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
    kernel_args k{};
    k.count = int64_t(xs.size());
    k.a = xs.data();
    k.b = xs.data();
    vector_math_f4(vm_log, &k, cpu_runs_avx2());
    EXPECT_EQ(xs[1], 0.0f);
    EXPECT_EQ(xs[2], static_cast<float>(std::log(2.0)));
    EXPECT_EQ(xs[0], -xs[2]);
}

TEST(VectorMath, RoundingBoundaries) {
    const double one_float_ulp = 0x1p-23;
    EXPECT_TRUE(float_rounding_is_close(1.0 + one_float_ulp / 2));       // a FLOAT midpoint
    EXPECT_TRUE(float_rounding_is_close(1.0 + one_float_ulp / 2 + 0x1p-50));
    EXPECT_FALSE(float_rounding_is_close(1.0 + one_float_ulp / 4));
    EXPECT_FALSE(float_rounding_is_close(1.0));
    EXPECT_TRUE(float_rounding_is_close(0.0));
    EXPECT_TRUE(float_rounding_is_close(1e-39));                         // FLOAT subnormal
    EXPECT_TRUE(float_rounding_is_close(3.5e38));                        // past FLOAT's range
    EXPECT_TRUE(float_rounding_is_close(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace tl
