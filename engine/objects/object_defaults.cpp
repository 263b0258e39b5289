#include "objects/object_defaults.h"

#include "core/data_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "ops/bin_op_driver.h"
#include "ops/matmul.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "ops/una_op_driver.h"

namespace tl {

namespace {

using routine_args::follow;

constexpr int32_t suppress_overload = 1;

void plain_binary(c_arg& arg, int32_t op_id) {
    bin_op(op_context(arg.machine), op_id, follow(arg.args[1]), follow(arg.args[2]), *arg.result, suppress_overload);
}

void plain_unary(c_arg& arg, int32_t op_id) {
    una_op(op_context(arg.machine), op_id, follow(arg.args[0]), *arg.result, suppress_overload);
}

// Self into the result: a temporary self is taken over; a caller's variable keeps its reference,
// so an explicit call does not leave it undefined.
void take_self(c_arg& arg) { arg.result->assign_or_take(follow(arg.args[0])); }

}  // namespace

#define TL_OBJECT_DEFINE_BINARY(method, name, op)          \
    void sf_vuv_object_overload##method(c_arg& arg) {      \
        c_routine_name_scope scope(arg, name);             \
        plain_binary(arg, op);                             \
    }
#define TL_OBJECT_DEFINE_UNARY(method, name, op)           \
    void sf_vuv_object_overload##method(c_arg& arg) {      \
        c_routine_name_scope scope(arg, name);             \
        plain_unary(arg, op);                              \
    }
TL_OBJECT_BINARY_DEFAULTS(TL_OBJECT_DEFINE_BINARY)
TL_OBJECT_UNARY_DEFAULTS(TL_OBJECT_DEFINE_UNARY)
#undef TL_OBJECT_DEFINE_BINARY
#undef TL_OBJECT_DEFINE_UNARY

// Matrix products: A # B is B ## A; the product itself has no overload step.
void sf_vuv_object_overloadpound(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADPOUND");
    matrix_multiply(op_context(arg.machine), follow(arg.args[2]), follow(arg.args[1]), *arg.result, 0);
}

void sf_vuv_object_overloadpoundpound(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADPOUNDPOUND");
    matrix_multiply(op_context(arg.machine), follow(arg.args[1]), follow(arg.args[2]), *arg.result, 0);
}

void sf_vuv_object_overloadistrue(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADISTRUE");
    // The nonzero rule without the overload step: an object is true when its handle is.
    const bool truth = !follow(arg.args[0]).is_false(c_data::TRUTH_NONZERO);
    arg.result->set_long(truth ? 1 : 0);
}

void sf_vuv_object_overloadsize(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADSIZE");
    arg.result->set_long(1);
}

void sf_vuv_object_overloadprint(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADPRINT");
    take_self(arg);
}

void sf_vuv_object_overloadimpliedprint(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADIMPLIEDPRINT");
    take_self(arg);
}

void sf_vuv_object_overloadpostincrementcopy(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADPOSTINCREMENTCOPY");
    arg.result->assign_or_take(follow(arg.args[0]));
}

void sf_vuv_object_overloadhelp(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::_OVERLOADHELP");
    arg.result->set_empty_string();
}

void sf_vuv_object_init(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VUV_OBJECT::INIT");
    arg.result->set_long(1);
}

void sp_vuv_object_cleanup(c_arg&) {}

}  // namespace tl
