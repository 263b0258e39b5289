#include "numerics/math_routines.h"

#include <array>
#include <cstddef>

#include "core/data_cell.h"
#include "exec/arg_frame.h"
#include "exec/fused_functions.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/math_elements.h"
#include "numerics/transcendental_core.h"
#include "ops/bin_op_driver.h"
#include "ops/float_fn_slots.h"
#include "ops/float_fn_tables.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"
#include "ops/vector_math.h"

#include <bit>
#include <cstdint>

namespace tl {

const char* const kw_atan[] = {"phase", nullptr};
const char* const kw_rounding[] = {"l64", nullptr};

namespace {

using routine_args::follow;
namespace me = math_elements;

enum : int32_t { KW_PHASE = 0, KW_L64 = 0 };

using una_entry = void (*)(s_op_context&, c_data&, c_data&, int32_t);

s_op_context& context_of(c_arg& arg) { return op_context(arg.machine); }

void run_fixed(c_arg& arg, const char* name, una_entry entry) {
    c_routine_name_scope scope(arg, name);
    entry(context_of(arg), follow(arg.args[0]), *arg.result, 0);
}

struct s_una_fns {
    fn1_f4 f4;
    fn1_f8 f8;
    fn1_c4 c4;
    fn1_c8 c8;
};

void store_una_slots(const s_una_fns& fns) {
    float_fn_slots.una_float_f4 = fns.f4;
    float_fn_slots.una_float_f8 = fns.f8;
    float_fn_slots.una_float_c4 = fns.c4;
    float_fn_slots.una_float_c8 = fns.c8;
}

void run_slots(c_arg& arg, const char* name, const s_una_fns& fns) {
    c_routine_name_scope scope(arg, name);
    store_una_slots(fns);
    una_float_fn(context_of(arg), follow(arg.args[0]), *arg.result, 0);
}

// Integers are copied by the entries; reals and the real part of complex values are rounded,
// then truncated to LONG or, with /L64, LONG64.
void run_rounding(c_arg& arg, const char* name, fn1_f4 f4, fn1_f8 f8) {
    c_routine_name_scope scope(arg, name);
    s_op_context& cx = context_of(arg);
    c_data& x = follow(arg.args[0]);
    if (routine_args::flag(arg, KW_L64)) {
        float_fn_slots.round_long64_f4 = f4;
        float_fn_slots.round_long64_f8 = f8;
        una_round_long64(cx, x, *arg.result, 0);
        return;
    }
    float_fn_slots.round_long_f4 = f4;
    float_fn_slots.round_long_f8 = f8;
    una_round_long(cx, x, *arg.result, 0);
}

// One argument: the arc tangent, or with /PHASE of a complex value its phase. Two: atan2(y, x).
void run_atan(c_arg& arg, const char* name, const s_una_fns& fns) {
    c_routine_name_scope scope(arg, name);
    s_op_context& cx = context_of(arg);
    c_data& y = follow(arg.args[0]);
    if (arg.n_args == 2) {
        float_fn_slots.bin_float_f4 = me::atan2_f4;
        float_fn_slots.bin_float_f8 = me::atan2_f8;
        float_fn_slots.bin_float_c4 = me::atan2_c4;
        float_fn_slots.bin_float_c8 = me::atan2_c8;
        bin_float_fn(cx, y, follow(arg.args[1]), *arg.result);
        return;
    }
    const int32_t type = y.type();
    if ((type == COMPLEX || type == DCOMPLEX) && routine_args::flag(arg, KW_PHASE)) {
        float_fn_slots.phase_f4 = me::phase_f4;
        float_fn_slots.phase_f8 = me::phase_f8;
        una_phase(cx, y, *arg.result, 0);
        return;
    }
    store_una_slots(fns);
    una_float_fn(cx, y, *arg.result, 0);
}

constexpr float inv_ln2_f4 = 1.442695f;
static_assert(std::bit_cast<uint32_t>(inv_ln2_f4) == 0x3FB8AA3Bu);

// The natural logarithm times 1/ln 2 (so ALOG2(8D) is 2.9999999999999996), in the result's
// precision: DOUBLE for DOUBLE and DCOMPLEX results, FLOAT otherwise.
void run_alog2(c_arg& arg, const char* name) {
    c_routine_name_scope scope(arg, name);
    s_op_context& cx = context_of(arg);
    c_data& result = *arg.result;
    una_alog(cx, follow(arg.args[0]), result, 0);
    c_data factor;
    const int32_t type = result.type();
    if (type == DOUBLE || type == DCOMPLEX) factor.set_double(1.4426950408889634);
    else factor.set_float(inv_ln2_f4);
    bin_mul(cx, result, factor, result, 1);
}

}  // namespace

#define TL_MATH_BODY_FIXED(routine, upper, entry, f4, f8, c4, c8) \
    run_fixed(arg, "SF_" #upper, una_##entry);
#define TL_MATH_BODY_SLOTS(routine, upper, entry, f4, f8, c4, c8) \
    run_slots(arg, "SF_" #upper, {me::f4, me::f8, me::c4, me::c8});
#define TL_MATH_BODY_ROUNDING(routine, upper, entry, f4, f8, c4, c8) \
    run_rounding(arg, "SF_" #upper, me::f4, me::f8);
#define TL_MATH_BODY_ATAN(routine, upper, entry, f4, f8, c4, c8) \
    run_atan(arg, "SF_" #upper, {me::f4, me::f8, me::c4, me::c8});
#define TL_MATH_BODY_ALOG2(routine, upper, entry, f4, f8, c4, c8) run_alog2(arg, "SF_" #upper);

#define TL_MATH_DEFINE(routine, upper, form, entry, f4, f8, c4, c8, keywords, most, op) \
    void sf_##routine(c_arg& arg) { TL_MATH_BODY_##form(routine, upper, entry, f4, f8, c4, c8) }
TL_MATH_ROUTINES(TL_MATH_DEFINE)
#undef TL_MATH_DEFINE

namespace {

// Every math routine's element kernel for the fused statements, by its form: the operator
// entry's table (the functions with an operator id cost many operations an element, but ABS and
// SQRT), the element functions of the slots, the roundings (to LONG) and the base-2 logarithm.
constexpr double inv_ln2_f8 = 1.4426950408889634;

#define TL_MATH_FUSED_FIXED(entry, f4, f8, op) \
    {FUSED_FN_TABLE, &una_table_##entry, nullptr, nullptr, 0, 0, 0, op != OPID_NONE && op != OPID_ABS && op != OPID_SQRT}
#define TL_MATH_FUSED_SLOTS(entry, f4, f8, op) {FUSED_FN_SLOT, &una_table_float_fn, me::f4, me::f8, 0, 0, 0, true}
#define TL_MATH_FUSED_ATAN(entry, f4, f8, op) TL_MATH_FUSED_SLOTS(entry, f4, f8, op)
#define TL_MATH_FUSED_ROUNDING(entry, f4, f8, op) \
    {FUSED_FN_ROUND, &una_table_round_long, me::f4, me::f8, 0, 0, 0, false}
#define TL_MATH_FUSED_ALOG2(entry, f4, f8, op) \
    {FUSED_FN_LOG2, &una_table_##entry, nullptr, nullptr, 0, inv_ln2_f4, inv_ln2_f8, true}

constexpr s_fused_function math_fused_functions[] = {
#define TL_MATH_FUSED(routine, upper, form, entry, f4, f8, c4, c8, keywords, most, op) \
    {&sf_##routine, TL_MATH_FUSED_##form(entry, f4, f8, op)},
    TL_MATH_ROUTINES(TL_MATH_FUSED)
#undef TL_MATH_FUSED
};

#undef TL_MATH_FUSED_FIXED
#undef TL_MATH_FUSED_SLOTS
#undef TL_MATH_FUSED_ATAN
#undef TL_MATH_FUSED_ROUNDING
#undef TL_MATH_FUSED_ALOG2

// The FLOAT element functions whose values are the vector functions' rounded once: the slot
// kernels run them a block at a time.
constexpr s_vector_element math_vector_elements[] = {
    {me::acos_f4, vm_acos}, {me::asin_f4, vm_asin}, {me::atan_f4, vm_atan}, {me::cosh_f4, vm_cosh},
    {me::sinh_f4, vm_sinh}, {me::tanh_f4, vm_tanh}, {me::erf_f4, vm_erf},   {me::erfc_f4, vm_erfc},
};
[[maybe_unused]] const bool math_vector_elements_known =
    (vector_elements = math_vector_elements,
     vector_element_count = int32_t(sizeof(math_vector_elements) / sizeof(math_vector_elements[0])),
     true);

[[maybe_unused]] const bool math_fused_functions_known =
    (fused_functions = math_fused_functions,
     fused_function_count = int32_t(sizeof(math_fused_functions) / sizeof(math_fused_functions[0])), true);

}  // namespace

}  // namespace tl
