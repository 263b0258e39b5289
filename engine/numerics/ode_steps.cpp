/*
 * Advances a system dy/dx = f(x, y) by H, either with one fixed four-stage step or with CVODE's
 * adaptive BDF method. Both routines check their arguments, copy the operands to double vectors,
 * and install the user function through s_derivs_scope before derivs_callback evaluates it.
 * Arithmetic is in double throughout; store_vector narrows the result at the end if the chosen
 * type is FLOAT. On the CVODE path, s_cvode_run carries messages and exceptions from the C
 * callbacks back to integrate and sf_lsode.
 */
#include "numerics/ode_steps.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/solver_cells.h"
#include "numerics/user_function.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace tl {


namespace {

using routine_args::follow;
using routine_args::keyword;

void require_real_scalar(c_data& cell, int32_t p) {
    require_real(cell, p);
    check_scalar(cell, p);
}

// The solvers index and size with int32_t, so a larger element count is rejected before the
// narrowing cast.
int32_t equation_count(c_data& y) {
    const int64_t n = y.n_elements();
    if (n > INT32_MAX) raise_error_arg(E_RANGE, 1);
    return int32_t(n);
}

// Any type other than DOUBLE is written as float, so callers must pass FLOAT or DOUBLE.
void store_vector(c_data& result, int32_t type, const double* y, int32_t n) {
    result.make_vector(type, n, true);
    if (type == DOUBLE) {
        std::memcpy(result.address(), y, size_t(n) * sizeof(double));
        return;
    }
    float* out = static_cast<float*>(result.address());
    for (int32_t i = 0; i < n; ++i) out[i] = float(y[i]);
}

// ---- LSODE over CVODE ----

struct s_cvode_run {
    std::exception_ptr failure;  // an error of the derivative function, raised again afterwards
    std::string message;         // CVODE's last message
    // Set by cvode_message and read by lsode_status, since the return code alone doesn't tell this
    // case from other illegal input.
    bool zero_weight = false;
};

// CVODE is C code, so no exception may unwind through it. The exception is parked in the run, and
// the negative return is CVODE's signal for an unrecoverable failure, which ends the integration;
// integrate then rethrows it.
int cvode_rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* user) {
    s_cvode_run& run = *static_cast<s_cvode_run*>(user);
    try {
        derivs_callback(int32_t(N_VGetLength(y)), t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
        return 0;
    } catch (...) {
        run.failure = std::current_exception();
        return -1;
    }
}

void cvode_message(int code, const char*, const char*, char* text, void* user) {
    s_cvode_run& run = *static_cast<s_cvode_run*>(user);
    run.message = text ? text : "";
    // CV_ILL_INPUT covers many causes; the error weight vector is recognised by "ewt" in the
    // message text. This depends on CVODE's wording, so check it when the library changes.
    if (code == CV_ILL_INPUT && run.message.find("ewt") != std::string::npos) run.zero_weight = true;
}

int32_t lsode_status(int code, const s_cvode_run& run) {
    // Must precede the switch, which sees only the code and would lose the distinction. Codes that
    // the .def doesn't list end as -5.
    if (code == CV_ILL_INPUT && run.zero_weight) return -6;
    switch (code) {
#define TL_LSODE_STATUS(cv, status) \
    case cv: return status;
#include "numerics/lsode_status.def"
#undef TL_LSODE_STATUS
    default: return -5;
    }
}

// The CVODE objects of one call, freed on every way out.
struct s_cvode {
    SUNContext context = nullptr;
    N_Vector y = nullptr, atol = nullptr;
    SUNMatrix matrix = nullptr;
    SUNLinearSolver solver = nullptr;
    void* memory = nullptr;
    // The integrator goes first because it refers to the solver, matrix and vectors, and the
    // context goes last because all of them were created in it. The null tests let a partly
    // completed setup unwind.
    ~s_cvode() {
        if (memory) CVodeFree(&memory);
        if (solver) SUNLinSolFree(solver);
        if (matrix) SUNMatDestroy(matrix);
        if (atol) N_VDestroy(atol);
        if (y) N_VDestroy(y);
        if (context) SUNContext_Free(&context);
    }
};

void check_setup(int code) {
    if (code != 0) raise_error_text(E_INTERN, "CVODE setup");
}

// Integrates y from x to tout; the status as LSODE reports it.
int32_t integrate(std::vector<double>& y, const std::vector<double>& atol, double rtol, double x, double tout,
                  s_cvode_run& run) {
    const int32_t n = int32_t(y.size());
    s_cvode cv;
    check_setup(SUNContext_Create(nullptr, &cv.context));
    cv.y = N_VNew_Serial(n, cv.context);
    cv.atol = N_VNew_Serial(n, cv.context);
    if (!cv.y || !cv.atol) raise_error_number(E_OOM, int64_t(n) * int64_t(sizeof(sunrealtype)));
    std::copy(y.begin(), y.end(), N_VGetArrayPointer(cv.y));
    std::copy(atol.begin(), atol.end(), N_VGetArrayPointer(cv.atol));
    cv.memory = CVodeCreate(CV_BDF, cv.context);
    if (!cv.memory) raise_error(E_OOM);
    // Installed ahead of CVodeInit so that messages from rejected initial values or tolerances
    // also reach the run.
    check_setup(CVodeSetErrHandlerFn(cv.memory, cvode_message, &run));
    check_setup(CVodeSetUserData(cv.memory, &run));
    // A failure here or in the tolerances isn't raised: it skips the integration and comes back as
    // a status, unlike the check_setup calls.
    int code = CVodeInit(cv.memory, cvode_rhs, x, cv.y);
    if (code == 0) code = CVodeSVtolerances(cv.memory, rtol, cv.atol);
    if (code == 0) {
        cv.matrix = SUNDenseMatrix(n, n, cv.context);
        cv.solver = SUNLinSol_Dense(cv.y, cv.matrix, cv.context);
        if (!cv.matrix || !cv.solver) raise_error_number(E_OOM, int64_t(n) * n * int64_t(sizeof(sunrealtype)));
        check_setup(CVodeSetLinearSolver(cv.memory, cv.solver, cv.matrix));
        // Bounds the internal steps of the single CVode call; running out returns an error code
        // with y at the point reached.
        check_setup(CVodeSetMaxNumSteps(cv.memory, 500));
        sunrealtype reached = x;
        // CVODE refuses an end point equal to the start, so a zero H counts as success and leaves
        // y unchanged.
        code = x == tout ? CV_SUCCESS : CVode(cv.memory, tout, cv.y, &reached, CV_NORMAL);
    }
    // Comes before the copy back, so an error in the user function propagates instead of turning
    // into a status.
    if (run.failure) std::rethrow_exception(run.failure);
    const double* out = N_VGetArrayPointer(cv.y);
    std::copy(out, out + n, y.begin());
    return lsode_status(code, run);
}

}  // namespace

void sf_rk4(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RK4");
    c_data& y_cell = follow(arg.args[0]);
    c_data& d_cell = follow(arg.args[1]);
    c_data& x_cell = follow(arg.args[2]);
    c_data& h_cell = follow(arg.args[3]);
    require_real(y_cell, 1);
    require_real(d_cell, 2);
    require_real_scalar(x_cell, 3);
    require_real_scalar(h_cell, 4);
    c_data& name = follow(arg.args[4]);
    (void)string_arg_strict(name, 5);
    const int32_t n = equation_count(y_cell);
    // With an empty Y, a derivative of another length reports E_UNDEF rather than a size mismatch.
    if (d_cell.n_elements() != n) raise_error_arg(n == 0 ? E_UNDEF : E_SIZE, 2);
    int32_t state = -1;
    keyword_flag(keyword(arg, 0), state);
    int32_t type = FLOAT;
    for (c_data* c : {&y_cell, &d_cell, &x_cell, &h_cell})
        if (c->type() == DOUBLE) type = DOUBLE;
    // state starts at -1, which leaves the type to the operands; an explicit 0 gives FLOAT even
    // for DOUBLE operands.
    if (state == 1) type = DOUBLE;
    else if (state == 0) type = FLOAT;
    const double x = to_f8(x_cell, 3), h = to_f8(h_cell, 4);
    const size_t count = static_cast<size_t>(n);
    // k starts as the caller's derivative at X, the first stage, so only three evaluations follow.
    std::vector<double> y = doubles_of(y_cell), k = doubles_of(d_cell), dy(count), yt(count);
    const int32_t function = resolve_name_argument(arg, name, 5);
    s_derivs_scope target(function, routine_args::machine_of(arg));
    const double hh = h / 2;
    for (int32_t i = 0; i < n; ++i) yt[i] = y[i] + hh * k[i];
    derivs_callback(n, x + hh, yt.data(), dy.data());
    for (int32_t i = 0; i < n; ++i) {
        // k accumulates the weighted sum k1 + 2*k2 + 2*k3, while yt is rebuilt from the unchanged
        // y for the next stage.
        k[i] += 2 * dy[i];
        yt[i] = y[i] + hh * dy[i];
    }
    derivs_callback(n, x + hh, yt.data(), dy.data());
    for (int32_t i = 0; i < n; ++i) {
        k[i] += 2 * dy[i];
        yt[i] = y[i] + h * dy[i];
    }
    derivs_callback(n, x + h, yt.data(), dy.data());
    // For y' = y, y = 1 and h = 1, the stages are 1, 1.5, 1.75 and 2.75; k holds 7.5 here, so y
    // becomes 1 + 10.25 / 6, about 2.7083.
    for (int32_t i = 0; i < n; ++i) y[i] += (k[i] + dy[i]) * h / 6;
    store_vector(*arg.result, type, y.data(), n);
}

void sf_lsode(c_arg& arg) {
    enum : int32_t { KW_ATOL, KW_QUIET, KW_RTOL };
    c_routine_name_scope scope(arg, "SF_LSODE");
    c_data& y_cell = follow(arg.args[0]);
    c_data& x_cell = follow(arg.args[1]);
    c_data& h_cell = follow(arg.args[2]);
    c_data& name = follow(arg.args[3]);
    require_real(y_cell, 1);
    require_real_scalar(x_cell, 2);
    require_real_scalar(h_cell, 3);
    (void)string_arg_strict(name, 4);
    const int32_t n = equation_count(y_cell);
    // The type of H isn't consulted: a DOUBLE step with FLOAT Y and X still gives a FLOAT result.
    const int32_t type = y_cell.type() == DOUBLE || x_cell.type() == DOUBLE ? DOUBLE : FLOAT;
    const double x = to_f8(x_cell, 2), h = to_f8(h_cell, 3);
    std::vector<double> y = doubles_of(y_cell), atol(static_cast<size_t>(n), 1e-7);
    double rtol = 1e-7;
    if (c_data* a = keyword(arg, KW_ATOL); a && a->is_defined()) {
        // Keywords are passed as negative positions: index 0 becomes -1, and RTOL at index 2
        // becomes -3.
        check_pod(*a, -(KW_ATOL + 1));
        const std::vector<double> values = doubles_of(*a);
        const int64_t given = int64_t(values.size());
        // One value applies to every equation. Otherwise values go in order and extras are
        // dropped; with three equations and two values, the third keeps 1e-7.
        if (given == 1) std::fill(atol.begin(), atol.end(), values[0]);
        else std::copy(values.begin(), values.begin() + std::min<int64_t>(given, n), atol.begin());
    }
    if (c_data* r = keyword(arg, KW_RTOL); r && r->is_defined()) rtol = to_f8(*r, -(KW_RTOL + 1));
    const int32_t function = resolve_name_argument(arg, name, 4);
    c_machine& m = routine_args::machine_of(arg);
    s_derivs_scope target(function, m);
    s_cvode_run run;
    // An empty system never reaches CVODE and reports 2.
    const int32_t status = n == 0 ? 2 : integrate(y, atol, rtol, x, x + h, run);
    const bool has_status = arg.n_args >= 5;
    // A failure warns only if the caller passed no status argument; either way the result is still
    // stored.
    if (status < 0 && !has_status) m.warn(run.message.c_str());
    if (has_status) follow(arg.args[4]).set_long(status);
    store_vector(*arg.result, type, y.data(), n);
}

}  // namespace tl
