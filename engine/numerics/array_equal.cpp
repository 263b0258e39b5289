/*
 * Compares two values element by element and answers with one byte, 1 when the chosen comparison
 * holds for every element. The keywords pick the operation, then answer() settles what it can from
 * types, identity and element counts. Only what is left runs a comparison operator, whose result
 * all_true() reduces to a single truth value.
 */
#include "numerics/array_equal.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

#include <string>

namespace tl {

// A name's position is its slot number: the OP_ and KW_ values must follow this order, so "quiet"
// at index 8 is KW_QUIET.
const char* const kw_array_equal[] = {"eq",          "ge",        "gt",    "le", "lt", "ne",
                                      "no_typeconv", "not_equal", "quiet", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

// The operation codes are the first six keyword slots.
enum : int32_t { OP_EQ, OP_GE, OP_GT, OP_LE, OP_LT, OP_NE };
enum : int32_t { KW_NO_TYPECONV = 6, KW_NOT_EQUAL = 7, KW_QUIET = 8 };

using bin_entry = void (*)(s_op_context&, c_data&, c_data&, c_data&, int32_t);
// Indexed by OP_ code, so the order must match that enum.
constexpr bin_entry comparisons[] = {bin_eq, bin_ge, bin_gt, bin_le, bin_lt, bin_ne};

int32_t chosen_operation(c_arg& arg) {
    // A negative result means none of the six was given, and equality is then the default.
    const int32_t picked = routine_args::exclusive_keyword(arg, {OP_EQ, OP_GE, OP_GT, OP_LE, OP_LT, OP_NE});
    if (!routine_args::flag(arg, KW_NOT_EQUAL)) return picked < 0 ? OP_EQ : picked;
    // NE together with NOT_EQUAL asks for the same thing and passes; EQ with NOT_EQUAL raises the
    // clash.
    if (picked >= 0 && picked != OP_NE) routine_args::raise_keyword_clash(arg, picked, KW_NOT_EQUAL);
    return OP_NE;
}

// Every element of the comparison's result is nonzero (also when it has none).
bool all_true(c_data& compared) {
    // The destructor releases the buffer on the early return and when the conversion raises.
    struct s_scratch {
        c_byte_buffer buffer;
        ~s_scratch() { buffer.release(); }
    } scratch;
    const int64_t n = compared.n_elements();
    const uint8_t* bytes = static_cast<const uint8_t*>(data_as_type(compared, BYTE, scratch.buffer, 0));
    for (int64_t i = 0; i < n; ++i)
        if (!bytes[i]) return false;
    return true;
}

bool answer(c_arg& arg) {
    c_data& a = follow(arg.args[0]);
    c_data& b = follow(arg.args[1]);
    require_defined(a.flags, 1);
    require_defined(b.flags, 2);
    const bool no_typeconv = routine_args::flag(arg, KW_NO_TYPECONV);
    const bool quiet = routine_args::flag(arg, KW_QUIET);
    const int32_t op = chosen_operation(arg);
    const int32_t type_a = a.type(), type_b = b.type();

    // Different types settle the answer without looking at values: 0 for EQ, 1 for NE.
    if (type_a != type_b && no_typeconv) return op == OP_NE;
    // One variable given twice is equal to itself without a comparison, NaN elements included.
    if (&a == &b) return op == OP_EQ || op == OP_GE || op == OP_LE;
    // Only element counts are checked, not dimensions, and a scalar against an array goes on to
    // the comparison.
    if (a.is_array() && b.is_array() && a.n_elements() != b.n_elements()) return false;

    s_scoped_cell compared;
    try {
        comparisons[op](op_context(arg.machine), a, b, compared.cell, 0);
    } catch (const c_error&) {
        // With QUIET an error raised by the comparison becomes the answer 0; otherwise it is
        // replaced by E_INVCONV naming both types.
        if (quiet) return false;
        std::string text = type_table[type_a].name;
        text += " -> ";
        text += type_table[type_b].name;
        raise_error_text(E_INVCONV, text.c_str());
    }
    return all_true(compared.cell);
}

}  // namespace

void sf_array_equal(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ARRAY_EQUAL");
    const bool equal = answer(arg);
    arg.result->set_byte(equal ? 1 : 0);
}

}  // namespace tl
