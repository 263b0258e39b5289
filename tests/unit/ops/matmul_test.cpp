// Matrix products on cells: shapes and extents of every operand pairing, result types, integer
// wrap-around, transposes and conjugation through CBLAS.
#include "ops/matmul.h"
#include "ops/op_tables.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

// Columns come before rows, and the values are stored row by row. V must be the C++ type of the
// type code, and the list must not hold more than c * r values, since the copy loop does not check
// the length.
template <class V>
void fill_matrix(c_data& cell, int32_t type, int64_t c, int64_t r, std::initializer_list<V> values) {
    cell.make_matrix(type, c, r, false);
    V* p = static_cast<V*>(cell.address());
    for (V v : values) *p++ = v;
}

// Index 0 is the column count and index 1 the row count, the order in which make_matrix takes
// them.
int64_t extent(const c_data& cell, uint32_t i) { return cell.dims->extent(i); }

// The rows are (1 2) and (3 4), so element 0 is 1*1 + 2*3 = 7 and element 3 is 3*2 + 4*4 = 22.
TEST(OpMatmul, FloatSquare) {
    cell a, t;
    fill_matrix<float>(a, FLOAT, 2, 2, {1, 2, 3, 4});
    matrix_multiply(op_cx(), a, a, t, 0);
    ASSERT_EQ(t.type(), FLOAT);
    EXPECT_EQ(element<float>(t, 0), 7.0f);
    EXPECT_EQ(element<float>(t, 1), 10.0f);
    EXPECT_EQ(element<float>(t, 2), 15.0f);
    EXPECT_EQ(element<float>(t, 3), 22.0f);
    // The operand must stay intact until the whole product is computed. Writing 7, 10 and 15
    // straight into a would make the last element 15*10 + 4*4 = 166 instead of 22.
    matrix_multiply(op_cx(), a, a, a, 0);  // the result cell is an operand
    EXPECT_EQ(element<float>(a, 3), 22.0f);
}

TEST(OpMatmul, ExtentsOfProducts) {
    cell a, b, t;
    a.make_matrix(FLOAT, 3, 2, false);  // 2 rows, 3 columns
    b.make_matrix(FLOAT, 2, 3, false);
    matrix_multiply(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.dims->n_dims, 2u);
    EXPECT_EQ(extent(t, 0), 2);
    EXPECT_EQ(extent(t, 1), 2);
    // The product takes its columns from the second operand and its rows from the first, so
    // swapping the operands turns the 2 by 2 result into 3 by 3.
    matrix_multiply(op_cx(), b, a, t, 0);  // A # B
    EXPECT_EQ(extent(t, 0), 3);
    EXPECT_EQ(extent(t, 1), 3);

    cell i2, j2;
    fill_matrix<int16_t>(i2, INT, 2, 2, {1, 2, 3, 4});
    matrix_multiply(op_cx(), i2, i2, t, 0);
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(element<int32_t>(t, 3), 22);

    cell s2, s3;
    s2.set_int(2);
    s3.set_int(3);
    // Two scalars count as 1 by 1 matrices, and the product stays a one-element array instead of
    // becoming a scalar.
    matrix_multiply(op_cx(), s2, s3, t, 0);
    ASSERT_TRUE(t.is_array());
    EXPECT_EQ(t.n_elements(), 1);

    cell v;
    fill_array<float>(v, FLOAT, {1, 2, 3, 4});
    // Beside a scalar the vector acts as a column, giving 1 column and 4 rows.
    matrix_multiply(op_cx(), v, s2, t, 0);
    ASSERT_EQ(t.dims->n_dims, 2u);
    EXPECT_EQ(extent(t, 0), 1);
    EXPECT_EQ(extent(t, 1), 4);
}

// Without flags x is a column and y a row, so two vectors of length 3 give all nine pairwise
// products; row 2, column 1 is 3*5 = 15. Transposing y gives the inner product 4 + 10 + 18 = 32 as
// a true scalar, and there the lengths must agree: 3 against 4 raises E_INVDIM.
TEST(OpMatmul, ByteVectors) {
    cell x, y, z, t;
    fill_array<uint8_t>(x, BYTE, {1, 2, 3});
    fill_array<uint8_t>(y, BYTE, {4, 5, 6});
    matrix_multiply(op_cx(), x, y, t, 0);
    EXPECT_EQ(t.type(), ULONG);
    EXPECT_EQ(extent(t, 0), 3);
    EXPECT_EQ(extent(t, 1), 3);
    EXPECT_EQ(element<uint32_t>(t, 2 * 3 + 1), 15u);  // x[2] * y[1]
    matrix_multiply(op_cx(), x, y, t, matmul_transpose_y);
    EXPECT_TRUE(t.is_scalar());
    EXPECT_EQ(t.type(), ULONG);
    EXPECT_EQ(scalar_value<uint32_t>(t), 32u);
    fill_array<uint8_t>(z, BYTE, {1, 2, 3, 4});
    EXPECT_EQ(error_of([&] { matrix_multiply(op_cx(), x, z, t, matmul_transpose_y); }).first, E_INVDIM);
}

TEST(OpMatmul, IntegerWrapAndTypes) {
    cell a, t;
    fill_matrix<int16_t>(a, INT, 1, 1, {30000});
    cell b;
    fill_matrix<int16_t>(b, INT, 2, 2, {30000, 30000, 30000, 30000});
    matrix_multiply(op_cx(), b, b, t, 0);
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(element<int32_t>(t, 0), int32_t(uint32_t(1800000000u)));  // 2 * 9e8 wraps
    struct row {
        int32_t x, y, r;
    };
    // Columns are the two operand types and the result. Results of narrow integers are at least 32
    // bits wide, and the rule is not symmetric: BYTE with INT gives LONG, but LONG with BYTE gives
    // ULONG. DOUBLE with COMPLEX needs DCOMPLEX to keep both the precision and the imaginary part.
    // UNDEFINED marks a refused pair.
    const row rows[] = {{BYTE, BYTE, ULONG},   {BYTE, INT, LONG},       {ULONG, LONG, ULONG}, {LONG, BYTE, ULONG},
                        {FLOAT, LONG64, FLOAT}, {DOUBLE, COMPLEX, DCOMPLEX}, {LONG64, ULONG64, ULONG64},
                        {STRING, INT, UNDEFINED}};
    for (const row& w : rows) EXPECT_EQ(matmul_record(w.x, w.y).result_type, w.r) << w.x << " " << w.y;
    // ULONG and LONG have the same width, and the low 32 bits of a product do not depend on the
    // sign, so y is used as it stands. A BYTE beside a LONG has to be widened first.
    EXPECT_EQ(matmul_record(ULONG, LONG).y_conv, no_conversion);
    EXPECT_EQ(matmul_record(LONG, BYTE).y_conv, LONG);
}

// A vector as long as the matrix has rows acts as a row, so (1 1) adds up the columns and the last
// element is 3 + 6 = 9.
TEST(OpMatmul, VectorMatrixAndTransposes) {
    cell v, m, t;
    fill_array<double>(v, DOUBLE, {1, 1});
    fill_matrix<double>(m, DOUBLE, 3, 2, {1, 2, 3, 4, 5, 6});  // rows (1 2 3), (4 5 6)
    matrix_multiply(op_cx(), v, m, t, 0);
    ASSERT_EQ(t.n_elements(), 3);
    EXPECT_EQ(element<double>(t, 2), 9.0);
    // The same with integers on the own kernels.
    cell vi, mi;
    fill_array<int32_t>(vi, LONG, {1, 1});
    fill_matrix<int32_t>(mi, LONG, 3, 2, {1, 2, 3, 4, 5, 6});
    matrix_multiply(op_cx(), vi, mi, t, 0);
    EXPECT_EQ(element<int32_t>(t, 2), 9);
    // Matrix by vector of its column count: [1, r].
    cell w;
    // The vector picks columns 0 and 2, so row 1 gives 4 + 6 = 10.
    fill_array<int32_t>(w, LONG, {1, 0, 1});
    matrix_multiply(op_cx(), mi, w, t, 0);
    ASSERT_EQ(t.n_elements(), 2);
    EXPECT_EQ(element<int32_t>(t, 1), 10);
    // x transposed: [3, 2] used as [2, 3].
    cell sq;
    // Transposed, mi has 3 rows and 2 columns, which fits the 2 rows of sq. The first element
    // pairs column 0 of mi, (1 4), with column 0 of sq, (1 3), and is 13.
    fill_matrix<int32_t>(sq, LONG, 2, 2, {1, 2, 3, 4});
    matrix_multiply(op_cx(), mi, sq, t, matmul_transpose_x);
    EXPECT_EQ(extent(t, 0), 2);
    EXPECT_EQ(extent(t, 1), 3);
    EXPECT_EQ(element<int32_t>(t, 0), 1 * 1 + 4 * 3);
    cell mf;
    // The same transposed product in DOUBLE must also start with 13.
    fill_matrix<double>(mf, DOUBLE, 2, 2, {1, 2, 3, 4});
    matrix_multiply(op_cx(), m, mf, t, matmul_transpose_x);
    EXPECT_EQ(element<double>(t, 0), 13.0);
}

// Only the diagonal of a and one element of b are assigned, so the expected values rely on the
// other elements being zero. Row 1, column 0 of the product is then the conjugate of b's row 0,
// column 1, which turns i into -i; without the conjugate flag it stays i.
TEST(OpMatmul, ComplexConjugateTranspose) {
    cell a, b, t;
    a.make_matrix(COMPLEX, 2, 2, false);
    auto* pa = static_cast<s_complex*>(a.address());
    pa[0] = {1, 0};
    pa[3] = {1, 0};
    b.make_matrix(COMPLEX, 2, 2, false);
    auto* pb = static_cast<s_complex*>(b.address());
    pb[1] = {0, 1};  // row 0, column 1
    matrix_multiply(op_cx(), a, b, t, matmul_transpose_y | matmul_conjugate_y);
    const s_complex got = element<s_complex>(t, 2);  // row 1, column 0 of conj(b)^T
    EXPECT_EQ(got.re, 0.0f);
    EXPECT_EQ(got.im, -1.0f);
    matrix_multiply(op_cx(), a, b, t, matmul_transpose_y);
    EXPECT_EQ(element<s_complex>(t, 2).im, 1.0f);
}

TEST(OpMatmul, RefusedOperands) {
    cell s, u, i, t;
    s.set_string_cstr("a");
    i.set_int(1);
    // The number in the message is the position of the bad operand, counted from 1. An undefined x
    // reports 1, a string as y reports 2.
    EXPECT_EQ(error_of([&] { matrix_multiply(op_cx(), u, i, t, 0); }).second, "undefined variable: 1");
    EXPECT_EQ(error_of([&] { matrix_multiply(op_cx(), i, s, t, 0); }).second, "numeric data required: 2");
}

}  // namespace
}  // namespace tl::test
