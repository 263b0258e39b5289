// ALOG, ALOG10, COS, EXP, SIN, SQRT, TAN on FLOAT and DOUBLE: the DOUBLE functions, FLOAT rounded once.
#include <gtest/gtest.h>

#include <cmath>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// Feeds rows of an operand and its expected result through the kernels held in the unary tables,
// one table per function and one cell per operand type. Some rows fix limits, signed zeros,
// infinities and NaN; others take their expected value from the C++ library. A last test calls a
// kernel directly through kernel_args, with operand and result at the same address.
TEST(RealMathKernels, SpecialValues) {
    check_una_rows<f4, f4>(una_table_alog, FLOAT, {{0.0f, -inf_f}, {-0.0f, -inf_f}, {1.0f, 0.0f}, {100.0f, 4.60517025f}, {-1.0f, nan_f}, {inf_f, inf_f}});
    check_una_rows<f8, f8>(una_table_alog10, DOUBLE, {{1000.0, 3.0}, {0.0, -inf_d}, {-2.0, nan_d}});
    check_una_rows<f4, f4>(una_table_sqrt, FLOAT, {{-1.0f, nan_f}, {-0.0f, -0.0f}, {4.0f, 2.0f}, {inf_f, inf_f}, {2.0f, std::sqrt(2.0f)}});
    check_una_rows<f8, f8>(una_table_sqrt, DOUBLE, {{-4.0, nan_d}, {2.0, std::sqrt(2.0)}});
    // The largest float is about 3.4e38, so e^88 still fits while e^89, about 4.5e38, overflows to
    // infinity.
    check_una_rows<f4, f4>(una_table_exp, FLOAT, {{88.0f, 1.65163625e38f}, {89.0f, inf_f}, {-inf_f, 0.0f}, {-200.0f, 0.0f}});
    check_una_rows<f8, f8>(una_table_exp, DOUBLE, {{inf_d, inf_d}, {nan_d, nan_d}});
    check_una_rows<f4, f4>(una_table_sin, FLOAT, {{inf_f, nan_f}, {-0.0f, -0.0f}});
    check_una_rows<f8, f8>(una_table_cos, DOUBLE, {{-inf_d, nan_d}, {0.0, 1.0}});
    check_una_rows<f8, f8>(una_table_tan, DOUBLE, {{-0.0, -0.0}, {inf_d, nan_d}, {M_PI / 2, std::tan(M_PI / 2)}});
    // M_PI / 2 is only the double nearest to the pole, so its tangent is huge but finite.
    EXPECT_TRUE(std::isfinite(std::tan(M_PI / 2)));
}

TEST(RealMathKernels, FloatGoesThroughDouble) {
    const float x = 0.7f;
    // The cosine is taken in double and rounded once; a single-precision cosine could differ in
    // the last bit.
    check_una_rows<f4, f4>(una_table_cos, FLOAT, {{x, static_cast<float>(std::cos(static_cast<double>(x)))}});
    check_una_rows<f4, f4>(una_table_tan, FLOAT, {{x, static_cast<float>(std::tan(static_cast<double>(x)))}});
    // Integer and STRING operands are converted to FLOAT and run the FLOAT kernel.
    EXPECT_EQ(una_table_alog.at(BYTE).kernel(), una_table_alog.at(FLOAT).kernel());
    EXPECT_EQ(una_table_alog10.at(ULONG64).kernel(), una_table_alog10.at(FLOAT).kernel());
    EXPECT_EQ(una_table_sin.at(STRING).kernel(), una_table_sin.at(FLOAT).kernel());
}

TEST(RealMathKernels, OddCountsAndInPlace) {
    // No count reaches v[8], so a kernel that writes past its count changes an element that must
    // keep its value.
    for (int64_t n : {0, 3, 5, 8}) {
        double v[9];
        for (int i = 0; i < 9; ++i) v[i] = 4.0 * (i + 1) * (i + 1);
        kernel_args k{};
        k.count = n;
        k.a = v;
        k.b = v;
        una_table_sqrt.at(DOUBLE).kernel()(&k);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], i < n ? 2.0 * (i + 1) : 4.0 * (i + 1) * (i + 1)) << n << " " << i;
    }
}

}  // namespace
}  // namespace tl::test
