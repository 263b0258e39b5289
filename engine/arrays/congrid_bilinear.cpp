/*
 * Resamples numeric arrays mostly by preparing argument cells and running other built-in routines
 * on them through call_builtin. sf_congrid turns input and output extents into sampling positions
 * and then takes one of three ways: POLY_2D for two dimensions without interpolation, an element
 * copy done here for one dimension without it, and sf_interpolate for the rest. sf_bilinear first
 * brings vector coordinates to full grids with sf_rebin and sf_transpose, then calls
 * sf_interpolate once. sf_congrid builds its output in a scoped cell and moves it into the result
 * last, while sf_bilinear lets sf_interpolate write the result directly.
 */
#include "arrays/congrid_bilinear.h"

#include "arrays/interpolate.h"
#include "arrays/rebin.h"
#include "arrays/routine_frame.h"
#include "arrays/transpose.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "image/poly_2d.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <cstring>

namespace tl {

// The slot numbers passed to keyword_slot in sf_congrid are positions in this list, so reordering
// it means changing them too.
const char* const kw_congrid[] = {"center", "cubic", "interp", "minus_one", nullptr};
const char* const kw_bilinear[] = {"missing", nullptr};

namespace {

// Another built-in routine called with a frame of our own, linked to the caller's executor.
void call_builtin(const c_arg& caller, void (*routine)(c_arg&), int32_t n, c_data** args, int32_t n_keywords,
                  c_data** keywords, c_data* result) {
    // The frame borrows the argument and keyword arrays, so they must stay alive until the routine
    // returns.
    c_arg frame;
    frame.init();
    frame.n_args = n;
    frame.args = args;
    frame.n_keywords = n_keywords;
    frame.keywords = keywords;
    frame.result = result;
    frame.heap = caller.heap;
    frame.session = caller.session;
    frame.machine = caller.machine;
    routine(frame);
}

// Nearest samples of a two-dimensional array by POLY_2D: output (i, j) from column trunc(i x cf)
// and row trunc(j x rf), each limited to the last.
void nearest_plane(const c_arg& arg, c_data& a, c_data& result, double cf, double rf) {
    s_scoped_cell p, q, nearest;
    p.cell.make_matrix(DOUBLE, 2, 2, false);
    q.cell.make_matrix(DOUBLE, 2, 2, false);
    // Entry 2 of p multiplies the output column and entry 1 of q the output row. The other
    // coefficients have to be zero, hence the cleared matrices.
    static_cast<double*>(p.cell.address())[2] = cf;
    static_cast<double*>(q.cell.address())[1] = rf;
    nearest.cell.set_long(0);
    c_data* args[6] = {&a, &p.cell, &q.cell, &nearest.cell, arg.args[1], arg.args[2]};
    call_builtin(arg, sf_poly_2d, 6, args, 0, nullptr, &result);
}

}  // namespace

void sf_congrid(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_CONGRID");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    const uint32_t nd = a.dims->n_dims;
    if (nd > 3) raise_error_arg(E_INVDIMS, 1);
    // Sizes beyond the array's own dimensions are accepted but not read.
    if (uint32_t(arg.n_args - 1) < nd) raise_error(E_ARGFEW);
    int64_t n_out[3] = {1, 1, 1}, n_in[3] = {1, 1, 1};
    for (uint32_t d = 0; d < nd; ++d) {
        n_in[d] = a.dims->extent(d);
        n_out[d] = to_i8(*arg.args[d + 1]);
        if (n_out[d] <= 0) raise_error_arg(E_RANGE, int32_t(d) + 2);
    }
    bool minus_one = false, center = false, interp = false;
    c_data* cubic = nullptr;
    if (arg.keywords) {
        minus_one = keyword_is_set(keyword_slot(arg, 3));
        center = keyword_is_set(keyword_slot(arg, 0));
        // Three dimensions are interpolated in any case, so CUBIC and INTERP are read for one or
        // two only.
        if (nd <= 2) {
            interp = keyword_is_set(keyword_slot(arg, 2));
            if (is_defined(keyword_slot(arg, 1))) cubic = keyword_slot(arg, 1);
        }
    }
    const bool interpolate = nd == 3 || cubic || interp;
    // MINUS_ONE divides by the output extent less one, which would be zero for an extent of 1.
    if (minus_one)
        for (uint32_t d = 0; d < nd; ++d)
            if (n_out[d] == 1) raise_error_arg(E_RANGE, int32_t(d) + 2);
    const double w = center ? 0.5 : 0, v = minus_one ? 1 : 0;
    s_scoped_cell temp;
    if (nd == 2 && !interpolate) {
        // Enlarging columns divides by n_out - 1 even without MINUS_ONE: 4 columns to 8 step by
        // 4/7, while 4 rows to 8 step by 4/8. An output larger than the input has at least 2
        // columns, so this divisor is never zero.
        const double cf = (minus_one || n_out[0] > n_in[0]) ? (double(n_in[0]) - v) / (double(n_out[0]) - 1)
                                                             : double(n_in[0]) / double(n_out[0]);
        const double rf = (double(n_in[1]) - v) / (double(n_out[1]) - v);
        nearest_plane(arg, a, temp.cell, cf, rf);
        arg.result->move(temp.cell);
        return;
    }
    s_scoped_cell positions[3];
    for (uint32_t d = 0; d < nd; ++d) {
        positions[d].cell.make_vector(DOUBLE, n_out[d], true);
        auto* p = static_cast<double*>(positions[d].cell.address());
        // For 4 elements to 8, CENTER puts i = 0 at 0.5 x 4/8 - 0.5 = -0.25 and i = 7 at 3.25.
        // MINUS_ONE alone puts i = 7 at 7 x 3/7 = 3, the last input element.
        for (int64_t i = 0; i < n_out[d]; ++i)
            p[i] = (double(i) + w) * (double(n_in[d]) - v) / (double(n_out[d]) - v) - w;
    }
    if (nd == 1 && !interpolate) {
        const int64_t size = type_size(a.type());
        temp.cell.make_vector(a.type(), n_out[0], true);
        const auto* p = static_cast<const double*>(positions[0].cell.address());
        const auto* s = static_cast<const uint8_t*>(a.address());
        auto* t = static_cast<uint8_t*>(temp.cell.address());
        for (int64_t i = 0; i < n_out[0]; ++i) {
            // Rounding can pass the end, so the index is limited: 4 elements to 8 without keywords
            // give 3.5 for i = 7, which rounds to 4 and is cut to 3.
            const double r = std::round(p[i]);
            const int64_t k = r < 0 ? 0 : (r >= double(n_in[0]) ? n_in[0] - 1 : int64_t(r));
            std::memcpy(t + i * size, s + k * size, size_t(size));
        }
    } else {
        s_scoped_cell grid;
        // With GRID set the position vectors act as axes whose combinations are sampled. Position
        // cells past nd are in the list but not counted in n_args.
        grid.cell.set_long(1);
        c_data* args[4] = {&a, &positions[0].cell, &positions[1].cell, &positions[2].cell};
        c_data* keywords[4] = {cubic, nullptr, &grid.cell, nullptr};
        call_builtin(arg, sf_interpolate, int32_t(nd) + 1, args, 4, keywords, &temp.cell);
    }
    // A vector resampled to one element is returned as a scalar.
    if (nd == 1 && n_out[0] == 1) {
        s_scoped_cell one;
        get_element(temp.cell, 0, one.cell);
        arg.result->move(one.cell);
        return;
    }
    arg.result->move(temp.cell);
}

void sf_bilinear(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_BILINEAR");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    c_data& x = *arg.args[1];
    c_data& y = *arg.args[2];
    require_defined(x.flags, 2);
    check_numeric(x, 2);
    require_defined(y.flags, 3);
    check_numeric(y, 3);
    if (x.is_array() && x.dims->n_dims > 2) raise_error_arg(E_INVDIM, 2);
    const int64_t nx = x.is_array() ? x.dims->extent(0) : 1;
    if (y.is_array() && y.dims->n_dims > 2) raise_error_arg(E_INVDIM, 3);
    // A coordinate matrix gives the row count by its second extent, a vector by its length.
    const int64_t ny = y.is_array() ? (y.dims->n_dims == 2 ? y.dims->extent(1) : y.dims->extent(0)) : 1;
    s_scoped_cell x_grid, y_grid, first, second;
    c_data* xs = &x;
    c_data* ys = &y;
    // A vector x is repeated for each row: 3 columns and 2 rows give a [3, 2] grid. Scalars and
    // matrices are passed on as they are.
    if (x.is_array() && x.dims->n_dims == 1) {
        first.cell.set_long64(nx);
        second.cell.set_long64(ny);
        c_data* args[3] = {&x, &first.cell, &second.cell};
        call_builtin(arg, sf_rebin, 3, args, 0, nullptr, &x_grid.cell);
        xs = &x_grid.cell;
    }
    if (y.is_array() && y.dims->n_dims == 1) {
        // Rebinning repeats along the second dimension, so y becomes [ny, nx] first and the
        // transpose turns it into [nx, ny] to match x.
        first.cell.set_long64(ny);
        second.cell.set_long64(nx);
        c_data* args[3] = {&y, &first.cell, &second.cell};
        call_builtin(arg, sf_rebin, 3, args, 0, nullptr, &y_grid.cell);
        c_data* turned[1] = {&y_grid.cell};
        call_builtin(arg, sf_transpose, 1, turned, 0, nullptr, &y_grid.cell);
        ys = &y_grid.cell;
    }
    c_data* args[3] = {&a, xs, ys};
    // GRID stays unset because the coordinates are already paired element by element.
    c_data* keywords[4] = {nullptr, nullptr, nullptr, keyword_slot(arg, 0)};
    call_builtin(arg, sf_interpolate, 3, args, 4, keywords, arg.result);
}

}  // namespace tl
