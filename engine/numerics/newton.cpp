/*
 * Finds a root of a user-supplied function of n unknowns by Newton's method with a
 * central-difference Jacobian. sf_newton checks the arguments, settles the work type and hands a
 * private copy of the start to run, which iterates. In each step run gets function values through
 * c_newton_function, fills the Jacobian column by column and lets solve turn it into a step. The
 * start's dimensions travel along, because they shape both the argument given to the function and
 * the result.
 */
#include "numerics/newton.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_binding.h"
#include "numerics/user_function.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tl {

// The order must match the KW_ enum in sf_newton, which indexes this list.
const char* const kw_newton[] = {"double", "itmax", "tolf", "tolx", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

// Left undefined, so a work type without a specialisation does not compile. `real` is the type of
// magnitudes and tolerances.
template <class T>
struct s_work;
template <>
struct s_work<float> {
    static constexpr int32_t type = FLOAT;
    using real = float;
};
template <>
struct s_work<double> {
    static constexpr int32_t type = DOUBLE;
    using real = double;
};
template <>
struct s_work<std::complex<float>> {
    static constexpr int32_t type = COMPLEX;
    using real = float;
};
template <>
struct s_work<std::complex<double>> {
    static constexpr int32_t type = DCOMPLEX;
    using real = double;
};

// The function's value: exactly the work type and n elements.
void check_expected(const c_data& v, int32_t type, int64_t n) {
    naming_text(function_result, [&] {
        if (!v.is_defined()) raise_error(E_UNDEF);
        // No conversion is made: a FLOAT value is refused when the work type is DOUBLE, because
        // evaluate copies the bytes straight into a vector of T.
        if (v.type() != type) raise_error(E_INVTYPE);
        if (v.n_elements() == 0) raise_error(E_UNDEF);
    });
    if (v.n_elements() != n) raise_error(E_SIZE);
}

template <class T>
class c_newton_function {
public:
    c_newton_function(c_machine& m, int32_t index, const c_data& shape) : machine(m), function(index), start(shape) {}

    // f at x into out.
    void evaluate(const std::vector<T>& x, std::vector<T>& out) {
        const int32_t type = s_work<T>::type;
        // A scalar start reaches the function as a one-element vector. The cell is built anew for
        // each call, so nothing the function did to its argument carries over to the next one.
        if (start.is_array()) argument.cell.make_array(type, *start.dims, true);
        else argument.cell.make_vector(type, 1, true);
        std::memcpy(argument.cell.address(), x.data(), x.size() * sizeof(T));
        c_data* values[] = {&argument.cell};
        evaluate_function(machine, function, 1, values, result.cell);
        check_expected(result.cell, type, int64_t(x.size()));
        std::memcpy(out.data(), result.cell.address(), x.size() * sizeof(T));
    }

private:
    s_scoped_cell argument, result;
    c_machine& machine;
    int32_t function;
    // Held by reference: the cell must outlive this object. sf_newton owns it for the whole run.
    const c_data& start;
};

// Solves J s = rhs in place; J holds d f_U / d x_R at U n + R (one row per equation).
template <class T>
void solve(std::vector<T>& jacobian, std::vector<T>& rhs, int32_t n) {
    if (n == 1) {
        if (std::abs(jacobian[0]) == 0) raise_error_text(E_INTERN, "singular matrix");
        rhs[0] = rhs[0] / jacobian[0];
        return;
    }
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    lapack_int nn = n, one = 1, info = 0;
    // Column-major LAPACK sees the transpose of the row-wise Jacobian.
    la::getrf<T>()(&nn, &nn, jacobian.data(), &nn, pivots.data(), &info);
    if (info != 0) raise_error_text(E_INTERN, "singular matrix");
    // The factors belong to the transpose of J, so "T" solves with the transpose of that, which is
    // J itself. With "N" the step would solve the wrong system unless J is symmetric.
    la::getrs<T>()("T", &nn, &one, jacobian.data(), &nn, pivots.data(), rhs.data(), &nn, &info, 1);
    if (info != 0) raise_error_text(E_INTERN, "singular matrix");
}

// A full pass calls the function 1 + 2n times, so 7 times for n = 3. The loop ends when the
// largest |f| is within tolf, when the largest step is within tolx, or after itmax steps; the last
// case raises no error and returns the x reached.
template <class T>
void run(c_arg& arg, c_data& start, int32_t function, int32_t itmax, double tolf_in, double tolx_in) {
    using R = typename s_work<T>::real;
    const int32_t type = s_work<T>::type;
    const int64_t n = start.n_elements();
    const size_t un = static_cast<size_t>(n);
    std::vector<T> x(un), f(un), fm(un), fp(un), jacobian(un * un), step(un), probe(un);
    {
        c_byte_buffer scratch;
        const T* p = static_cast<const T*>(data_as_type(start, type, scratch, n));
        std::copy(p, p + n, x.begin());
        scratch.release();
    }
    const R default_tol = sizeof(R) == 8 ? R(5e-6) : R(0.005f);
    // The difference factor is the square root of the default tolerance in either precision.
    const R c = sizeof(R) == 8 ? R(0.00223606797749979) : R(std::sqrt(0.005f));
    const R tolf = tolf_in == 0 ? default_tol : R(tolf_in);
    const R tolx = tolx_in == 0 ? default_tol : R(tolx_in);
    c_newton_function<T> fn(routine_args::machine_of(arg), function, start);
    for (int32_t k = 0;; ++k) {
        fn.evaluate(x, f);
        R fmax = 0;
        for (T& v : f) {
            // f is negated in place because it becomes the right side of J s = -f below; the
            // magnitudes tested against tolf do not change.
            v = -v;
            fmax = std::max(fmax, R(std::abs(v)));
        }
        if (tolf >= fmax) break;
        for (int64_t r = 0; r < n; ++r) {
            // A zero component takes the difference factor itself as its step.
            R h = R(std::abs(x[size_t(r)])) * c;
            if (h == 0) h = c;
            probe = x;
            probe[size_t(r)] = x[size_t(r)] - h;
            const T low = probe[size_t(r)];
            fn.evaluate(probe, fm);
            probe[size_t(r)] = x[size_t(r)] + h;
            const T high = probe[size_t(r)];
            fn.evaluate(probe, fp);
            // The distance between the two points as stored, not 2h, so that the rounding of x - h
            // and x + h is reflected in the quotient.
            const T divisor = (x[size_t(r)] - low) + (high - x[size_t(r)]);
            for (int64_t u = 0; u < n; ++u)
                jacobian[size_t(u * n + r)] = (fp[size_t(u)] - fm[size_t(u)]) / divisor;
        }
        step = f;
        std::vector<T> matrix = jacobian;
        solve(matrix, step, int32_t(n));
        R smax = 0;
        for (size_t i = 0; i < un; ++i) {
            const R magnitude = R(std::abs(step[i]));
            // Each component is limited to magnitude 100 on its own: 250 is multiplied by 0.4. The
            // direction of the step can therefore change, and the tolx test sees the limited
            // value.
            if (magnitude > 100) step[i] = step[i] * T(R(100) / magnitude);
            x[i] += step[i];
            smax = std::max(smax, R(std::abs(step[i])));
        }
        if (tolx >= smax || k + 1 == itmax) break;
    }
    c_data& result = *arg.result;
    // One unknown gives a scalar result, even when the start was a one-element array.
    if (n == 1) {
        result.set_scalar_zero(type);
        std::memcpy(result.address(), x.data(), sizeof(T));
        return;
    }
    result.make_array(type, *start.dims, true);
    std::memcpy(result.address(), x.data(), un * sizeof(T));
}

}  // namespace

void sf_newton(c_arg& arg) {
    enum : int32_t { KW_DOUBLE, KW_ITMAX, KW_TOLF, KW_TOLX };
    c_routine_name_scope scope(arg, "SF_NEWTON");
    c_data& start = follow(arg.args[0]);
    if (!start.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_numeric(start, 1);
    int32_t state = -1;
    keyword_flag(keyword(arg, KW_DOUBLE), state);
    int32_t itmax = 200;
    if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
        const int64_t v = to_i8(*k);
        if (v < 1) raise_error_arg(E_POSNUM, -(KW_ITMAX + 1));
        itmax = int32_t(std::min<int64_t>(v, INT32_MAX));
    }
    double tol[2] = {0, 0};
    // TOLX must directly follow TOLF in the enum for this loop to reach both. A negative tolerance
    // becomes 0, which run replaces with its default.
    for (int32_t i = 0; i < 2; ++i)
        if (c_data* k = keyword(arg, KW_TOLF + i); k && k->is_defined()) tol[i] = std::max(0.0, to_f8(*k, -(KW_TOLF + i + 1)));
    int32_t type = start.type() == DOUBLE ? DOUBLE : start.type() == COMPLEX ? COMPLEX : start.type() == DCOMPLEX ? DCOMPLEX : FLOAT;
    // DOUBLE changes only the precision, never real to complex: COMPLEX becomes DCOMPLEX when it
    // is 1, DCOMPLEX becomes COMPLEX when it is 0. With state still -1 the type of the start
    // decides.
    if (state == 1) type = type == COMPLEX ? DCOMPLEX : type == FLOAT ? DOUBLE : type;
    else if (state == 0) type = type == DCOMPLEX ? COMPLEX : type == DOUBLE ? FLOAT : type;
    c_data& name = follow(arg.args[1]);
    (void)string_arg(name, 2);
    const int32_t function = resolve_name_argument_lenient(arg, name, 2);
    if (is_builtin_function(routine_args::machine_of(arg), function)) raise_error(E_CALLBACK);
    // The start's shape shapes every argument and the result: it is kept in a copy of its own, as
    // the function may reassign the variable holding it.
    s_scoped_cell kept;
    kept.cell.assign(start);
    switch (type) {
    case DOUBLE: run<double>(arg, kept.cell, function, itmax, tol[0], tol[1]); break;
    case COMPLEX: run<std::complex<float>>(arg, kept.cell, function, itmax, tol[0], tol[1]); break;
    case DCOMPLEX: run<std::complex<double>>(arg, kept.cell, function, itmax, tol[0], tol[1]); break;
    default: run<float>(arg, kept.cell, function, itmax, tol[0], tol[1]); break;
    }
}

}  // namespace tl
