/*
 * Finds a minimum of a one-variable function known only through the virtual value(). The bracket
 * search steps downhill from 0 and 1 until a middle point is no higher than its outer neighbour.
 * The minimiser then shrinks a given bracket by parabolic steps, falling back on golden-section
 * steps when the parabola is not trusted. The language-level entry picks float or double, wraps
 * the user function as value(), and needs a bracket from its caller, since it does not run the
 * bracket search itself.
 */
#include "numerics/brent_min.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/user_function.h"

#include <cmath>
#include <utility>

namespace tl {

template <class T>
bool c_brent_min<T>::bracket(T& lower, T& inner, T& upper) {
    const T gold = T(1.618034), glimit = T(110), tiny = T(1e-6);
    T a = 0, b = 1;
    T fa = value(a), fb = value(b);
    // Ordering the pair makes the direction from a to b downhill, so the third point is placed
    // beyond b. With fb below fa it lands at 1 + 1.618034 = 2.618034.
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    T c = b + gold * (b - a);
    T fc = value(c);
    bool ok = true;
    int32_t passes = 0;
    while (fb > fc) {
        if (passes++ >= 10000) {
            ok = false;
            break;
        }
        const T r = (b - a) * (fb - fc);
        const T q = (b - c) * (fb - fa);
        const T den = std::fabs(q - r) < tiny ? T(2e-6) : T(2) * (q - r);
        // u is the turning point of the parabola through a, b and c. For (x - 3)^2 the first pass
        // has 0, 1 and 2.618, and u comes out at 3; the next golden step gives 3.618, and the
        // triple shifts to 2.618, 3, 3.618, which ends the loop.
        T u = b - ((b - c) * q - (b - a) * r) / den;
        const T ulim = b + glimit * (c - b);
        T fu;
        if ((b - u) * (u - c) > 0) {
            fu = value(u);
            // A value below fc between b and c means that b, u, c already enclose a minimum; a
            // value above fb means that a, b, u do.
            if (fu < fc) {
                a = b;
                b = u;
                break;
            }
            if (fu > fb) {
                c = u;
                break;
            }
            u = c + gold * (c - b);
            fu = value(u);
        } else if ((u - ulim) * (ulim - c) >= 0) {
            // The parabola may not reach further than glimit times the distance from b to c.
            u = ulim;
            fu = value(u);
        } else if ((c - u) * (u - ulim) > 0) {
            fu = value(u);
            if (fu < fc) {
                b = c;
                c = u;
                u = c + gold * (c - b);
                fb = fc;
                fc = fu;
                fu = value(u);
            }
        } else {
            u = c + gold * (c - b);
            fu = value(u);
        }
        // Dropping the oldest point and moving points and values together keeps fa, fb and fc
        // matched to a, b and c.
        a = b;
        b = c;
        c = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
    // The search may have run towards negative x, so the ends are sorted before they are returned.
    lower = a < c ? a : c;
    inner = b;
    upper = a < c ? c : a;
    return ok;
}

template <class T>
bool c_brent_min<T>::minimize(T ax, T bx, T cx, T tol, int32_t itmax, T& xmin, T& fmin) {
    const T cgold = T(0.381966), half = T(0.5);
    const T fa = value(ax), fb = value(bx), fc = value(cx);
    // The negated test also rejects NaN, because a comparison with NaN is false.
    if (!(ax < bx && bx < cx && fb <= fa && fb <= fc)) raise_error_arg(E_RANGE, 2);
    T a = ax, b = cx;
    // x is the best point so far, w the second best and v the previous w; d is the latest step and
    // e the one before it.
    T x = bx, w = bx, v = bx;
    T fx = value(bx), fw = fx, fv = fx;
    T e = 0, d = 0;
    for (int32_t k = 0; k < itmax; ++k) {
        // Set before the convergence test, so it counts completed steps: a bracket that is already
        // tight enough reports 0.
        iterations = k;
        const T xm = half * (a + b);
        // zeps keeps the tolerance above zero when x is near 0. With x = 2, tol = 1e-12 and zeps =
        // 1e-11, tol1 is 1.2e-11.
        const T tol1 = tol * std::fabs(x) + zeps;
        const T tol2 = T(2) * tol1;
        // Equivalent to the farther end of the interval lying less than tol2 from x.
        if (tol2 - half * (b - a) > std::fabs(x - xm)) {
            xmin = x;
            fmin = value(x);
            return true;
        }
        bool golden = true;
        if (std::fabs(e) > tol1) {
            const T r = (x - w) * (fx - fv);
            T q = (x - v) * (fx - fw);
            T p = (x - v) * q - (x - w) * r;
            q = T(2) * (q - r);
            // Moving the sign into p leaves q non-negative, so the bounds below can be tested
            // without dividing.
            if (q > 0) p = -p;
            else q = -q;
            const T etemp = e;
            e = d;
            // The parabolic step p / q must land inside the interval and be shorter than half the
            // step before last; otherwise the golden step is used.
            if (p > q * (a - x) && p < q * (b - x) && std::fabs(q * etemp * half) > std::fabs(p)) {
                d = p / q;
                const T u = x + d;
                if (u - a < tol2 || b - u < tol2) d = xm - x < 0 ? -tol1 : tol1;
                golden = false;
            }
        }
        if (golden) {
            // The golden step goes into the longer part. For the interval 0 to 10 with x = 3, e is
            // 7 and d about 2.67, so u is about 5.67.
            e = x >= xm ? a - x : b - x;
            d = cgold * e;
        }
        // Points closer than tol1 to x are not evaluated; a shorter step is stretched to tol1 in
        // its own direction.
        const T u = std::fabs(d) >= tol1 ? x + d : (d >= 0 ? x + tol1 : x - tol1);
        const T fu = value(u);
        if (fu <= fx) {
            if (u >= x) a = x;
            else b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x) a = u;
            else b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return false;
}

// The member bodies are visible only here and the header declares these instances extern, so
// another work type needs its own line.
template class c_brent_min<float>;
template class c_brent_min<double>;

const char* const kw_tl_brent_min[] = {"double", "function_name", "function_value", "iter", "itmax", "xtol", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

// The order must match kw_tl_brent_min, because these values index the keyword slots; errors name
// a keyword as -(slot + 1).
enum : int32_t { KW_DOUBLE, KW_FUNCTION_NAME, KW_FUNCTION_VALUE, KW_ITER, KW_ITMAX, KW_XTOL };

// The user function of one variable; one cell is its argument and its result.
template <class T>
class c_brent_min_tl final : public c_brent_min<T> {
public:
    c_brent_min_tl(c_machine& m, int32_t index) : c_brent_min<T>(brent_zeps<T>()), machine(m), function(index) {}
    ~c_brent_min_tl() override { cell.cell.undef(); }
    T value(T x) override {
        if constexpr (sizeof(T) == 8) cell.cell.set_double(x);
        else cell.cell.set_float(x);
        c_data* values[] = {&cell.cell};
        evaluate_function(machine, function, 1, values, cell.cell);
        return T(minimiser_value(cell.cell));
    }

private:
    s_scoped_cell cell;
    c_machine& machine;
    int32_t function;
};

void require_real_scalar(c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    check_pod(cell, p);
    check_scalar(cell, p);
}

template <class T>
void run(c_arg& arg, int32_t function, double tol, int32_t itmax, c_data* iter, c_data* fvalue) {
    T v[3];
    for (int32_t i = 0; i < 3; ++i) v[i] = T(to_f8(follow(arg.args[i]), i + 1));
    c_brent_min_tl<T> minimiser(routine_args::machine_of(arg), function);
    T xmin = 0, fmin = 0;
    // Without convergence the result is null, and ITER and FUNCTION_VALUE are left unwritten.
    if (!minimiser.minimize(v[0], v[1], v[2], T(tol), itmax, xmin, fmin)) {
        arg.result->set_null();
        return;
    }
    if constexpr (sizeof(T) == 8) {
        if (fvalue) fvalue->set_double(fmin);
        arg.result->set_double(xmin);
    } else {
        if (fvalue) fvalue->set_float(fmin);
        arg.result->set_float(xmin);
    }
    if (iter) iter->set_long(minimiser.iterations);
}

}  // namespace

void sf_tl_brent_min(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TL_BRENT_MIN");
    int32_t type = FLOAT;
    for (int32_t i = 0; i < 3; ++i) {
        c_data& v = follow(arg.args[i]);
        require_real_scalar(v, i + 1);
        if (v.type() == DOUBLE) type = DOUBLE;
    }
    int32_t state = -1;
    keyword_flag(keyword(arg, KW_DOUBLE), state);
    // A given DOUBLE overrides the argument types both ways, so 0 forces float even for double
    // inputs.
    if (state == 1) type = DOUBLE;
    else if (state == 0) type = FLOAT;
    double tol = type == DOUBLE ? 1e-12 : 1e-5;
    int32_t itmax = 100;
    c_data* iter = nullptr;
    c_data* fvalue = nullptr;
    c_data* name = nullptr;
    if (arg.n_keywords > 0 && arg.keywords) {
        // An output keyword that shares the result cell is ignored, as the result would overwrite
        // it.
        if (arg_is_other_variable(arg.keywords[KW_ITER], arg.result)) iter = keyword(arg, KW_ITER);
        if (arg_is_other_variable(arg.keywords[KW_FUNCTION_VALUE], arg.result)) fvalue = keyword(arg, KW_FUNCTION_VALUE);
        if (c_data* k = keyword(arg, KW_FUNCTION_NAME); k && k->is_defined()) {
            (void)string_arg(*k, -(KW_FUNCTION_NAME + 1));
            name = k;
        }
        if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
            itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
            if (itmax <= 0) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
        }
        if (c_data* k = keyword(arg, KW_XTOL); k && k->is_defined()) {
            tol = to_f8(*k, -(KW_XTOL + 1));
            if (tol < 0) raise_error_arg(E_RANGE, -(KW_XTOL + 1));
        }
    }
    const int32_t function = name ? resolve_name_argument_lenient(arg, *name, -(KW_FUNCTION_NAME + 1))
                                  : resolve_user_function(arg, "FUNC");
    if (type == DOUBLE) run<double>(arg, function, tol, itmax, iter, fvalue);
    else run<float>(arg, function, tol, itmax, iter, fvalue);
}

}  // namespace tl
