/*
 * Checks singular values and in-place inversion on small matrices whose answers can be worked out
 * by hand. The leading flag selects complex data, stored as adjacent real and imaginary doubles in
 * the same flat buffer. Inversion overwrites its input and returns 0 on success.
 */
#include "numerics/matrix_factoring.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl {
namespace {

TEST(MatrixFactoring, SingularValuesLargestFirst) {
    // Two columns, three rows: [3, 0], [0, 4], [0, 0].
    std::vector<double> a = {3, 0, 0, 4, 0, 0};
    const std::vector<double> s = singular_values(false, a.data(), 2, 3);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_DOUBLE_EQ(s[0], 4);
    EXPECT_DOUBLE_EQ(s[1], 3);
    std::vector<double> z = {0, 3, 0, 0, 0, 0, 2, 0};  // diag(3i, 2)
    // Singular values are moduli, so 3i counts as 3 and comes before 2.
    const std::vector<double> sz = singular_values(true, z.data(), 2, 2);
    EXPECT_DOUBLE_EQ(sz[0], 3);
    EXPECT_DOUBLE_EQ(sz[1], 2);
}

TEST(MatrixFactoring, InverseInTheEngineLayout) {
    // Rows [1, 2] and [3, 4]: the inverse has rows [-2, 1] and [1.5, -0.5].
    std::vector<double> a = {1, 2, 3, 4};
    ASSERT_EQ(invert_in_place(false, a.data(), 2), 0);
    const double expected[] = {-2, 1, 1.5, -0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[size_t(i)], expected[i], 1e-14) << i;
    std::vector<double> z = {0, 2, 0, 0, 0, 0, 4, 0};  // diag(2i, 4)
    ASSERT_EQ(invert_in_place(true, z.data(), 2), 0);
    // The inverse of 2i is -0.5i, found in the imaginary slot of the first element; element (2, 2)
    // starts at index 6.
    EXPECT_DOUBLE_EQ(z[1], -0.5);
    EXPECT_DOUBLE_EQ(z[6], 0.25);
}

TEST(MatrixFactoring, SingularMatrixIsReported) {
    // Eliminating the first column leaves nothing in the second row, since it is twice the first.
    // The result is the one-based position of the zero pivot, so the all-zero matrix below gives
    // 1.
    std::vector<double> a = {1, 2, 2, 4};
    EXPECT_EQ(invert_in_place(false, a.data(), 2), 2);  // U(2, 2) is zero
    std::vector<double> z(8, 0.0);
    EXPECT_EQ(invert_in_place(true, z.data(), 2), 1);
}

}  // namespace
}  // namespace tl
