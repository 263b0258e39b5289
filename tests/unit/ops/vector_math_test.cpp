// The vector FLOAT kernels of the C library's vector functions give the scalar kernel's bits and
// raise its conditions, for both builds, and the slot kernels run the element functions through
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/type_table.h"
#include "numerics/math_elements.h"
#include "numerics/transcendental_core.h"
#include "ops/float_fn_slots.h"
#include "ops/float_mod_kernels.h"
#include "ops/fused_step_kernels.h"
#include "ops/kernel_loop.h"
#include "ops/vector_math.h"

namespace tl {
namespace {

// Expands the library's own function list into one case per entry, so a function added to that
// list is tested without a change here. The value is computed in DOUBLE, and the caller narrows it
// to float.
double scalar(e_vector_math_fn fn, double x) {
    switch (fn) {
#define TL_SCALAR_CASE(id, fn, name) \
    case vm_##id:                    \
        return fn(x);
        TL_VECTOR_MATH_FNS(TL_SCALAR_CASE)
#undef TL_SCALAR_CASE
        default:
            return 0;
    }
}

// FE_INEXACT is left out of the mask, so a difference in inexactness between the two paths does
// not count as a failure.
constexpr int raised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

std::vector<float> inputs() {
    using lim = std::numeric_limits<float>;
    // Several values sit at the edges of EXP in FLOAT: 88.0 still fits while 88.8 overflows, -103
    // gives the smallest subnormal and -104 rounds to zero. The first three entries matter most
    // for short calls, which read the list from its start.
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.14159265f, -3.14159265f, 1e-3f, 88.0f, 88.8f, 89.0f,
                             -87.0f, 9.3f, -9.3f, 0.99f, -0.7f, 20.0f, -103.0f, -104.0f, -120.0f, 1e10f, -1e10f,
                             1e30f, lim::max(), -lim::max(), lim::min(), lim::denorm_min(), -lim::denorm_min(), lim::infinity(), -lim::infinity(),
                             lim::quiet_NaN(), 2.0f, 10.0f, 1e-20f, 12345.678f};
    // The fixed seed keeps the inputs the same from run to run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(23);
    for (int i = 0; i < 40000; ++i) {
        const float f = std::bit_cast<float>(uint32_t(random()));
        // Odd turns push raw bit patterns, NaNs and infinities included. Even turns push moderate
        // values from -20 to just under 80: a draw of 50000 with a shift of 1 gives 50 / 2 - 20 =
        // 5.
        xs.push_back(i % 2 ? f : std::ldexp(float(random() % 100000) / 1000.0f, -int(random() % 4)) - 20.0f);
    }
    return xs;
}

TEST(VectorMath, GivesTheScalarKernelsBitsAndConditions) {
    const std::vector<float> xs = inputs();
    for (int f = 0; f < vm_count; ++f)
        for (const bool avx2 : {false, true}) {
            const e_vector_math_fn fn = e_vector_math_fn(f);
            if (avx2 && !cpu_runs_avx2()) continue;
            // The short and odd lengths make the kernel handle incomplete vector groups as well as
            // a long run.
            for (const size_t count : {xs.size(), size_t(1), size_t(3), size_t(257)}) {
                std::vector<float> want(count), got(count);
                // Floating-point flags are sticky, so they are cleared before each of the two
                // paths; otherwise the second would inherit what the first raised.
                std::feclearexcept(FE_ALL_EXCEPT);
                // The narrowing to float belongs inside the flag window, since it can itself raise
                // overflow or underflow.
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
                // Bits are compared, not values: this tells -0 from +0 and lets identical NaNs
                // match. Reports stop after five for each call.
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
    // log(0.5) is the negative of log(2), so the first element can be checked against the third.
    EXPECT_EQ(xs[0], -xs[2]);
}

// Elements near a rounding boundary are the element function's; the others the vector value's.
TEST(VectorMath, CloseElementsAreTheElementFunctions) {
    const std::vector<float> xs = {0.5f, std::numeric_limits<float>::quiet_NaN(), 2.0f, -1000.0f};
    std::vector<float> got(xs.size());
    kernel_args k{};
    k.count = int64_t(xs.size());
    k.a = const_cast<float*>(xs.data());
    k.b = got.data();
    // The element function returns 42 as a marker, so the output shows which elements were handed
    // to it and which kept the vector result.
    vector_math_f4(vm_exp, &k, cpu_runs_avx2(), [](float) { return 42.0f; });
    EXPECT_EQ(got[0], static_cast<float>(std::exp(0.5)));
    EXPECT_EQ(got[1], 42.0f);  // NaN
    EXPECT_EQ(got[2], static_cast<float>(std::exp(2.0)));
    // exp(-1000) is zero even in DOUBLE, and a zero result counts as close to a boundary.
    EXPECT_EQ(got[3], 42.0f);  // zero
}

// The slot kernel and the fused slot step run the FLOAT element functions that the routines name
// as having a vector kernel through it, with the element functions' own bits: the error
// functions' FLOAT cut-offs included. (The routines' own addresses of the element functions: the
// library's, which a test's copies of the inline ones need not share.)
TEST(VectorMath, SlotKernelsGiveTheElementFunctionsBits) {
    std::vector<int> named;
    for (int32_t e = 0; e < vector_element_count; ++e) named.push_back(vector_elements[e].fn);
    // Sorting makes the check independent of the table's order, but the expected list must itself
    // be in ascending enum order.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<int>{vm_acos, vm_asin, vm_atan, vm_cosh, vm_sinh, vm_tanh, vm_erf, vm_erfc}));
    EXPECT_EQ(vector_math_of(math_elements::erfc_f4), vm_erfc);
    EXPECT_EQ(vector_math_of(math_elements::erfcx_f4), vm_none);

    std::vector<float> xs = inputs();
    // From about 9.2 up to 10, ERFC results are subnormal in FLOAT, which the general inputs
    // barely touch.
    for (const float x : {9.2f, 9.5f, 10.0f, -9.5f, 0.0f}) xs.push_back(x);
    // The slot is a global shared with other code, so its value is kept here and put back after
    // the loop.
    const fn1_f4 saved = float_fn_slots.una_float_f4;
    for (int32_t e = 0; e < vector_element_count; ++e) {
        const s_vector_element c = vector_elements[e];
        EXPECT_EQ(vector_math_of(c.element), c.fn);
        std::vector<float> want(xs.size()), plain(xs.size()), fused(xs.size());
        for (size_t i = 0; i < xs.size(); ++i) want[i] = c.element(xs[i]);
        kernel_args k{};
        k.count = int64_t(xs.size());
        k.a = xs.data();
        k.b = plain.data();
        // The plain slot kernel is given no function in its arguments, so the slot has to be set
        // before the call. The fused step below gets the same function through k.extra.
        float_fn_slots.una_float_f4 = c.element;
        float_fn_kernel<f4>(&k);
        k.b = fused.data();
        k.extra = reinterpret_cast<uint64_t>(c.element);
        fused_slot_kernel(FLOAT)(&k);
        size_t differ = 0;
        for (size_t i = 0; i < xs.size(); ++i)
            if ((std::memcmp(&want[i], &plain[i], sizeof(float)) != 0 ||
                 std::memcmp(&want[i], &fused[i], sizeof(float)) != 0) &&
                differ++ < 5)
                ADD_FAILURE() << c.fn << " x " << xs[i] << " gives " << plain[i] << " and " << fused[i] << " not "
                              << want[i];
    }
    float_fn_slots.una_float_f4 = saved;
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(VectorMath, RoundingBoundaries) {
    // Neighbouring floats just above 1 lie 2^-23 apart, so 1 + 2^-24 is halfway between two of
    // them. There a tiny error in the DOUBLE would change the rounded result, whereas a quarter
    // step leaves room on both sides.
    const double one_float_ulp = 0x1p-23;
    EXPECT_TRUE(float_rounding_is_close(1.0 + one_float_ulp / 2));       // a FLOAT midpoint
    EXPECT_TRUE(float_rounding_is_close(1.0 + one_float_ulp / 2 + 0x1p-50));
    EXPECT_FALSE(float_rounding_is_close(1.0 + one_float_ulp / 4));
    EXPECT_FALSE(float_rounding_is_close(1.0));
    // Zero, FLOAT subnormals, out-of-range values and NaN report close whatever their distance
    // from a midpoint, which sends such elements to the element function.
    EXPECT_TRUE(float_rounding_is_close(0.0));
    EXPECT_TRUE(float_rounding_is_close(1e-39));                         // FLOAT subnormal
    EXPECT_TRUE(float_rounding_is_close(3.5e38));                        // past FLOAT's range
    EXPECT_TRUE(float_rounding_is_close(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace tl
