/*
 * Implements the POWELL, DFPMIN and AMOEBA minimisers over a function written by the user. The
 * entry routines check the arguments, settle on FLOAT or DOUBLE and hand over to a run_ template,
 * which copies the inputs into vectors, runs the algorithm and writes the outputs back. POWELL and
 * DFPMIN share line_minimize, which searches along one direction through c_line_min; AMOEBA moves
 * a simplex and needs no line search. User function calls go through c_point_function, whose call
 * count is the budget AMOEBA checks. When the limit is reached, POWELL and DFPMIN set the point
 * variable to null and AMOEBA returns -1.
 */
#include "numerics/multi_minimizers.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/brent_min.h"
#include "numerics/solver_cells.h"
#include "numerics/user_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace tl {

// The enums at the top of the entry routines index these lists by position, so a name added or
// moved here must move there too.
const char* const kw_powell[] = {"double", "iter", "itmax", nullptr};
const char* const kw_dfpmin[] = {"double", "eps", "iter", "itmax", "stepmax", "tolx", nullptr};
const char* const kw_amoeba[] = {"function_name", "function_value", "ncalls", "nmax", "p0", "scale", "simplex", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

template <class T>
constexpr int32_t type_code() {
    // Chosen by size alone, so T may only be float or double.
    return sizeof(T) == 8 ? DOUBLE : FLOAT;
}

// The user function of a point; one cell is its argument and its result.
template <class T>
class c_point_function {
public:
    c_point_function(c_machine& m, int32_t index, int64_t n) : machine(m), function(index), count(n) {}

    // The point is copied into the cell and the result replaces it there, so the caller's array
    // stays as it was. Gradient calls are not added to calls.
    T value(const T* point) {
        load(point);
        c_data* values[] = {&cell.cell};
        evaluate_function(machine, function, 1, values, cell.cell);
        ++calls;
        return T(minimiser_value(cell.cell));
    }

    // A gradient: a one-dimensional integer or real array of exactly n elements.
    void gradient(int32_t index, const T* point, T* g) {
        load(point);
        c_data* values[] = {&cell.cell};
        evaluate_function(machine, index, 1, values, cell.cell);
        c_data& v = cell.cell;
        naming_text(function_result, [&] {
            check_pod(v, 0);
            check_array(v, 0);
            if (v.dims->n_dims > 1) raise_error(E_DIMMANY);
            if (v.dims->n_dims < 1) raise_error(E_DIMFEW);
            if (v.n_elements() != count) raise_error(E_INVDIM);
        });
        c_byte_buffer scratch;
        const T* p = static_cast<const T*>(data_as_type(v, type_code<T>(), scratch, count));
        // The values are copied out before scratch is released, since they may lie in it, and
        // before the next load overwrites the cell.
        std::copy(p, p + count, g);
        scratch.release();
    }

    int64_t n() const { return count; }
    int64_t calls = 0;

private:
    void load(const T* point) {
        // The cell is made anew for each point because the previous evaluation left its result, of
        // another shape or type, in it.
        cell.cell.make_vector(type_code<T>(), count, true);
        std::memcpy(cell.cell.address(), point, size_t(count) * sizeof(T));
    }

    s_scoped_cell cell;
    c_machine& machine;
    int32_t function;
    int64_t count;
};

// The function along origin + t direction.
template <class T>
class c_line_min final : public c_brent_min<T> {
public:
    // Origin and direction are borrowed, not copied: both arrays must outlive this object and keep
    // their values during the search.
    c_line_min(c_point_function<T>& f, const T* o, const T* d)
        : c_brent_min<T>(brent_zeps<T>()), function(f), origin(o), direction(d), point(size_t(f.n())) {}
    T value(T t) override {
        // With origin (1, 2), direction (3, -1) and t = 0.5 the function is called at (2.5, 1.5).
        for (size_t i = 0; i < point.size(); ++i) point[i] = origin[i] + t * direction[i];
        return function.value(point.data());
    }

private:
    c_point_function<T>& function;
    const T* origin;
    const T* direction;
    std::vector<T> point;
};

// Moves p to the minimum along xi; the minimum value.
template <class T>
T line_minimize(c_point_function<T>& f, T* p, const T* xi, T tol) {
    c_line_min<T> line(f, p, xi);
    T a = 0, b = 0, c = 0, tmin = 0, fmin = 0;
    bool ok = line.bracket(a, b, c);
    if (ok) {
        try {
            ok = line.minimize(a, b, c, tol, 100, tmin, fmin);
        } catch (const c_error& e) {
            // Only E_RANGE from minimize counts as a failed search; other errors, such as those of
            // the user function, pass through unchanged.
            if (e.code != E_RANGE) throw;
            ok = false;
        }
    }
    if (!ok) raise_error_text(E_MESSAGE, "line search failed");
    // The point moves only after a successful search, because line reads p as its origin until
    // then. With p = (1, 2), xi = (0, 1) and tmin = -2 it becomes (1, 0); xi keeps its length.
    for (int64_t j = 0; j < f.n(); ++j) p[j] += tmin * xi[j];
    return fmin;
}

// Powell's direction-set method. A pass minimises along the n directions in turn, direction i
// being the n numbers of xi from i n, and then may trade the direction of largest decrease for the
// overall move of the pass. Returns false when itmax passes did not converge; p and xi then hold
// the latest state.
template <class T>
bool powell_minimize(c_point_function<T>& f, T* p, T* xi, T ftol, int32_t itmax, T& fmin, int32_t& iterations) {
    const int64_t n = f.n();
    const size_t un = static_cast<size_t>(n);
    std::vector<T> pt(p, p + n), ptt(un), xit(un);
    T fret = f.value(p);
    for (int32_t k = 0;; ++k) {
        // Counted from 0: convergence in the first pass reports 0 iterations.
        iterations = k;
        if (k >= itmax) return false;
        const T fp = fret;
        int64_t ibig = 0;
        T del = 0;
        for (int64_t i = 0; i < n; ++i) {
            std::copy(xi + i * n, xi + i * n + n, xit.begin());
            const T fptt = fret;
            fret = line_minimize(f, p, xit.data(), T(100) * ftol);
            // Remember the direction with the largest single drop; it is the candidate for
            // replacement below.
            if (fptt - fret > del) {
                del = fptt - fret;
                ibig = i;
            }
        }
        // A relative test on the drop of the whole pass. From fp = 10 to fret = 9.99 with ftol =
        // 1e-4, 0.02 exceeds about 0.002, so another pass follows. The 1e-20 term lets values very
        // close to zero finish.
        if (T(2) * (fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) + T(1e-20)) {
            fmin = fret;
            return true;
        }
        for (int64_t j = 0; j < n; ++j) {
            // The pass's move is extended once more: from 1 to 3 gives the trial point 5 and the
            // direction 2. The old pt is read twice here, so it must be overwritten last.
            ptt[j] = T(2) * p[j] - pt[j];
            xit[j] = p[j] - pt[j];
            pt[j] = p[j];
        }
        const T fptt = f.value(ptt.data());
        if (fptt < fp) {
            const T s1 = fp - fret - del, s2 = fp - fptt;
            // Replace a direction only if the extended point beats the start of the pass and this
            // test is negative. For fp = 10, fret = 6, del = 3 and fptt = 4, s1 is 1 and s2 is 6,
            // and 4 - 108 is below 0, so the set changes.
            if (T(2) * (fp - T(2) * fret + fptt) * s1 * s1 - del * s2 * s2 < 0) {
                fret = line_minimize(f, p, xit.data(), T(100) * ftol);
                // The last direction fills the slot of the dropped one before the new direction
                // takes the last place. With three directions and ibig = 0, the set u0, u1, u2
                // becomes u2, u1, new.
                std::copy(xi + (n - 1) * n, xi + n * n, xi + ibig * n);
                std::copy(xit.begin(), xit.end(), xi + (n - 1) * n);
            }
        }
    }
}

// Quasi-Newton minimisation with the user's gradient. h approximates the inverse of the
// second-derivative matrix, stored n by n and kept symmetric; it starts as the identity, so the
// first search goes straight down the gradient. Returns false when itmax iterations did not
// converge.
template <class T>
bool dfpmin_minimize(c_point_function<T>& f, int32_t gradient_index, T* x, T tolx, T gtol, int32_t itmax, T& fmin,
                     int32_t& iterations) {
    const int64_t n = f.n();
    const size_t un = size_t(n);
    std::vector<T> h(un * un, T(0)), xold(x, x + n), g(un), gold(un), d(un), s(un), y(un), hy(un);
    const auto identity = [&] {
        std::fill(h.begin(), h.end(), T(0));
        for (int64_t i = 0; i < n; ++i) h[size_t(i * n + i)] = 1;
    };
    identity();
    for (int32_t k = 0;; ++k) {
        iterations = k;
        if (k >= itmax) return false;
        f.gradient(gradient_index, x, g.data());
        T gd = 0;
        for (int64_t i = 0; i < n; ++i) {
            T sum = 0;
            for (int64_t j = 0; j < n; ++j) sum += h[size_t(i * n + j)] * g[size_t(j)];
            d[size_t(i)] = -sum;
            // gd is the slope of the function along d; a negative value means the direction leads
            // downhill.
            gd += g[size_t(i)] * d[size_t(i)];
        }
        // An uphill direction shows that h is no longer usable, so it is reset and the search
        // restarts along the negative gradient.
        if (gd > 0) {
            identity();
            for (size_t i = 0; i < un; ++i) d[i] = -g[i];
        }
        line_minimize(f, x, d.data(), T(100) * tolx);
        // The old gradient has to be saved before the call below overwrites g at the new point; y
        // is the difference of the two.
        gold = g;
        s = d;
        f.gradient(gradient_index, x, g.data());
        for (size_t i = 0; i < un; ++i) y[i] = g[i] - gold[i];
        T a = 0, b = 0;
        for (int64_t i = 0; i < n; ++i) {
            T sum = 0;
            for (int64_t j = 0; j < n; ++j) sum += h[size_t(i * n + j)] * y[size_t(j)];
            // hy must be complete before the update starts, since the update overwrites the h it
            // is computed from.
            hy[size_t(i)] = sum;
        }
        for (size_t i = 0; i < un; ++i) {
            a += y[i] * hy[i];
            b += y[i] * s[i];
        }
        for (int64_t kk = 0; kk < n; ++kk)
            for (int64_t l = 0; l <= kk; ++l) {
                T& e = h[size_t(kk * n + l)];
                // The BFGS update, built from a = y.hy and b = y.s, after which h times y gives s.
                // In one dimension with h = 1, y = 2 and s = 1, hy is 2, a is 4 and b is 2, so h
                // becomes 1 + 1.5 - 2 = 0.5.
                e = e + (a + b) / (b * b) * s[size_t(kk)] * s[size_t(l)] -
                    (s[size_t(kk)] * hy[size_t(l)] + s[size_t(l)] * hy[size_t(kk)]) / b;
                // Only the lower triangle is computed; mirroring it keeps h exactly symmetric.
                h[size_t(l * n + kk)] = e;
            }
        T dx = 0, gmax = 0;
        for (size_t j = 0; j < un; ++j) {
            dx = std::max(dx, T(std::fabs(xold[j] - x[j])));
            gmax = std::max(gmax, T(std::fabs(g[j])));
        }
        std::copy(x, x + n, xold.begin());
        // Either test is enough: the largest coordinate change below tolx, or the largest gradient
        // component below gtol. The line search's minimum was not kept, so the function is
        // evaluated once more.
        if (tolx > dx || gtol > gmax) {
            fmin = f.value(x);
            return true;
        }
    }
}

template <class T>
std::vector<T> read_as(c_data& cell) {
    if constexpr (sizeof(T) == 8) return doubles_of(cell);
    else return floats_of(cell);
}

// A point or direction set back into its variable: in place when it has the work type, else as
// a one-dimensional vector.
template <class T>
void write_back(c_data& cell, const std::vector<T>& values) {
    // Writing in place keeps the variable's dimensions, so an n by n direction set of the work
    // type stays a matrix. A FLOAT 3 by 3 set worked on in DOUBLE comes back as a vector of 9.
    if (cell.is_array() && cell.type() == type_code<T>() && cell.n_elements() == int64_t(values.size())) {
        std::memcpy(cell.address(), values.data(), values.size() * sizeof(T));
        return;
    }
    cell.make_vector(type_code<T>(), int64_t(values.size()), true);
    std::memcpy(cell.address(), values.data(), values.size() * sizeof(T));
}

// A point that the routine works on in place keeps the updates made before an error.
template <class T>
void keep_in_place(c_data& cell, const std::vector<T>& values) {
    // Unlike write_back, a variable of another type is left untouched here instead of being
    // replaced.
    if (cell.is_array() && cell.type() == type_code<T>() && cell.n_elements() == int64_t(values.size()))
        std::memcpy(cell.address(), values.data(), values.size() * sizeof(T));
}

template <class T>
void set_scalar(c_data& cell, T v) {
    if constexpr (sizeof(T) == 8) cell.set_double(v);
    else cell.set_float(v);
}

template <class T>
void run_powell(c_arg& arg, int32_t function, double ftol, int32_t itmax, c_data* iter) {
    c_data& point = follow(arg.args[0]);
    c_data& directions = follow(arg.args[1]);
    std::vector<T> p = read_as<T>(point), xi = read_as<T>(directions);
    c_point_function<T> f(routine_args::machine_of(arg), function, int64_t(p.size()));
    T fmin = 0;
    int32_t iterations = 0;
    bool ok = false;
    try {
        // The template works on copies, so the variables change only in the branches that follow.
        ok = powell_minimize(f, p.data(), xi.data(), T(ftol), itmax, fmin, iterations);
    } catch (...) {
        keep_in_place(point, p);
        throw;
    }
    if (!ok) {
        // After too many passes only the point variable is changed; the directions, ITER and the
        // minimum are not written.
        point.set_null();
        return;
    }
    write_back(point, p);
    write_back(directions, xi);
    if (iter) iter->set_long(iterations);
    set_scalar(follow(arg.args[3]), fmin);
}

template <class T>
void run_dfpmin(c_arg& arg, int32_t function, int32_t gradient, double gtol, double tolx, int32_t itmax,
                c_data* iter) {
    c_data& point = follow(arg.args[0]);
    std::vector<T> x = read_as<T>(point);
    c_point_function<T> f(routine_args::machine_of(arg), function, int64_t(x.size()));
    T fmin = 0;
    int32_t iterations = 0;
    bool ok = false;
    try {
        // dfpmin_minimize takes tolx before gtol, the reverse of this function's own parameters.
        // Both are double here, so a swap would compile unnoticed.
        ok = dfpmin_minimize(f, gradient, x.data(), T(tolx), T(gtol), itmax, fmin, iterations);
    } catch (...) {
        keep_in_place(point, x);
        throw;
    }
    if (!ok) {
        point.set_null();
        return;
    }
    write_back(point, x);
    if (iter) iter->set_long(iterations);
    set_scalar(follow(arg.args[2]), fmin);
}

// The state stays -1 if keyword_flag stores nothing, which apply_state reads as no choice made.
int32_t double_state(c_data* k) {
    int32_t state = -1;
    keyword_flag(k, state);
    return state;
}

// State 1 forces DOUBLE and 0 forces FLOAT, even for DOUBLE data; other states keep the type
// derived from the data.
int32_t apply_state(int32_t type, int32_t state) { return state == 1 ? DOUBLE : state == 0 ? FLOAT : type; }

}  // namespace

void sp_powell(c_arg& arg) {
    // Same order as kw_powell.
    enum : int32_t { KW_DOUBLE, KW_ITER, KW_ITMAX };
    c_routine_name_scope scope(arg, "SP_POWELL");
    c_data& point = follow(arg.args[0]);
    c_data& directions = follow(arg.args[1]);
    require_real_array(point, 1);
    const int64_t n = point.n_elements();
    if (!directions.is_defined()) raise_error_arg(E_UNDEF, 2);
    check_array(directions, 2);
    check_pod(directions, 2);
    if (directions.dims->n_dims > 2) raise_error_arg(E_DIMMANY, 2);
    if (directions.dims->n_dims < 2) raise_error_arg(E_DIMFEW, 2);
    if (directions.dims->extent(0) != n || directions.dims->extent(1) != n) raise_error_arg(E_INVDIM, 2);
    const double ftol = to_f8(follow(arg.args[2]), 3);
    // Written as a negation so that NaN is rejected as well.
    if (!(ftol > 0)) raise_error_arg(E_RANGE, 3);
    const int32_t function = resolve_name_argument_lenient(arg, follow(arg.args[4]), 5);
    // The product is formed in 64 bits and then capped: 3 elements give 3000, while more than
    // 2147483 elements reach the cap.
    int32_t itmax = int32_t(std::min<int64_t>(1000 * n, INT32_MAX));
    c_data* iter = nullptr;
    int32_t state = -1;
    if (arg.n_keywords > 0 && arg.keywords) {
        if (arg_is_variable(arg.keywords[KW_ITER])) iter = keyword(arg, KW_ITER);
        state = double_state(keyword(arg, KW_DOUBLE));
        if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
            // Keywords are numbered negatively in errors, from -1, so ITMAX is -3; positive
            // numbers name positional arguments.
            itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
            if (itmax <= 0) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
        }
    }
    // One DOUBLE input is enough to work in DOUBLE, unless the keyword says otherwise.
    const int32_t type = apply_state(point.type() == DOUBLE || directions.type() == DOUBLE ? DOUBLE : FLOAT, state);
    if (type == DOUBLE) run_powell<double>(arg, function, ftol, itmax, iter);
    else run_powell<float>(arg, function, ftol, itmax, iter);
}

void sp_dfpmin(c_arg& arg) {
    enum : int32_t { KW_DOUBLE, KW_EPS, KW_ITER, KW_ITMAX, KW_STEPMAX, KW_TOLX };
    c_routine_name_scope scope(arg, "SP_DFPMIN");
    c_data& point = follow(arg.args[0]);
    require_real_array(point, 1);
    const int64_t n = point.n_elements();
    int32_t itmax = int32_t(std::min<int64_t>(1000 * n, INT32_MAX));
    const int32_t type = apply_state(point.type() == DOUBLE ? DOUBLE : FLOAT, double_state(keyword(arg, KW_DOUBLE)));
    // The default tolerance depends on the work type, so the type has to be settled first.
    double tolx = type == DOUBLE ? 1e-12 : 1e-6;
    const double gtol = to_f8(follow(arg.args[1]), 2);
    if (!(gtol > 0)) raise_error_arg(E_RANGE, 2);
    const int32_t function = resolve_name_argument_lenient(arg, follow(arg.args[3]), 4);
    const int32_t gradient = resolve_name_argument_lenient(arg, follow(arg.args[4]), 5);
    c_data* iter = nullptr;
    if (arg.n_keywords > 0 && arg.keywords) {
        if (arg_is_variable(arg.keywords[KW_ITER])) iter = keyword(arg, KW_ITER);
        if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
            itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
            if (itmax <= 0) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
        }
        if (c_data* k = keyword(arg, KW_TOLX); k && k->is_defined()) {
            tolx = to_f8(*k, -(KW_TOLX + 1));
            if (!(tolx > 0)) raise_error_arg(E_RANGE, -(KW_TOLX + 1));
        }
    }
    if (type == DOUBLE) run_dfpmin<double>(arg, function, gradient, gtol, tolx, itmax, iter);
    else run_dfpmin<float>(arg, function, gradient, gtol, tolx, itmax, iter);
}

// ---- AMOEBA ----

namespace {

// The downhill simplex of n + 1 vertices in n dimensions. values[i] is the function at vertex i,
// and the two must change together. The point function is held by reference and must outlive this
// object.
template <class T>
struct s_amoeba {
    c_point_function<T>& f;
    int64_t n;
    std::vector<T> simplex;  // vertex-major: vertex i at i n
    std::vector<T> values;
    std::vector<T> centroid, trial, trial2;

    // The vectors are sized from n, which works because n is declared, and so initialised, before
    // them.
    s_amoeba(c_point_function<T>& fn, std::vector<T> vertices)
        : f(fn), n(fn.n()), simplex(std::move(vertices)), values(size_t(n + 1)), centroid(size_t(n)), trial(size_t(n)),
          trial2(size_t(n)) {}

    T* vertex(int64_t i) { return simplex.data() + i * n; }
    T evaluate(std::vector<T>& to, const T* from, T t) {
        // A point on the line from the centroid (t = 0) to from (t = 1). In one dimension with the
        // centroid at 2 and the worst vertex at 5, t = -1 reflects to -1 and t = 0.5 contracts to
        // 3.5; t = 2 from the reflected -1 expands to -4.
        for (int64_t j = 0; j < n; ++j) to[size_t(j)] = centroid[size_t(j)] * (T(1) - t) + from[j] * t;
        return f.value(to.data());
    }
    void replace(int64_t i, const std::vector<T>& point, T value) {
        std::copy(point.begin(), point.end(), vertex(i));
        values[size_t(i)] = value;
    }

    // The best vertex index after convergence, -1 when the budget ran out.
    int64_t minimize(int64_t nmax, T ftol) {
        const T tiny = sizeof(T) == 8 ? T(1e-12) : T(1e-4);
        for (int64_t i = 0; i <= n; ++i) values[size_t(i)] = f.value(vertex(i));
        bool converging = false;
        std::vector<int64_t> order(size_t(n + 1));
        for (;;) {
            // The budget is checked once a round, so a round that starts below it may overrun it.
            // The n + 1 starting values count too: with n = 2 and nmax = 3 the search ends here at
            // once.
            if (f.calls >= nmax) return -1;
            std::iota(order.begin(), order.end(), int64_t(0));
            // NaN values sort last. Equal values go by descending vertex index, so that of several
            // equally bad vertices the oldest is moved: a fixed pick can swap two vertices forever.
            std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
                const T va = values[size_t(a)], vb = values[size_t(b)];
                if (std::isnan(va)) return std::isnan(vb) && a > b;
                if (std::isnan(vb)) return true;
                return va < vb || (va == vb && a > b);
            });
            const int64_t best = order[0], worst = order[size_t(n)], second = order[size_t(n - 1 >= 0 ? n - 1 : 0)];
            // Convergence is tested only after a round that found a value below the previous best
            // one.
            if (converging) {
                T fw = values[size_t(worst)], fb = values[size_t(best)];
                // Near zero the relative spread is meaningless, so both values are shifted by 1.
                // In DOUBLE, 2e-13 and 1e-13 would give 0.67; shifted they give about 1e-13.
                if (std::max(std::fabs(fw), std::fabs(fb)) < tiny) {
                    fw += 1;
                    fb += 1;
                }
                const T denom = std::fabs(fw) + std::fabs(fb);
                const T rtol = denom > 0 ? T(2) * std::fabs(fw - fb) / denom : T(0);
                if (ftol > rtol) return best;
                converging = false;
            }
            std::fill(centroid.begin(), centroid.end(), T(0));
            for (int64_t i = 0; i <= n; ++i) {
                // The centroid is that of the face opposite the worst vertex, so the worst is left
                // out and the sum is divided by n, not n + 1.
                if (i == worst) continue;
                for (int64_t j = 0; j < n; ++j) centroid[size_t(j)] += vertex(i)[j];
            }
            const T inv = T(1) / T(n);
            for (T& c : centroid) c *= inv;
            const T fr = evaluate(trial, vertex(worst), T(-1));
            // A middling reflection, no better than the best and no worse than the second worst,
            // is taken as it is.
            if (values[size_t(best)] <= fr && fr <= values[size_t(second)]) {
                replace(worst, trial, fr);
            } else if (fr < values[size_t(best)]) {
                // A new best point: try twice as far and keep the better of the two. Either one
                // beats the old best, so the next round tests convergence.
                const T fe = evaluate(trial2, trial.data(), T(2));
                if (fr > fe) replace(worst, trial2, fe);
                else replace(worst, trial, fr);
                converging = true;
            } else {
                // Reached when the reflection is worse than the second worst vertex or is NaN,
                // since both comparisons above are then false.
                const T fc = evaluate(trial2, vertex(worst), T(0.5));
                if (fc < values[size_t(worst)]) {
                    replace(worst, trial2, fc);
                    if (fc < values[size_t(best)]) converging = true;
                } else {
                    converging = false;
                    for (int64_t l = 0; l <= n; ++l) {
                        // The best vertex stays in place as the anchor, so its value needs no new
                        // call. The others move halfway to it, a coordinate of 6 going to 4 for a
                        // best of 2, at a cost of n calls.
                        if (l == best) continue;
                        T* v = vertex(l);
                        for (int64_t j = 0; j < n; ++j) v[j] = (vertex(best)[j] + v[j]) / T(2);
                        values[size_t(l)] = f.value(v);
                        if (values[size_t(best)] > values[size_t(l)]) converging = true;
                    }
                }
            }
        }
    }
};

template <class T>
void run_amoeba(c_arg& arg, int32_t function, int64_t n, std::vector<T> vertices, int64_t nmax, double ftol,
                c_data* fvalue, c_data* ncalls, c_data* simplex_out) {
    c_point_function<T> f(routine_args::machine_of(arg), function, n);
    s_amoeba<T> amoeba(f, std::move(vertices));
    const int64_t best = amoeba.minimize(nmax, T(ftol));
    if (best < 0) {
        // On failure the keyword outputs are not written, so their variables keep the values they
        // had.
        arg.result->set_long(-1);
        return;
    }
    if (best != 0) {
        // The best vertex goes first in the simplex. The values follow only when FUNCTION_VALUE is
        // wanted, as nothing else reads them from here on.
        std::swap_ranges(amoeba.vertex(best), amoeba.vertex(best) + n, amoeba.vertex(0));
        if (fvalue) std::swap(amoeba.values[0], amoeba.values[size_t(best)]);
    }
    if (f.calls >= nmax) {
        arg.result->set_long(-1);
        return;
    }
    const int32_t type = type_code<T>();
    arg.result->make_vector(type, n, true);
    std::memcpy(arg.result->address(), amoeba.vertex(0), size_t(n) * sizeof(T));
    if (fvalue) {
        fvalue->make_vector(type, n + 1, true);
        std::memcpy(fvalue->address(), amoeba.values.data(), size_t(n + 1) * sizeof(T));
    }
    if (simplex_out) {
        // First dimension fastest, so vertex i is row i of the matrix and the vertex-major data
        // copy over unchanged.
        simplex_out->make_matrix(type, n, n + 1, true);
        std::memcpy(simplex_out->address(), amoeba.simplex.data(), amoeba.simplex.size() * sizeof(T));
    }
    if (ncalls) {
        // The count is kept in 64 bits and returned as LONG unless it does not fit.
        if (f.calls > INT32_MAX) ncalls->set_long64(f.calls);
        else ncalls->set_long(int32_t(f.calls));
    }
}

// Builds the simplex from one corner: vertex 0 is P0 and vertex i + 1 is P0 moved by one step
// along coordinate i. P0 = (1, 2) with SCALE = (0.5, 3) gives (1, 2), (1.5, 2) and (1, 5).
template <class T>
std::vector<T> start_simplex(c_data& p0, c_data& scale, int64_t n) {
    std::vector<T> origin = read_as<T>(p0);
    std::vector<T> steps = read_as<T>(scale);
    const int64_t m = std::min<int64_t>(n, int64_t(steps.size()));
    std::vector<T> vertices(size_t(n * (n + 1)));
    for (int64_t i = 0; i <= n; ++i) std::copy(origin.begin(), origin.begin() + n, vertices.begin() + i * n);
    for (int64_t i = 0; i < n; ++i) {
        // A SCALE shorter than n is reused, cyclically in DOUBLE and by repeating its last element
        // in FLOAT: for n = 3 and two steps the indices are 0, 1, 0 or 0, 1, 1.
        const int64_t k = sizeof(T) == 8 ? i % m : std::min(i, m - 1);
        vertices[size_t((i + 1) * n + i)] += steps[size_t(k)];
    }
    return vertices;
}

}  // namespace

void sf_amoeba(c_arg& arg) {
    enum : int32_t { KW_FUNCTION_NAME, KW_FUNCTION_VALUE, KW_NCALLS, KW_NMAX, KW_P0, KW_SCALE, KW_SIMPLEX };
    c_routine_name_scope scope(arg, "SF_AMOEBA");
    const double ftol = to_f8(follow(arg.args[0]), 1);
    if (!(ftol > 0)) raise_error_arg(E_RANGE, 1);
    int64_t nmax = 5000;
    c_data* fvalue = nullptr;
    c_data* ncalls = nullptr;
    c_data* simplex_out = nullptr;
    c_data* name = nullptr;
    enum { FORM_NONE, FORM_SCALE, FORM_SIMPLEX } form = FORM_NONE;
    c_data* p0 = keyword(arg, KW_P0);
    c_data* scale = keyword(arg, KW_SCALE);
    c_data* simplex = keyword(arg, KW_SIMPLEX);
    if (arg.n_keywords > 0 && arg.keywords) {
        if (arg_is_other_variable(arg.keywords[KW_FUNCTION_VALUE], arg.result)) fvalue = keyword(arg, KW_FUNCTION_VALUE);
        if (arg_is_other_variable(arg.keywords[KW_NCALLS], arg.result)) ncalls = keyword(arg, KW_NCALLS);
        if (arg_is_other_variable(arg.keywords[KW_SIMPLEX], arg.result)) simplex_out = keyword(arg, KW_SIMPLEX);
        // A defined SCALE takes precedence over SIMPLEX, so SCALE without P0 is an error even if a
        // simplex was given.
        if (scale && scale->is_defined()) form = p0 && p0->is_defined() ? FORM_SCALE : FORM_NONE;
        else form = simplex && simplex->is_defined() ? FORM_SIMPLEX : FORM_NONE;
        if (c_data* k = keyword(arg, KW_NMAX); k && k->is_defined()) {
            check_scalar(*k, -(KW_NMAX + 1));
            const int64_t v = to_i8(*k);
            // Zero or a negative limit falls back to the default of 5000.
            nmax = v <= 0 ? 5000 : int64_t(int32_t(v));
        }
        if (c_data* k = keyword(arg, KW_FUNCTION_NAME); k && k->is_defined()) {
            (void)string_arg(*k, -(KW_FUNCTION_NAME + 1));
            name = k;
        }
    }
    // Without FUNCTION_NAME the user function is looked up as FUNC.
    const int32_t function = name ? resolve_name_argument_lenient(arg, *name, -(KW_FUNCTION_NAME + 1))
                                  : resolve_user_function(arg, "FUNC");
    if (form == FORM_NONE)
        raise_error_text(E_KEYCOMB, is_defined(scale) ? "SCALE without P0" : "neither SCALE nor SIMPLEX");
    if (form == FORM_SCALE) {
        for (auto [cell, slot] : {std::pair{p0, KW_P0}, std::pair{scale, KW_SCALE}}) {
            if (!cell->is_defined()) raise_error_arg(E_UNDEF, -(slot + 1));
            check_pod(*cell, -(slot + 1));
        }
        // A scalar P0 is a one-dimensional problem with a simplex of two vertices.
        int64_t n = 1;
        if (!p0->is_scalar()) {
            if (p0->dims->n_dims > 1) raise_error_arg(E_DIMMANY, -(KW_P0 + 1));
            if (p0->dims->n_dims < 1) raise_error_arg(E_DIMFEW, -(KW_P0 + 1));
            n = p0->n_elements();
        }
        if (p0->type() == DOUBLE || scale->type() == DOUBLE)
            run_amoeba<double>(arg, function, n, start_simplex<double>(*p0, *scale, n), nmax, ftol, fvalue, ncalls,
                               simplex_out);
        else
            run_amoeba<float>(arg, function, n, start_simplex<float>(*p0, *scale, n), nmax, float(ftol), fvalue,
                              ncalls, simplex_out);
        return;
    }
    const int32_t p = -(KW_SIMPLEX + 1);
    check_pod(*simplex, p);
    check_array(*simplex, p);
    if (simplex->dims->n_dims > 2) raise_error_arg(E_DIMMANY, p);
    if (simplex->dims->n_dims < 2) raise_error_arg(E_DIMFEW, p);
    const int64_t n = simplex->dims->extent(0);
    // The columns are the vertices, one more than the dimensions: two dimensions need a 2 by 3
    // matrix.
    if (simplex->dims->extent(1) != n + 1) raise_error_arg(E_INVDIM, p);
    if (simplex->type() == DOUBLE)
        run_amoeba<double>(arg, function, n, read_as<double>(*simplex), nmax, ftol, fvalue, ncalls, simplex_out);
    else
        run_amoeba<float>(arg, function, n, read_as<float>(*simplex), nmax, float(ftol), fvalue, ncalls, simplex_out);
}

}  // namespace tl
