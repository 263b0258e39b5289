/*
 * Integrates tabulated points that may come in any order and at uneven spacing. The points are
 * ordered by X through an index vector, which is applied to both X and F so that the pairs stay
 * together. Two built-in spline routines then turn them into values on an even grid whose number
 * of intervals is a multiple of four, and a weighted sum over groups of four intervals gives the
 * integral. Intermediate cells are scoped, so they are released when a nested call raises an
 * error.
 */
#include "numerics/int_tabulated.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/builtin_lookup.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tl {

const char* const kw_int_tabulated[] = {"double", "sort", nullptr};

namespace {

enum : int32_t { KW_DOUBLE, KW_SORT };

// Ascending, NaN after every number: strict for every pair, so the sort never reads outside.
template <class T>
bool before(T a, T b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

template <class T>
std::vector<int64_t> sorted_order(const T* x, int64_t n) {
    std::vector<int64_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), int64_t(0));
    // Indices are sorted instead of the values, because the same order must later be applied to F.
    std::sort(order.begin(), order.end(), [x](int64_t i, int64_t j) { return before(x[i], x[j]); });
    // After sorting, equal X values are neighbours, so one pass finds any duplicate; the spline
    // would divide by their zero distance. NaN never compares equal, so several NaN values pass
    // this test.
    for (int64_t i = 1; i < n; ++i)
        if (x[order[size_t(i)]] == x[order[size_t(i - 1)]]) raise_error(E_INTERN);
    return order;
}

// The sorted points converted to the work type W.
template <class T, class W>
void gather_sorted(const c_data& values, const std::vector<int64_t>& order, W* out) {
    const T* in = static_cast<const T*>(values.address());
    for (size_t i = 0; i < order.size(); ++i) out[i] = static_cast<W>(in[order[i]]);
}

template <class W>
void gather_sorted_any(const c_data& values, const std::vector<int64_t>& order, W* out) {
    // Anything but DOUBLE is read as float, so callers must have ruled out other types first.
    if (values.type() == DOUBLE) gather_sorted<double>(values, order, out);
    else gather_sorted<float>(values, order, out);
}

template <class W>
double integrate(c_arg& arg, c_data& x, c_data& f, const std::vector<int64_t>& order, int32_t work) {
    const int64_t count = int64_t(order.size());
    s_scoped_cell xs, fs, y2, grid, v;
    xs.cell.make_vector(work, count, true);
    fs.cell.make_vector(work, count, true);
    gather_sorted_any(x, order, static_cast<W*>(xs.cell.address()));
    gather_sorted_any(f, order, static_cast<W*>(fs.cell.address()));
    const W* sx = static_cast<const W*>(xs.cell.address());
    const W xmin = sx[0], xmax = sx[count - 1];
    // Rounds the point count up to a multiple of 4, as the sum takes four intervals at a time: 2
    // gives 4, 4 stays 4 and 5 gives 8.
    const int64_t n = (count + 3) & ~int64_t(3);
    const W h = (xmax - xmin) / W(n);

    c_data* init_args[2] = {&xs.cell, &fs.cell};
    call_builtin_function(arg, "sf_spl_init", "SPL_INIT", 2, init_args, y2.cell);
    grid.cell.make_vector(work, n + 1, true);
    W* g = static_cast<W*>(grid.cell.address());
    // n intervals need n + 1 grid points. Each is computed from xmin rather than from its
    // predecessor, so rounding errors do not add up.
    for (int64_t i = 0; i <= n; ++i) g[i] = xmin + W(i) * h;
    c_data* interp_args[4] = {&xs.cell, &fs.cell, &y2.cell, &grid.cell};
    call_builtin_function(arg, "sf_spl_interp", "SPL_INTERP", 4, interp_args, v.cell);
    // The cast below relies on this type, and the loop reads up to s[n].
    if (v.cell.type() != work || v.cell.n_elements() != n + 1) raise_error(E_INTERN);

    const W* s = static_cast<const W*>(v.cell.address());
    double sum = 0;
    // Each round covers the points i - 4 to i, so a point shared by two groups is counted once in
    // each, with a total weight of 14.
    for (int64_t i = 4; i <= n; i += 4)
        sum += 7.0 * (double(s[i - 4]) + double(s[i])) + 32.0 * (double(s[i - 3]) + double(s[i - 1])) +
               12.0 * double(s[i - 2]);
    // The rule's factor 2h / 45 is written as h / 22.5. For a constant 1 with n = 4 and h = 1, the
    // sum is 14 + 64 + 12 = 90, and 90 / 22.5 gives the length 4.
    return sum * double(h) / 22.5;
}

}  // namespace

std::vector<int64_t> tabulated_order(const float* x, int64_t n) { return sorted_order(x, n); }
std::vector<int64_t> tabulated_order(const double* x, int64_t n) { return sorted_order(x, n); }

// SORT is accepted and not read: the points are always sorted.
void sf_int_tabulated(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_INT_TABULATED");
    c_data& x = routine_args::follow(arg.args[0]);
    c_data& f = routine_args::follow(arg.args[1]);
    check_array(x, 1);
    check_array(f, 2);
    const auto is_real = [](const c_data& v) { return v.type() == FLOAT || v.type() == DOUBLE; };
    if (!is_real(x) || !is_real(f)) raise_error_arg(E_FLOAT, 1);
    const int64_t count = x.n_elements();
    if (count < 2) raise_error_arg(E_INVSIZE, 1);
    // The order built from X also indexes F, so a shorter F would be read past its end.
    check_n_elements(f, count, 2);

    int32_t want_double = 0;
    keyword_flag(routine_args::keyword(arg, KW_DOUBLE), want_double);
    // One DOUBLE operand is enough for double work, and DOUBLE=0 does not lower it. X is therefore
    // never narrowed, and values found distinct in its own type stay distinct in the work type.
    const int32_t work = x.type() == DOUBLE || f.type() == DOUBLE || want_double == 1 ? DOUBLE : FLOAT;
    const std::vector<int64_t> order = x.type() == DOUBLE
                                           ? tabulated_order(static_cast<const double*>(x.address()), count)
                                           : tabulated_order(static_cast<const float*>(x.address()), count);
    if (work == DOUBLE) {
        arg.result->set_double(integrate<double>(arg, x, f, order, work));
        return;
    }
    // The sum is accumulated in double even for float work and narrowed only here.
    arg.result->set_float(float(integrate<float>(arg, x, f, order, work)));
}

}  // namespace tl
