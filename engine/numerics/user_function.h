// Calls from the minimisers, root finders, integrators and ODE steppers into the function the user
// names by a string: resolving the name once, and the checks each evaluator puts on the value
// the function returns.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string_view>

namespace tl {

// What a refused value of the user's function is called: it is no argument of the routine.
inline constexpr const char* function_result = function_result_text;

class c_arg;
class c_data;
class c_machine;

// The function-table index of the named function (upper-cased first), compiled from the search
// path when it is not yet known; E_RESOLVE when it cannot be found.
int32_t resolve_user_function(c_arg& arg, std::string_view name);
// A name argument at `position`: defined, a STRING scalar (one-element arrays refused), resolved.
int32_t resolve_name_argument(c_arg& arg, c_data& name, int32_t position);
// The same accepting a one-element STRING array (names given by keyword or to the minimisers).
int32_t resolve_name_argument_lenient(c_arg& arg, c_data& name, int32_t position);

// One evaluation: the function at `index` with n argument cells, its value into result. A built-in
// function is called directly with a frame of its own (its result goes through a cell of its
// own, so result may be one of the arguments).
void evaluate_function(c_machine& m, int32_t index, int32_t n, c_data* const* values, c_data& result);
// True when the function-table entry holds a built-in routine.
bool is_builtin_function(c_machine& m, int32_t index);

// A minimiser's function value: a FLOAT or DOUBLE scalar (E_UNDEF, E_SCALAR, E_INVTYPE).
double minimiser_value(const c_data& value);
// An integrand's value: an integer or real scalar or one-element value (E_UNDEF, E_POD, E_SCALAR).
double integrand_value(const c_data& value);
// A derivative function's value: exactly n integer or real elements of any shape.
void derivative_values(const c_data& value, int64_t n, double* out);

// The derivative function RK4 and LSODE evaluate through derivs_callback; each call of either
// routine saves and restores it, so a derivative function may call them in turn.
struct s_derivs_target {
    int32_t function_index = 0;
    c_machine* executor = nullptr;
};
extern s_derivs_target derivs_target;

struct s_derivs_scope {
    s_derivs_target saved;
    s_derivs_scope(int32_t index, c_machine& m) : saved(derivs_target) { derivs_target = {index, &m}; }
    ~s_derivs_scope() { derivs_target = saved; }
    s_derivs_scope(const s_derivs_scope&) = delete;
    s_derivs_scope& operator=(const s_derivs_scope&) = delete;
};

// ydot = f(x, y) through the current derivative target; errors pass as c_error.
void derivs_callback(int32_t n, double x, const double* y, double* ydot);

}  // namespace tl
