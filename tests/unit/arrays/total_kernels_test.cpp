// The TOTAL and PRODUCT kernels: groups of four, the remainder loop, the NaN rules, the
// running results, the complex members and the split of a long sum over the worker pool.
#include "arrays/total.h"

#include "core/tpool_plan.h"
#include "routine_frame_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tl::test {
namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// One kernel call over a run into a record that starts at `start`.
template <class V>
s_reduce_acc run_kernel(element_kernel kernel, const std::vector<V>& x, int32_t nan, s_reduce_acc start = {}) {
    kernel_args k{};
    k.count = int64_t(x.size());
    k.a = const_cast<V*>(x.data());
    k.b = &start;
    k.result = &nan;
    kernel(&k);
    return start;
}

s_reduce_acc product_start() {
    s_reduce_acc a{};
    a.value.f8 = 1.0;
    return a;
}

TEST(TotalKernels, GroupsOfFourAreSummedInDouble) {
    EXPECT_EQ(run_kernel(total_kernel<f4>, std::vector<float>{1e8f, 1, -1e8f, 1}, 0).value.f8, 2.0);
    // Grouped, the four ones make 4 before they meet 1e16; one by one (the NaN flag) each rounds away.
    const std::vector<double> x{1e16, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(run_kernel(total_kernel<f8>, x, 0).value.f8, 1e16 + 4);
    EXPECT_EQ(run_kernel(total_kernel<f8>, x, 1).value.f8, 1e16);
    // The remainder loop alone: ((0 + x0) + x1) + x2.
    EXPECT_EQ(run_kernel(total_kernel<f8>, std::vector<double>{1e16, 1, 1}, 0).value.f8, 1e16);
    // Five elements: one group, then the fifth after it.
    EXPECT_EQ(run_kernel(total_kernel<f8>, std::vector<double>{1, 1, 1, 1, 1e16}, 0).value.f8, 1e16 + 4);
}

TEST(TotalKernels, IntegerTablesTruncateAndWrap) {
    EXPECT_EQ(run_kernel(total_int_kernel<f4>, std::vector<float>{2.9f, -2.9f, 0.5f, 7.99f}, 0).value.u8, 7u);
    EXPECT_EQ(int64_t(run_kernel(total_int_kernel<f8>, std::vector<double>{nan_d}, 0).value.u8), INT64_MIN);
    s_reduce_acc one{};
    one.value.u8 = 1;
    EXPECT_EQ(run_kernel(product_int_kernel<u1>, std::vector<uint8_t>(64, 2), 0, one).value.u8, 0u);
    EXPECT_EQ(run_kernel(product_int_kernel<i1>, std::vector<int8_t>{-2, 3}, 0, one).value.u8, uint64_t(-6));
    EXPECT_EQ(run_kernel(total_int_kernel<u4>, std::vector<uint32_t>{0xffffffffu, 1}, 0).value.u8, 0x100000000u);
    // The NaN flag counts every integer element.
    EXPECT_EQ(run_kernel(total_int_kernel<i8>, std::vector<int64_t>{1, 2, 3, 4, 5}, 1).count, 5);
}

TEST(TotalKernels, NanFlagSkipsNonFiniteAndCounts) {
    const std::vector<double> x{2, nan_d, inf_d, 3};
    const s_reduce_acc skipped = run_kernel(product_kernel<f8>, x, 1, product_start());
    EXPECT_EQ(skipped.value.f8, 6.0);
    EXPECT_EQ(skipped.count, 2);
    EXPECT_TRUE(std::isnan(run_kernel(product_kernel<f8>, x, 0, product_start()).value.f8));
    // An empty run changes nothing.
    s_reduce_acc start{};
    start.value.f8 = 5;
    start.count = 3;
    const s_reduce_acc same = run_kernel(total_kernel<f8>, std::vector<double>{}, 1, start);
    EXPECT_EQ(same.value.f8, 5.0);
    EXPECT_EQ(same.count, 3);
}

TEST(TotalKernels, TwoCallsFoldIntoOneRecord) {
    s_reduce_acc acc = run_kernel(total_kernel<i4>, std::vector<int32_t>{1, 2, 3}, 0);
    acc = run_kernel(total_kernel<i4>, std::vector<int32_t>{10, 20}, 0, acc);
    EXPECT_EQ(acc.value.f8, 36.0);
    EXPECT_EQ(acc.count, 0);
}

TEST(TotalKernels, ComplexMembers) {
    const std::vector<s_complex> big{{16777216.0f, 0}, {1, 0}, {1, 0}};
    const s_reduce_acc sum = run_kernel(total_kernel<c4>, big, 0);
    EXPECT_EQ(sum.value.f8, 16777218.0);
    EXPECT_EQ(float(sum.value.f8), 16777218.0f);  // exact in single precision too
    // An element with one infinite part is left out of the sum and the count.
    const std::vector<s_dcomplex> z{{1, 2}, {inf_d, 0}, {3, 4}};
    const s_reduce_acc finite = run_kernel(total_kernel<c8>, z, 1);
    EXPECT_EQ(finite.value.f8, 4.0);
    EXPECT_EQ(finite.imaginary, 6.0);
    EXPECT_EQ(finite.count, 2);
    const s_reduce_acc p = run_kernel(product_kernel<c4>, std::vector<s_complex>{{0, 1}, {0, 1}}, 0, product_start());
    EXPECT_EQ(p.value.f8, -1.0);
    EXPECT_EQ(p.imaginary, 0.0);
    // An infinite factor is recovered as an infinity where the plain formulas give NaN twice.
    const s_reduce_acc q =
        run_kernel(product_kernel<c8>, std::vector<s_dcomplex>{{inf_d, inf_d}, {1, 0}}, 0, product_start());
    EXPECT_TRUE(std::isinf(q.value.f8) || std::isinf(q.imaginary));
    // No finite element: the identity and a count of 0.
    const s_reduce_acc none = run_kernel(product_kernel<c8>, std::vector<s_dcomplex>{{nan_d, 0}}, 1, product_start());
    EXPECT_EQ(none.value.f8, 1.0);
    EXPECT_EQ(none.imaginary, 0.0);
    EXPECT_EQ(none.count, 0);
}

template <class S, class A, class V, class R>
std::vector<R> running(void (*kernel)(int64_t, const void*, void*, int32_t, int64_t*), const std::vector<V>& x,
                       int32_t nan, int64_t& count) {
    std::vector<R> out(x.size());
    count = 0;
    kernel(int64_t(x.size()), x.data(), out.data(), nan, &count);
    return out;
}

TEST(CumulativeKernels, NanRulesAndConversions) {
    int64_t count = 0;
    auto sums = running<f4, f4, float, float>(cumulative_total<f4, f4>, {nan_f, 1, inf_f, 2}, 1, count);
    EXPECT_EQ(sums, (std::vector<float>{0, 1, 1, 3}));
    EXPECT_EQ(count, 2);
    auto products = running<f8, f8, double, double>(cumulative_product<f8, f8>, {nan_d, 2, -inf_d, 3}, 1, count);
    EXPECT_EQ(products, (std::vector<double>{1, 2, 2, 6}));
    EXPECT_EQ(count, 2);
    auto truncated = running<f4, i8, float, int64_t>(cumulative_total<f4, i8>, {1.5f, 2.5f, -0.5f}, 0, count);
    EXPECT_EQ(truncated, (std::vector<int64_t>{1, 3, 3}));
    EXPECT_EQ(count, 3);
    auto signs = running<i2, i8, int16_t, int64_t>(cumulative_product<i2, i8>, {-2, 3, -4}, 0, count);
    EXPECT_EQ(signs, (std::vector<int64_t>{-2, -6, 24}));
    auto wrapped = running<u8, u8, uint64_t, uint64_t>(cumulative_total<u8, u8>, {~uint64_t(0), 2}, 1, count);
    EXPECT_EQ(wrapped, (std::vector<uint64_t>{~uint64_t(0), 1}));
    EXPECT_EQ(count, 2);  // integers: the flag changes nothing
}

TEST(CumulativeKernels, SinglePrecisionRunningSumStopsGrowing) {
    const std::vector<uint8_t> ones((1 << 24) + 2, 1);
    std::vector<float> out(ones.size());
    int64_t count = 0;
    cumulative_total<u1, f4>(int64_t(ones.size()), ones.data(), out.data(), 0, &count);
    EXPECT_EQ(out.back(), 16777216.0f);
    EXPECT_EQ(count, int64_t(ones.size()));
}

TEST(CumulativeKernels, ComplexPairs) {
    const std::vector<s_complex> big{{16777216.0f, 0}, {1, 0}, {1, 0}};
    std::vector<s_complex> out(3);
    int64_t count = 0;
    cumulative_total<c4, c4>(3, big.data(), out.data(), 0, &count);
    for (const s_complex& z : out) EXPECT_EQ(z.re, 16777216.0f);
    const std::vector<s_dcomplex> z{{nan_d, 1}, {2, 3}};
    std::vector<s_dcomplex> sums(2), products(2);
    cumulative_total<c8, c8>(2, z.data(), sums.data(), 1, &count);
    EXPECT_EQ(sums[0].re, 0.0);
    EXPECT_EQ(sums[1].re, 2.0);
    EXPECT_EQ(sums[1].im, 3.0);
    count = 0;
    cumulative_product<c8, c8>(2, z.data(), products.data(), 1, &count);
    EXPECT_EQ(products[0].re, 1.0);
    EXPECT_EQ(products[0].im, 0.0);
    EXPECT_EQ(products[1].re, 2.0);
    EXPECT_EQ(products[1].im, 3.0);
    EXPECT_EQ(count, 1);
}

TEST(TotalKernels, TablesHoldNoEntryForComplexIntegers) {
    EXPECT_NE(total_kernels[COMPLEX], nullptr);
    EXPECT_EQ(total_int_kernels[COMPLEX], nullptr);
    EXPECT_EQ(product_int_kernels[DCOMPLEX], nullptr);
    EXPECT_EQ(total_kernels[STRING], nullptr);
}

// A FLOAT total of 100000 elements on four threads: four parts of 25024, their DOUBLE sums added
// in part order, each its own group-of-four run.
TEST_F(ArrayRoutineTest, SplitTotalAddsPartSumsInOrder) {
    const int32_t saved = tpool_threads_in_use();
    tpool_set_threads_in_use(4);
    int32_t parts = 0;
    int64_t chunk = 0;
    ASSERT_TRUE(tpool_plan_row(tpool_plan_table[size_t(TPOOL_PLAN_TOTAL) + size_t(FLOAT)], 4, 100000, &parts, &chunk));
    EXPECT_EQ(parts, 4);
    EXPECT_EQ(chunk, 25024);
    s_test_frame f(9);
    c_data& x = f.cell();
    x.make_vector(FLOAT, 100000, false);
    auto* v = static_cast<float*>(x.address());
    for (int64_t i = 0; i < 100000; ++i) v[i] = 1.0f / float(i + 1) + (i % 7 == 0 ? 1e4f : 0.0f);
    f.add(x);
    f.keyword_long(1, 1);  // DOUBLE: the part sums are seen unrounded
    sf_total(f.frame());
    double expected = 0;
    for (int32_t k = 0; k < parts; ++k) {
        const int64_t first = k * chunk;
        const int64_t n = std::min<int64_t>(chunk, 100000 - first);
        kernel_args args{};
        s_reduce_acc acc{};
        int32_t nan = 0;
        args.count = n;
        args.a = v + first;
        args.b = &acc;
        args.result = &nan;
        total_kernel<f4>(&args);
        expected = k == 0 ? acc.value.f8 : expected + acc.value.f8;
    }
    tpool_set_threads_in_use(saved);
    // The data is chosen so that one run over everything rounds differently.
    kernel_args whole{};
    s_reduce_acc one_part{};
    int32_t no_nan = 0;
    whole.count = 100000;
    whole.a = v;
    whole.b = &one_part;
    whole.result = &no_nan;
    total_kernel<f4>(&whole);
    EXPECT_NE(one_part.value.f8, expected);
    ASSERT_EQ(f.result.type(), DOUBLE);
    EXPECT_EQ(f.result.value.f8, expected);
}

}  // namespace
}  // namespace tl::test
