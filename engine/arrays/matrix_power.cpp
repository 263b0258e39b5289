/*
 * Raises a square matrix to an integer power, working in DOUBLE or DCOMPLEX whatever the input
 * type. The base is squared repeatedly while an accumulator collects the powers whose exponent bit
 * is set. A negative power inverts the finished product once, and the result is narrowed only at
 * the end. Power zero returns the identity without reading the elements.
 */
#include "arrays/matrix_power.h"

#include "arrays/fill_identity.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "numerics/matrix_factoring.h"
#include "ops/matmul.h"
#include "ops/op_context.h"

#include <complex>
#include <cstring>

namespace tl {

const char* const kw_matrix_power[] = {"double", "status", nullptr};

namespace {

enum : int32_t { KW_DOUBLE = 0, KW_STATUS = 1 };

void fill_identity_of(int32_t type, int64_t n, void* data) {
    switch (type) {
    case FLOAT: fill_identity<float>(n, data); break;
    case DOUBLE: fill_identity<double>(n, data); break;
    case COMPLEX: fill_identity<std::complex<float>>(n, data); break;
    default: fill_identity<std::complex<double>>(n, data); break;
    }
}

}  // namespace

void sf_matrix_power(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MATRIX_POWER");
    c_data& m = *arg.args[0];
    check_array(m, 1);
    check_numeric(m, 1);
    m.dims->require_ndims(2, 1);
    const int64_t n = m.dims->extent(0);
    m.dims->require_extent(1, n, 1);
    const int64_t power = to_i8(*arg.args[1]);
    // Three states: -1 means the keyword is absent, 0 asks for a single precision result, and
    // nonzero asks for double. An absent keyword also gives a double result.
    int32_t double_flag = -1;
    keyword_flag(keyword_slot(arg, KW_DOUBLE), double_flag);
    const int32_t rt = float_result_type(m.type(), double_flag < 0 ? 0 : double_flag ? 1 : -1);
    const bool complex_data = rt == COMPLEX || rt == DCOMPLEX;
    const int32_t result_type = double_flag == 0 ? (complex_data ? COMPLEX : FLOAT) : (complex_data ? DCOMPLEX : DOUBLE);
    const int32_t work_type = complex_data ? DCOMPLEX : DOUBLE;
    c_data* status = keyword_slot(arg, KW_STATUS);
    if (status == arg.result) status = nullptr;

    s_scoped_cell own;
    c_data& result = arg.result == &m ? own.cell : *arg.result;
    if (power == 0) {
        result.make_array(result_type, *m.dims, true);
        fill_identity_of(result_type, n, result.address());
        if (&result != arg.result) arg.result->move(result);
        return;
    }
    // Negating in unsigned arithmetic keeps the most negative 64-bit power from overflowing.
    uint64_t magnitude = power < 0 ? 0 - uint64_t(power) : uint64_t(power);
    s_scoped_cell a, r, t;
    a.cell.make_array(work_type, *m.dims, true);
    convert_elements(n * n, m.type(), m.address(), work_type, a.cell.address());
    r.cell.make_array(work_type, *m.dims, true);
    // Bit 0 is settled here, because the loop shifts before it tests. For power 13 the accumulator
    // goes from a to a^5 to a^13, while the base becomes a^2, a^4 and a^8.
    if (magnitude & 1) std::memcpy(r.cell.address(), a.cell.address(), size_t(n * n * type_size(work_type)));
    else fill_identity_of(work_type, n, r.cell.address());
    s_op_context& cx = op_context(arg.machine);
    while ((magnitude >>= 1) != 0) {
        // The product goes to a third cell because its operands are still being read; the move
        // then replaces the old base.
        matrix_multiply(cx, a.cell, a.cell, t.cell, 0);
        a.cell.move(t.cell);
        if (magnitude & 1) {
            matrix_multiply(cx, r.cell, a.cell, t.cell, 0);
            r.cell.move(t.cell);
        }
    }
    c_data* deliver = &r.cell;
    if (power < 0) {
        const int32_t code = invert_in_place(complex_data, r.cell.address(), n);
        if (code != 0) {
            if (!status) {
                // The error is raised under the inversion routine's name rather than this one's.
                c_routine_name_scope inverting(arg, "SF_LA_INVERT");
                raise_error_number(E_LAPACK, code);
            }
            // Not an inverse: STATUS says so, and the result holds zeros rather than the product.
            std::memset(r.cell.address(), 0, size_t(n * n * type_size(work_type)));
        }
        if (status) status->set_long(code);
    }
    if (result_type == work_type) {
        // With equal types the buffer is handed over; otherwise the elements are converted to
        // single precision.
        result.move(*deliver);
    } else {
        result.make_array(result_type, *deliver->dims, true);
        convert_elements(n * n, work_type, deliver->address(), result_type, result.address());
    }
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
