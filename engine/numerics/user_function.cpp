/*
 * Resolves a function's name to a table index, calls that function from numeric code, and reads
 * its result as checked C++ doubles. A numeric routine resolves the name once, then calls
 * evaluate_function for each point and hands the result cell to the reader that suits it. The ODE
 * steppers come in through derivs_callback instead, which takes its function and machine from the
 * global derivs_target, so an s_derivs_scope must be open around the stepping. Errors leave by
 * exception, and destructors release the temporary cells and buffers.
 */
#include "numerics/user_function.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "session/routine_registry.h"

#include <cstring>

namespace tl {

// Global because the steppers' callback has no parameter that could carry the function.
s_derivs_target derivs_target;

int32_t resolve_user_function(c_arg& arg, std::string_view name) {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    // Names longer than an engine name are cut as the 64-byte name record holds them.
    const uint32_t length = uint32_t(std::min<size_t>(name.size(), 63));
    const char* upper = global_symbols->intern(name.data(), length, true);
    c_machine& m = routine_args::machine_of(arg);
    // Index 0 means not found: the routines already known are tried first, and resolve_routine
    // runs when they do not have the name.
    const int32_t index = machine_hooks.find_routine(m.session, upper, routine_kind_function);
    return index ? index : machine_hooks.resolve_routine(m.session, upper, routine_kind_function, false);
}

int32_t resolve_name_argument(c_arg& arg, c_data& name, int32_t position) {
    c_string<32>* s = string_arg_strict(name, position);
    return resolve_user_function(arg, std::string_view(s->text(), s->length()));
}

int32_t resolve_name_argument_lenient(c_arg& arg, c_data& name, int32_t position) {
    c_string<32>* s = string_arg(name, position);
    return resolve_user_function(arg, std::string_view(s->text(), s->length()));
}

bool is_builtin_function(c_machine& m, int32_t index) {
    return m.session && system_routine(*m.session, index, routine_kind_function) != nullptr;
}

void evaluate_function(c_machine& m, int32_t index, int32_t n, c_data* const* values, c_data& result) {
    c_syscall* builtin = m.session ? system_routine(*m.session, index, routine_kind_function) : nullptr;
    if (!builtin) {
        if (n == 1) m.call_function_1(index, *values[0], result);
        else if (n == 2) m.call_function_2(index, *values[0], *values[1], result);
        else m.call_function(index, n, values, result);
        return;
    }
    s_scoped_cell value;
    c_arg frame;
    frame.init();
    frame.n_args = n;
    frame.args = const_cast<c_data**>(values);
    frame.result = &value.cell;
    frame.heap = m.heap;
    frame.session = m.session;
    frame.machine = &m;
    frame.routine = builtin;
    builtin->entry()(frame);
    result.undef();
    result.move(value.cell);
}

namespace {

// One reference is followed; a reference without a target comes back as it is, for the checks to
// judge.
const c_data& followed(const c_data& v) { return v.is_ref() && v.target ? *v.target : v; }

struct s_scratch {
    c_byte_buffer buffer;
    ~s_scratch() { buffer.release(); }
};

bool is_integer_or_real(int32_t type) {
    switch (type) {
    case BYTE: case INT: case LONG: case FLOAT: case DOUBLE: case UINT: case ULONG: case LONG64: case ULONG64:
        return true;
    default:
        return false;
    }
}

void check_integer_or_real(const c_data& value) {
    if (!value.is_defined()) raise_error(E_UNDEF);
    if (!is_integer_or_real(value.type())) raise_error(E_POD);
}

}  // namespace

double minimiser_value(const c_data& value_in) {
    c_data& value = const_cast<c_data&>(followed(value_in));
    return naming_text(function_result, [&]() -> double {
        check_true_scalar(value, 0);
        // Integers are refused here, unlike in integrand_value: a function that returns LONG 3
        // raises E_INVTYPE.
        if (value.type() == DOUBLE) return value.value.f8;
        if (value.type() == FLOAT) return value.value.f4;
        raise_error(E_INVTYPE);
    });
}

double integrand_value(const c_data& value_in) {
    c_data& value = const_cast<c_data&>(followed(value_in));
    naming_text(function_result, [&] {
        check_integer_or_real(value);
        // Elements are counted, not dimensions, so [2.5] is taken as 2.5.
        if (value.n_elements() != 1) raise_error(E_SCALAR);
    });
    double out = 0;
    s_scratch scratch;
    const void* p = data_as_type(value, DOUBLE, scratch.buffer, 1);
    // Copied while scratch is alive: p may point into its buffer, which is released on return.
    std::memcpy(&out, p, sizeof out);
    return out;
}

void derivative_values(const c_data& value_in, int64_t n, double* out) {
    c_data& value = const_cast<c_data&>(followed(value_in));
    naming_text(function_result, [&] { check_integer_or_real(value); });
    // The count must match before the copy below, which reads and writes n doubles. For n = 3 a
    // three-element LONG array passes and a scalar raises E_SIZE.
    if (value.n_elements() != n) raise_error(E_SIZE);
    s_scratch scratch;
    const void* p = data_as_type(value, DOUBLE, scratch.buffer, n);
    std::memcpy(out, p, size_t(n) * sizeof(double));
}

void derivs_callback(int32_t n, double x, const double* y, double* ydot) {
    c_machine* m = derivs_target.executor;
    if (!m) raise_error_text(E_INTERN, "no derivative function");
    s_scoped_cell xc, yc, result;
    xc.cell.set_double(x);
    // The function gets a copy of y, so whatever it does to its argument leaves the stepper's own
    // state alone.
    yc.cell.make_vector(DOUBLE, n, true);
    std::memcpy(yc.cell.address(), y, size_t(n) * sizeof(double));
    c_data* values[] = {&xc.cell, &yc.cell};
    evaluate_function(*m, derivs_target.function_index, 2, values, result.cell);
    derivative_values(result.cell, n, ydot);
}

}  // namespace tl
