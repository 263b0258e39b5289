// The vector FLOAT kernels of SIN and COS give the scalar kernel's bits, (float)sin((double)x),
// and raise its conditions, in both builds, over dense runs of floats where the rounding is hard
// (around multiples of pi/2, tiny, subnormal, the vector part's limit) and over random ones.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ops/kernel_loop.h"
#include "ops/vector_trig.h"

namespace tl {
namespace {

constexpr int raised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

struct s_fn {
    const char* name;
    void (*vector)(const kernel_args*, bool);
    double (*scalar)(double);
};
const s_fn fns[] = {{"sin", vector_sin_f4, [](double x) { return std::sin(x); }},
                    {"cos", vector_cos_f4, [](double x) { return std::cos(x); }}};

std::vector<bool> variants() {
    std::vector<bool> v = {false};
    if (cpu_runs_avx2()) v.push_back(true);
    return v;
}

// Every float from the bits of `from` on, `count` of them, upwards in magnitude.
void add_run(std::vector<float>& xs, float from, uint32_t count) {
    const uint32_t b = std::bit_cast<uint32_t>(from);
    for (uint32_t i = 0; i < count; ++i) xs.push_back(std::bit_cast<float>(b + i));
}
void add_run_around(std::vector<float>& xs, double centre, uint32_t half) {
    const float c = static_cast<float>(centre);
    add_run(xs, std::bit_cast<float>(std::bit_cast<uint32_t>(c) - half), 2 * half);
    add_run(xs, std::bit_cast<float>(std::bit_cast<uint32_t>(-c) - half), 2 * half);
}

// Compares the kernel with the scalar loop over xs in calls of `call` elements: each element's
// bits, and the conditions each call raises.
void expect_scalar_bits(const s_fn& fn, bool avx2, const std::vector<float>& xs, size_t call,
                        const std::string& what) {
    std::vector<float> want(xs.size()), got(xs.size());
    int failures = 0;
    for (size_t start = 0; start < xs.size(); start += call) {
        const size_t n = std::min(call, xs.size() - start);
        std::feclearexcept(FE_ALL_EXCEPT);
        for (size_t i = start; i < start + n; ++i) want[i] = static_cast<float>(fn.scalar(double(xs[i])));
        const int want_flags = std::fetestexcept(raised);
        kernel_args k{};
        k.count = int64_t(n);
        k.a = const_cast<float*>(xs.data() + start);
        k.b = got.data() + start;
        std::feclearexcept(FE_ALL_EXCEPT);
        fn.vector(&k, avx2);
        const int got_flags = std::fetestexcept(raised);
        if (got_flags != want_flags && failures++ < 5)
            ADD_FAILURE() << fn.name << " avx2 " << avx2 << " " << what << ": conditions " << got_flags
                          << " not " << want_flags << " from x " << xs[start];
        for (size_t i = start; i < start + n; ++i)
            if (std::bit_cast<uint32_t>(want[i]) != std::bit_cast<uint32_t>(got[i]) && failures++ < 5)
                ADD_FAILURE() << fn.name << " avx2 " << avx2 << " " << what << ": x " << std::hexfloat
                              << xs[i] << " gives " << got[i] << " not " << want[i];
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(VectorTrig, DenseRunsGiveTheScalarBits) {
    std::vector<float> xs;
    // Around multiples of pi/2, where the reduced argument is small and the result near zero or one.
    for (const double m : {1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 8.0, 100.0, 1001.0, 65536.0, 666666.0})
        add_run_around(xs, m * M_PI_2, 20000);
    add_run_around(xs, vector_trig_limit, 20000);  // the vector part's limit, both sides
    add_run(xs, 0.0f, 20000);                        // zero and the subnormals
    add_run(xs, -0.0f, 20000);
    add_run_around(xs, 0x1p-126, 20000);             // the smallest normals
    add_run_around(xs, 0x1p-26, 20000);
    add_run_around(xs, 0x1p-12, 20000);
    add_run_around(xs, 0x1p-60, 20000);             // where SIN's vector part begins
    add_run_around(xs, 0x1p-64, 20000);
    add_run(xs, 0.5f, 1u << 19);                      // every float in [0.5, 0.5625)
    add_run(xs, 1.0e5f, 1u << 18);
    for (const s_fn& fn : fns)
        for (const bool avx2 : variants()) expect_scalar_bits(fn, avx2, xs, 4096, "dense runs");
}

TEST(VectorTrig, RandomFloatsGiveTheScalarBits) {
    std::mt19937 random(61);
    std::vector<float> any_bits, in_range;
    std::uniform_real_distribution<float> within(-vector_trig_limit, vector_trig_limit);
    for (int i = 0; i < 200000; ++i) {
        any_bits.push_back(std::bit_cast<float>(uint32_t(random())));
        in_range.push_back(within(random));
    }
    for (const s_fn& fn : fns)
        for (const bool avx2 : variants()) {
            expect_scalar_bits(fn, avx2, any_bits, 1000, "random bits");
            expect_scalar_bits(fn, avx2, in_range, 1000, "random within the limit");
        }
}

// Each special argument alone, so its conditions are compared on their own, and in calls whose
// lengths leave partial groups and blocks.
TEST(VectorTrig, SpecialArgumentsAndLengths) {
    using lim = std::numeric_limits<float>;
    const std::vector<float> specials = {0.0f, -0.0f, lim::infinity(), -lim::infinity(), lim::quiet_NaN(),
                                         -lim::quiet_NaN(), lim::signaling_NaN(), lim::max(), -lim::max(),
                                         lim::min(), -lim::min(), lim::denorm_min(), -lim::denorm_min(),
                                         1e30f, -1e10f, 3.0e5f, float(M_PI), float(-M_PI_2)};
    std::vector<float> mixed;
    for (int i = 0; i < 700; ++i) mixed.push_back(specials[i % specials.size()] * (i % 3 ? 1.0f : 0.5f));
    for (const s_fn& fn : fns)
        for (const bool avx2 : variants()) {
            expect_scalar_bits(fn, avx2, specials, 1, "one special");
            for (const size_t call : {size_t(1), size_t(3), size_t(5), size_t(255), size_t(257), size_t(700)})
                expect_scalar_bits(fn, avx2, mixed, call, "call of " + std::to_string(call));
        }
}

// COS of these lies so near a FLOAT midpoint that a DOUBLE a little off rounds the other way:
// only the scalar path gives the right FLOAT. Placed among ordinary arguments at odd positions.
TEST(VectorTrig, ResultsNextToARoundingBoundary) {
    const float hard[] = {0x1.a8872ap-11f, -0x1.a8872ap-11f, 0x1.20ffccp-7f, -0x1.20ffccp-7f};
    std::vector<float> xs;
    for (int i = 0; i < 40; ++i) xs.push_back(i % 5 == 3 ? hard[(i / 5) % 4] : 0.1f * float(i));
    for (const bool avx2 : variants()) expect_scalar_bits(fns[1], avx2, xs, xs.size(), "next to a boundary");
    EXPECT_EQ(static_cast<float>(std::cos(double(hard[0]))), 0x1.fffff6p-1f);
}

// In place, as the unary kernels may run, with an element the scalar path computes.
TEST(VectorTrig, WritesOverItsInput) {
    for (const s_fn& fn : fns)
        for (const bool avx2 : variants()) {
            std::vector<float> xs = {0.5f, 1.0f, std::numeric_limits<float>::infinity(), 2.0e6f, 1e-30f, 4.0f, 7.0f};
            std::vector<float> want;
            for (const float x : xs) want.push_back(static_cast<float>(fn.scalar(double(x))));
            kernel_args k{};
            k.count = int64_t(xs.size());
            k.a = xs.data();
            k.b = xs.data();
            fn.vector(&k, avx2);
            for (size_t i = 0; i < xs.size(); ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(xs[i]), std::bit_cast<uint32_t>(want[i]))
                    << fn.name << " avx2 " << avx2 << " element " << i;
        }
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace tl
