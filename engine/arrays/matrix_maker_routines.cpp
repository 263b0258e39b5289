/*
 * Builds matrices, vectors and products for interpreter routines and leaves them in arg.result.
 * Each routine opens a scope under its own name, converts or checks its arguments, and then either
 * fills the elements itself or hands the cells to an operator driver. Matrix elements are
 * addressed as column + row * columns, so the first dimension runs fastest. Where an argument may
 * also be the result cell and elements are still being read, the work goes into a separate cell
 * that is moved over last.
 */
#include "arrays/matrix_maker_routines.h"

#include "arrays/fill_identity.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/matmul.h"
#include "ops/op_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl {

const char* const kw_identity[] = {"double", nullptr};
// A keyword is found by its position in this list, so the KW_ constants below must keep the same
// order; inserting a name here shifts the ones after it.
const char* const kw_matrix_multiply[] = {"aconjtranspose", "atranspose", "bconjtranspose", "btranspose", nullptr};

namespace {

enum : int32_t { KW_ACONJTRANSPOSE = 0, KW_ATRANSPOSE = 1, KW_BCONJTRANSPOSE = 2, KW_BTRANSPOSE = 3 };

// An array of numeric type at position p (E_UNDEF, E_ARRAY, E_NUM).
void check_numeric_array(c_data& cell, int32_t p) {
    check_array(cell, p);
    check_numeric(cell, p);
}

// count elements of `size` bytes, source element s0 + i * step to target element i (or back).
void copy_strided(const uint8_t* source, int64_t source_step, uint8_t* target, int64_t target_step, int64_t count,
                  int64_t size) {
    // Steps count elements, not bytes. The bytes are copied unconverted, so one loop serves every
    // element size; source and target must not overlap.
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(target + i * target_step * size, source + i * source_step * size, size_t(size));
}

}  // namespace

void sf_identity(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_IDENTITY");
    const int64_t n = naming_argument(1, [&] { return to_i8(*arg.args[0]); });
    if (n < 1) raise_error(E_SIZE);
    if (keyword_is_set(keyword_slot(arg, 0))) {
        arg.result->make_matrix(DOUBLE, n, n, true);
        fill_identity<double>(n, arg.result->address());
    } else {
        arg.result->make_matrix(FLOAT, n, n, true);
        fill_identity<float>(n, arg.result->address());
    }
}

void sf_diag_matrix(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_DIAG_MATRIX");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    check_numeric(a, 1);
    const int64_t k = arg.n_args > 1 ? to_i4_strict(*arg.args[1], 2) : 0;
    const int64_t magnitude = k < 0 ? -k : k;
    const int32_t type = a.type();
    const int64_t size = type_size(type);
    s_scoped_cell own;
    // Shaping the result would destroy the input when both are the same cell, hence the separate
    // cell.
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    const uint32_t n_dims = a.is_array() ? a.dims->n_dims : 0;
    if (n_dims <= 1) {
        const int64_t n = a.is_array() ? a.n_elements() : 1;
        // For n = 3 and k = 1, g is 4, the start is 1 and the step 5: the values land at 1, 6 and
        // 11. With k = -1 the start is 4 and they land at 4, 9 and 14.
        const int64_t g = n + magnitude;
        result.make_matrix(type, g, g, false);
        const int64_t s0 = k >= 0 ? k : magnitude * g;
        copy_strided(static_cast<const uint8_t*>(a.address()), 1, static_cast<uint8_t*>(result.address()) + s0 * size,
                     g + 1, n, size);
    } else if (n_dims == 2) {
        const int64_t ncol = a.dims->extent(0);
        const int64_t nrow = a.dims->extent(1);
        // The diagonal's length inside the matrix. With 4 columns and 3 rows, k = 1 gives min(3,
        // 3) = 3 elements, k = -1 gives min(4, 2) = 2, and k = 4 gives 0, which is an error.
        const int64_t c = std::min(ncol - std::max<int64_t>(k, 0), nrow - std::max<int64_t>(-k, 0));
        if (c <= 0) raise_error_arg(E_RANGE, 2);
        result.make_vector(type, c, true);
        const int64_t s0 = k >= 0 ? k : magnitude * ncol;
        copy_strided(static_cast<const uint8_t*>(a.address()) + s0 * size, ncol + 1,
                     static_cast<uint8_t*>(result.address()), 1, c, size);
    } else {
        raise_error_arg(E_INVDIM, 1);
    }
    if (&result != arg.result) arg.result->move(result);
}

void sf_dist(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_DIST");
    const int64_t n = naming_argument(1, [&] { return to_i8(*arg.args[0]); });
    const int64_t m = arg.n_args > 1 ? naming_argument(2, [&] { return to_i8(*arg.args[1]); }) : n;
    if (n < 1) naming_argument(1, [&] { raise_error_number(E_INVDIM, n); });
    if (m < 1) naming_argument(arg.n_args > 1 ? 2 : 1, [&] { raise_error_number(E_INVDIM, m); });
    arg.result->make_matrix(FLOAT, n, m, true);
    float* out = static_cast<float*>(arg.result->address());
    const int64_t half_n = n / 2;
    const int64_t half_m = m / 2;
    for (int64_t r = 0; r < m; ++r) {
        // Rows past the middle count back from the far edge: m = 5 gives 0, 1, 2, 2, 1.
        const float y = float(r <= half_m ? r : m - r);
        const float y2 = y * y;
        float* row = out + r * n;
        for (int64_t j = 0; j <= half_n && j < n; ++j) {
            const float x = float(j);
            row[j] = std::sqrt(x * x + y2);
        }
        // The right half mirrors the left, which saves the square roots: for n = 5, element 3
        // copies element 2 and element 4 copies element 1.
        for (int64_t j = half_n + 1; j < n; ++j) row[j] = row[n - j];
    }
}

void sf_crossp(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_CROSSP");
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    check_numeric_array(a, 1);
    check_numeric_array(b, 2);
    if (type_is_integer(a.type()) && type_is_integer(b.type()))
        routine_args::machine_of(arg).warn("Integer CROSSP may underflow or overflow.");
    // Three elements are needed; those after the third are ignored.
    if (a.n_elements() <= 2) raise_error_arg(E_INVSIZE, 1);
    if (b.n_elements() <= 2) raise_error_arg(E_INVSIZE, 2);
    s_op_context& cx = op_context(arg.machine);
    s_scoped_cell ea[3], eb[3], c[3], left, right;
    for (int i = 0; i < 3; ++i) {
        get_element(a, i, ea[i].cell);
        get_element(b, i, eb[i].cell);
    }
    // c_i = a_p * b_q - a_q * b_p over the cyclic index pairs (1,2), (2,0), (0,1).
    static constexpr int pairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    // For (1, 2, 3) and (4, 5, 6) this gives 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    for (int i = 0; i < 3; ++i) {
        const int p = pairs[i][0];
        const int q = pairs[i][1];
        bin_mul(cx, ea[p].cell, eb[q].cell, left.cell, 0);
        bin_mul(cx, ea[q].cell, eb[p].cell, right.cell, 0);
        bin_sub(cx, left.cell, right.cell, c[i].cell, 0);
    }
    s_scoped_cell own;
    c_data& result = arg.result == &a || arg.result == &b ? own.cell : *arg.result;
    // The operators chose the element type, so it is read from a computed component.
    result.make_vector(c[0].cell.type(), 3, false);
    for (int i = 0; i < 3; ++i) set_element(result, i, c[i].cell);
    if (&result != arg.result) arg.result->move(result);
}

void sf_ishft(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ISHFT");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    // Only the first argument's type is tested here; the shift count goes to the operator as
    // given.
    if (!type_is_integer(a.type())) raise_error_arg(E_INT, 1);
    bin_ishft(op_context(arg.machine), a, *arg.args[1], *arg.result);
}

void sf_matrix_multiply(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MATRIX_MULTIPLY");
    c_data& a = *arg.args[0];
    c_data& b = *arg.args[1];
    check_numeric_array(a, 1);
    check_numeric_array(b, 2);
    static constexpr int32_t a_flags[] = {0, 2, 10};
    static constexpr int32_t b_flags[] = {0, 1, 5};
    const int32_t a_choice = routine_args::exclusive_keyword_pair(arg, KW_ATRANSPOSE, KW_ACONJTRANSPOSE);
    const int32_t b_choice = routine_args::exclusive_keyword_pair(arg, KW_BTRANSPOSE, KW_BCONJTRANSPOSE);
    // The operands are passed as b, a, so flag bits 1 and 4 belong to b, and 2 and 8 to a. The
    // bits do not overlap and can be added: 2 + 5 = 7 combines both sides.
    matrix_multiply(op_context(arg.machine), b, a, *arg.result, a_flags[a_choice] + b_flags[b_choice]);
}

}  // namespace tl
