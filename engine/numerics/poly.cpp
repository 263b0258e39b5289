#include "numerics/poly.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

namespace tl {

namespace {

// Coefficient k as a scalar.
void coefficient(c_data& c, int64_t k, c_data& out) {
    if (c.is_array()) get_element(c, k, out);
    else out.assign(c);
}

// The operators consume temporaries; a temporary argument is taken over so that it lasts the
// whole evaluation.
c_data& kept(c_data& value, s_scoped_cell& own) {
    if (!value.is_temp()) return value;
    own.cell.move_raw(value);
    return own.cell;
}

}  // namespace

void sf_poly(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_POLY");
    c_data& x_arg = routine_args::follow(arg.args[0]);
    c_data& c_arg_value = routine_args::follow(arg.args[1]);
    require_defined(x_arg.flags, 1);
    check_num_or_string(x_arg, 1);
    require_defined(c_arg_value.flags, 2);
    check_num_or_string(c_arg_value, 2);
    s_scoped_cell own_x, own_c;
    c_data& x = kept(x_arg, own_x);
    c_data& c = kept(c_arg_value, own_c);
    s_op_context& cx = op_context(arg.machine);
    const int64_t n = c.n_elements();

    s_scoped_cell sum, term;
    if (n == 1) {
        // X * 0B + c0: X's shape, and the type of X with BYTE, then with C.
        s_scoped_cell zero;
        zero.cell.set_byte(0);
        bin_mul(cx, x, zero.cell, sum.cell, 0);
        coefficient(c, 0, term.cell);
        bin_add(cx, sum.cell, term.cell, sum.cell, 0);
    } else {
        coefficient(c, n - 1, sum.cell);
        for (int64_t k = n - 2; k >= 0; --k) {
            bin_mul(cx, sum.cell, x, sum.cell, 0);
            coefficient(c, k, term.cell);
            bin_add(cx, sum.cell, term.cell, sum.cell, 0);
        }
    }
    arg.result->move(sum.cell);
}

}  // namespace tl
