// Matrix products x ## y. Arrays are seen with the first extent counting columns and the second
// rows, so [c, r] is a row-major matrix of r rows; a vector is one row. FLOAT, DOUBLE, COMPLEX and
// DCOMPLEX products of a matrix go to CBLAS (which threads itself), integer products run on the
// kernels here, and products with a scalar or of two vectors are computed directly.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "core/kernel_args.h"
#include "ops/op_context.h"

namespace tl {

class c_machine;

// Flags: transpose x, transpose y, conjugate x with its transposition, conjugate y likewise.
enum : int32_t {
    matmul_transpose_x = 1,
    matmul_transpose_y = 2,
    matmul_conjugate_x = 4,
    matmul_conjugate_y = 8,
};

// Counts handed to the integer kernels through word 10: result rows M, the inner count as y
// gives it, the inner count K as x gives it, result columns N.
struct s_shape_record {
    int64_t rows;
    int64_t inner_y;
    int64_t inner;
    int64_t columns;
};

// One record per (type of x, type of y): result type (16: refused), conversions of x and y
// (16: none) and the kernels matmul_square, matmul_general, matmul_matrix_vector,
// matmul_vector_matrix (null for the floating results, which go to CBLAS).
struct s_matmul_record {
    int32_t result_type;
    int32_t x_conv;
    int32_t y_conv;
    element_kernel kernels[4];
};
enum : int32_t { matmul_square = 0, matmul_general = 1, matmul_matrix_vector = 2, matmul_vector_matrix = 3 };

const s_matmul_record& matmul_record(int32_t x_type, int32_t y_type);

// result = x ## y; result may be x or y. A # B is matrix_multiply(B, A).
void matrix_multiply(s_op_context& cx, c_data& x, c_data& y, c_data& result, int32_t flags);

// The executor's form, for its operator hooks.
c_data* machine_matrix_multiply(c_machine& machine, c_data& x, c_data& y, c_data& result, int32_t flags);

}  // namespace tl
