// The AVX2 and baseline builds of the hot kernel families give the same bits and raise the same
// floating-point conditions, on edge values in every operand shape.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <limits>
#include <vector>

#include "ops/arith_kernels.h"
#include "ops/compare_kernels.h"
#include "ops/div_mod_kernels.h"
#include "ops/int_div_zero_flag.h"
#include "ops/kernel_loop.h"
#include "ops/logic_kernels.h"
#include "ops/min_max_kernels.h"
#include "ops/unary_kernels.h"

namespace tl {
namespace {

// Operands where vector and scalar code are most likely to differ. For unsigned types the negative
// entries wrap and repeat others (for a byte, V(-1) is 255, the same as max), which only adds
// duplicate pairs.
template <class V>
std::vector<V> edge_values() {
    using lim = std::numeric_limits<V>;
    if constexpr (std::is_floating_point_v<V>) {
        // Both zeros and both NaN signs are listed because results are compared as bytes, which
        // tells them apart; min() / 2 is a subnormal.
        return {V(0),           -V(0),         V(1),          V(-1),         V(0.5),        V(3),
                lim::quiet_NaN(), -lim::quiet_NaN(), lim::infinity(), -lim::infinity(), lim::denorm_min(),
                -lim::denorm_min(), lim::min() / V(2), lim::min(), lim::max(), -lim::max(), lim::epsilon()};
    } else {
        // Pairing the list with itself yields zero divisors and, for signed types, min / -1, whose
        // quotient does not fit. The V(...) casts are needed because max() - 1 is an int for
        // narrow types and would not compile as a narrowing initializer.
        return {V(0), V(1), V(2), V(3), V(7), V(100), lim::max(), lim::min(), V(lim::max() - 1), V(lim::min() + 1),
                V(-1), V(-2), V(-7)};
    }
}

// Every pair of edge values in the arrays (more than one vector's worth, with a ragged tail), and
// each edge value as the scalar operand.
template <class A, class B, class R>
void expect_same_builds(const char* what, const kernel7& base, const kernel7& avx) {
    const std::vector<A> xs = edge_values<A>();
    const std::vector<B> ys = edge_values<B>();
    std::vector<A> a;
    std::vector<B> b;
    // The 17 floating-point values give 289 pairs and the 13 integer values 169. With 32-byte
    // vectors, 289 floats are 36 full vectors plus 1 element, and 169 bytes are 5 plus 9.
    for (const A x : xs)
        for (const B y : ys) {
            a.push_back(x);
            b.push_back(y);
        }
    const size_t n = a.size();
    for (int s = 0; s < operand_shape_count; ++s) {
        const operand_shape shape = static_cast<operand_shape>(s);
        // With two array operands one run covers every pair; otherwise the kernel runs once per
        // index j, taking the scalar from a[j] or b[j].
        const size_t scalars = shape_a_is_array(shape) && shape_b_is_array(shape) ? 1 : n;
        for (size_t j = 0; j < scalars; ++j) {
            struct s_run {
                std::vector<A> a;
                std::vector<B> b;
                std::vector<R> r;
                int flags;
            } runs[2];
            for (int v = 0; v < 2; ++v) {
                s_run& run = runs[v];
                // Each build gets its own copies, because some shapes write their result over an
                // operand and the second run must not start from the first one's output.
                run.a = shape_a_is_array(shape) ? a : std::vector<A>{a[j]};
                run.b = shape_b_is_array(shape) ? b : std::vector<B>{b[j]};
                // Zero-filled so that elements a shape leaves unwritten still compare equal.
                run.r.assign(n, R{});
                kernel_args k{};
                k.count = int64_t(n);
                k.a = run.a.data();
                k.b = run.b.data();
                k.result = run.r.data();
                // Nothing but the kernel runs between this clear and the test below, so the flags
                // belong to that call alone.
                std::feclearexcept(FE_ALL_EXCEPT);
                (v == 0 ? base : avx)[s](&k);
                run.flags = std::fetestexcept(FE_ALL_EXCEPT);
            }
            const auto same = [](const auto& x, const auto& y) {
                return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
            };
            // The operands are compared too, which covers the in-place shapes and would show a
            // build that writes to an input the other leaves alone.
            EXPECT_TRUE(same(runs[0].a, runs[1].a) && same(runs[0].b, runs[1].b) && same(runs[0].r, runs[1].r))
                << what << " " << operand_shape_names[s] << " scalar " << j;
            EXPECT_EQ(runs[0].flags, runs[1].flags) << what << " " << operand_shape_names[s] << " scalar " << j;
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// R is the element type of the result buffer: the operand type for arithmetic, uint8_t for
// comparisons.
#define TL_SAME_BUILDS(op, T, R) \
    expect_same_builds<val_t<T>, val_t<T>, R>(#op " " #T, op##_kernels_isa<T, T, kernel_isa_baseline>(), \
                                              op##_kernels_isa<T, T, kernel_isa_avx2>())

template <class T>
void check_numeric_families() {
    using V = val_t<T>;
    TL_SAME_BUILDS(add, T, V);
    TL_SAME_BUILDS(sub, T, V);
    TL_SAME_BUILDS(mul, T, V);
    TL_SAME_BUILDS(div, T, V);
    TL_SAME_BUILDS(min, T, V);
    TL_SAME_BUILDS(max, T, V);
    TL_SAME_BUILDS(eq, T, uint8_t);
    TL_SAME_BUILDS(ne, T, uint8_t);
    TL_SAME_BUILDS(lt, T, uint8_t);
    TL_SAME_BUILDS(le, T, uint8_t);
    TL_SAME_BUILDS(gt, T, uint8_t);
    TL_SAME_BUILDS(ge, T, uint8_t);
    // The branch is discarded for floating-point tags, so these kernels are never instantiated for
    // them.
    if constexpr (is_integer_tag<T>) {
        TL_SAME_BUILDS(mod, T, V);
        TL_SAME_BUILDS(bit_and, T, V);
        TL_SAME_BUILDS(bit_or, T, V);
        TL_SAME_BUILDS(bit_xor, T, V);
    }
    // Unary: negation and absolute value, wrapping for integers.
    const std::vector<V> xs = edge_values<V>();
    for (const auto& [name, base, avx] : {std::tuple{"neg", &neg_kernel_baseline<T>, &neg_kernel_avx2<T>},
                                          std::tuple{"abs", &abs_kernel_baseline<T>, &abs_kernel_avx2<T>}}) {
        std::vector<V> out[2];
        int flags[2];
        for (int v = 0; v < 2; ++v) {
            out[v].assign(xs.size(), V{});
            kernel_args k{};
            k.count = int64_t(xs.size());
            // Unary kernels read a and write b, leaving result null. Both builds share xs, so a
            // kernel must not write through a.
            k.a = const_cast<V*>(xs.data());
            k.b = out[v].data();
            std::feclearexcept(FE_ALL_EXCEPT);
            (v == 0 ? base : avx)(&k);
            flags[v] = std::fetestexcept(FE_ALL_EXCEPT);
        }
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), xs.size() * sizeof(V)), 0) << name << " " << T::name;
        EXPECT_EQ(flags[0], flags[1]) << name << " " << T::name;
    }
}

TEST(KernelBuilds, AvxAndBaselineAgreeOnEdgeValues) {
    // Running the AVX2 build on a processor without it would stop the whole test program with an
    // illegal instruction.
    if (!cpu_runs_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    check_numeric_families<u1>();
    check_numeric_families<i1>();
    check_numeric_families<i2>();
    check_numeric_families<u2>();
    check_numeric_families<i4>();
    check_numeric_families<u4>();
    check_numeric_families<i8>();
    check_numeric_families<u8>();
    check_numeric_families<f4>();
    check_numeric_families<f8>();
    // The zero divisors among the integer values set these global flags; they are reset so later
    // tests start clean.
    int_div_zero_flag.divide.store(0);
    int_div_zero_flag.mod.store(0);
}

// The dispatching kernel runs the build this processor takes: the same bits as either build.
TEST(KernelBuilds, DispatchFollowsTheProcessor) {
    EXPECT_EQ(kernels_use_avx2, cpu_runs_avx2());
    // Nine floats are one 8-lane vector plus one more, so r[8] (9 / 0) checks the tail, while r[1]
    // is -0 / 0.
    float a[9] = {1, -0.0f, 3, 4, 5, 6, 7, 8, 9}, b[9] = {2, 0.0f, 1, 1, 1, 1, 1, 1, 0}, r[9] = {};
    kernel_args k{};
    k.count = 9;
    k.a = a;
    k.b = b;
    k.result = r;
    div_kernel<f4, array_array>(&k);
    EXPECT_EQ(r[0], 0.5f);
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_EQ(r[8], std::numeric_limits<float>::infinity());
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace tl
