/*
 * Checks inverting, multiplying and column-swapping 4x4 matrices, and the s_transform steps that
 * update its current matrix. The transform tests load the identity into current, apply their
 * steps, then send points through apply and compare where they land. A matrix is sixteen doubles
 * stored row by row, so a translation sits at indices 3, 7 and 11.
 */
#include "graphics/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tl::test {
namespace {

// Replaces the point by its image, dividing by the homogeneous w. The results wait in tx, ty and
// tz because each row still needs the old x, y and z.
void apply(const double* m, double& x, double& y, double& z) {
    const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
    const double tx = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
    const double ty = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
    const double tz = (m[8] * x + m[9] * y + m[10] * z + m[11]) / w;
    x = tx, y = ty, z = tz;
}

TEST(Matrix4, InverseNeedsPivotingAndUndoesTheMatrix) {
    // A zero on the diagonal: naive elimination divides by it.
    const double m[16] = {0, 1, 0, 2, 1, 0, 0, 3, 0, 0, 2, 4, 0, 0, 0, 1};
    double inv[16], product[16], identity[16];
    ASSERT_TRUE(matrix_invert4(m, inv));
    matrix_multiply4(m, inv, product);
    matrix_identity(identity);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identity[i], 1e-15) << i;
}

TEST(Matrix4, SingularInverseIsTheIdentity) {
    // The second row is twice the first, so no inverse exists.
    const double m[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    double inv[16], identity[16];
    // The filler 7 shows that the failing call writes all sixteen elements itself.
    for (double& v : inv) v = 7;
    EXPECT_FALSE(matrix_invert4(m, inv));
    matrix_identity(identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv[i], identity[i]);
}

TEST(Matrix4, OperationsPremultiplyInOrder) {
    s_transform t{};
    matrix_identity(t.current);
    t.scale(2, 2, 2);
    // In the opposite order the point would end at (3, 4, 6).
    t.translate(1, 2, 3);  // after the scale: (0.5, 0, 0) -> (1, 0, 0) -> (2, 2, 3)
    double x = 0.5, y = 0, z = 0;
    apply(t.current, x, y, z);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 2);
    EXPECT_DOUBLE_EQ(z, 3);
}

TEST(Matrix4, RotationAboutZTurnsXIntoY) {
    s_transform t{};
    matrix_identity(t.current);
    t.rotate(0, 0, M_PI / 2);
    double x = 1, y = 0, z = 0;
    apply(t.current, x, y, z);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
    EXPECT_NEAR(z, 0, 1e-15);
    // A zero angle adds nothing: the matrix stays exactly the identity.
    s_transform u{};
    matrix_identity(u.current);
    u.rotate(0, 0, 0);
    double identity[16];
    matrix_identity(identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(u.current[i], identity[i]);
}

TEST(Matrix4, SwappingColumnsTwiceRestores) {
    double m[16], before[16];
    for (int i = 0; i < 16; ++i) m[i] = before[i] = i * 1.5;
    matrix_swap_columns(m, 0, 1);
    // Element 1 is row 0, column 1, so 1.5 moves to the front.
    EXPECT_EQ(m[0], before[1]);
    matrix_swap_columns(m, 0, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], before[i]);
}

TEST(Matrix4, FitUnitCubeFillsTheCubeAndKeepsAFlatExtent) {
    s_transform t{};
    matrix_identity(t.current);
    // The two steps leave a box of x -1..2, y 4..4.5 and z 2..2.
    t.scale(3, 0.5, 0);  // z flattened to 0: its extent counts as 1
    t.translate(-1, 4, 2);
    t.fit_unit_cube();
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    // The bits of c pick the corner: c = 5 is binary 101 and gives (1, 0, 1).
    for (int c = 0; c < 8; ++c) {
        double p[3] = {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)};
        apply(t.current, p[0], p[1], p[2]);
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    EXPECT_NEAR(lo[0], 0, 1e-15);
    EXPECT_NEAR(hi[0], 1, 1e-15);
    EXPECT_NEAR(lo[1], 0, 1e-15);
    EXPECT_NEAR(hi[1], 1, 1e-15);
    EXPECT_NEAR(lo[2], 0, 1e-15);
    // The flat axis is only shifted, from 2 to 0; dividing by its real extent would divide by
    // zero.
    EXPECT_NEAR(hi[2], 0, 1e-15);
}

}  // namespace
}  // namespace tl::test
