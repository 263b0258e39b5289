/*
 * Interpolates scattered z values linearly onto a rectangular grid, using a triangulation supplied
 * by the caller. sf_trigrid checks the arguments, settles the node positions and computes four
 * weights per triangle; build_index then sorts the triangles into buckets, and fill asks
 * node_value for each node. The weights must exist before the index is built, because triangles
 * without finite weights are left out of it. An s_grid carries all this between the steps and only
 * borrows the coordinate and triangle arrays, so these must outlive it.
 */
#include "numerics/trigrid.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/solver_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace tl {

const char* const kw_trigrid[] = {"max_value", "min_value", "missing", "nx", "ny", "quintic", "xgrid", "xout", "ygrid",
                                  "yout", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;
using vec = std::vector<double>;

// The values are positions in kw_trigrid, so both lists must be changed together.
enum : int32_t { KW_MAX_VALUE, KW_MIN_VALUE, KW_MISSING, KW_NX, KW_NY, KW_QUINTIC, KW_XGRID, KW_XOUT, KW_YGRID, KW_YOUT };

double scalar_keyword(c_data& cell, int32_t slot) {
    // Errors about a keyword carry a negative position, with positive ones used for arguments.
    // Adding 1 gives slot 0 a sign as well: MAX_VALUE is -1, NX is -4.
    if (cell.n_elements() != 1) raise_error_arg(E_SCALAR, -(slot + 1));
    check_numeric(cell, -(slot + 1));
    return to_f8(cell, -(slot + 1));
}

// Node count from a spacing: the last node reaches or passes the upper limit. Too many nodes is
// the fault of the spacing (argument 5).
int64_t count_from_spacing(double low, double high, double gs) {
    // With limits 0 and 1, a spacing of 0.3 gives raw = 4.33 and n = 4; the last node, 0.9, falls
    // short, so n becomes 5. A spacing of 0.25 gives 5 at once, as that node lands on 1. Callers
    // pass gs > 0.
    const double raw = (high - low) / gs + 1;
    // 9.2e18 lies just below 2^63, so the conversion to int64_t that follows stays defined.
    if (!std::isfinite(raw) || raw >= 9.2e18) raise_error_arg(E_RANGE, 5);
    int64_t n = int64_t(raw);
    if (low + double(n - 1) * gs < high) ++n;
    return n;
}

// The triangle's barycentric weights (four per triangle).
struct s_weights {
    // With offsets measured from the third vertex, c0 and c1 give the weight of the first vertex,
    // c2 and c3 that of the second. The third weight is what remains to 1.
    double c0, c1, c2, c3;
};

struct s_grid {
    const double* x = nullptr;
    const double* y = nullptr;
    const int32_t* triangles = nullptr;
    std::vector<s_weights> weights;
    int64_t count = 0;
    // Bounds on the interpolated value, applied only when limited is set.
    double low = 0, high = 0;
    bool limited = false;
    // Bucket index: the triangles whose (slightly widened) bounding box meets each cell, in
    // ascending order, so that a node still takes the lowest-numbered triangle holding it.
    int64_t bx = 0, by = 0;
    // Lower corner and cell size of the bucket grid. The sizes are divisors, so build_index keeps
    // them at 1 where the extent is zero.
    double x0 = 0, y0 = 0, wx = 1, wy = 1;
    // starts has one entry more than there are cells: cell c owns members[starts[c]] up to, but
    // not including, members[starts[c + 1]].
    std::vector<int64_t> starts;
    std::vector<int64_t> members;

    // Points beyond the edge fall into the border cells. The clamp comes after the conversion to
    // an integer, so px must already be finite and of moderate size; node_value sees to that for
    // nodes.
    int64_t cell_x(double px) const { return std::clamp<int64_t>(int64_t(std::floor((px - x0) / wx)), 0, bx - 1); }
    int64_t cell_y(double py) const { return std::clamp<int64_t>(int64_t(std::floor((py - y0) / wy)), 0, by - 1); }
};

// A counting sort in two passes: count the triangles per cell, turn the counts into start offsets,
// then write the triangle numbers into place.
void build_index(s_grid& g) {
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    std::vector<char> usable(static_cast<size_t>(g.count));
    for (int64_t t = 0; t < g.count; ++t) {
        const s_weights& w = g.weights[size_t(t)];
        // Collinear triangles have NaN weights. They affect neither the extent nor the buckets.
        usable[size_t(t)] = std::isfinite(w.c0) && std::isfinite(w.c1) && std::isfinite(w.c2) && std::isfinite(w.c3);
        if (!usable[size_t(t)]) continue;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = g.triangles[3 * t + k];
            xmin = std::min(xmin, g.x[v]);
            xmax = std::max(xmax, g.x[v]);
            ymin = std::min(ymin, g.y[v]);
            ymax = std::max(ymax, g.y[v]);
        }
    }
    // Gives about one cell per triangle, for instance 10 by 10 for 100 triangles.
    const int64_t side = std::max<int64_t>(1, int64_t(std::sqrt(double(g.count))));
    // With no usable triangle xmin is still above xmax, and a single empty cell is enough.
    g.bx = g.by = xmin <= xmax ? side : 1;
    g.x0 = std::isfinite(xmin) ? xmin : 0;
    g.y0 = std::isfinite(ymin) ? ymin : 0;
    g.wx = xmax > xmin ? (xmax - xmin) / double(g.bx) : 1;
    g.wy = ymax > ymin ? (ymax - ymin) / double(g.by) : 1;
    // Widens each box by a billionth of the full extent, so that rounding at a cell edge cannot
    // hide a triangle from a node lying on its border.
    const double slack_x = 1e-9 * g.wx * double(g.bx), slack_y = 1e-9 * g.wy * double(g.by);
    std::vector<int64_t> counts(static_cast<size_t>(g.bx * g.by + 1), 0);
    // Both passes go through this one lambda, so the second visits exactly the cells that the
    // first counted.
    const auto each_cell = [&](int64_t t, auto&& visit) {
        double lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = g.triangles[3 * t + k];
            lx = std::min(lx, g.x[v]);
            hx = std::max(hx, g.x[v]);
            ly = std::min(ly, g.y[v]);
            hy = std::max(hy, g.y[v]);
        }
        const int64_t i0 = g.cell_x(lx - slack_x), i1 = g.cell_x(hx + slack_x);
        const int64_t j0 = g.cell_y(ly - slack_y), j1 = g.cell_y(hy + slack_y);
        for (int64_t j = j0; j <= j1; ++j)
            for (int64_t i = i0; i <= i1; ++i) visit(j * g.bx + i);
    };
    // Counts are kept one place up, at c + 1, so that the running sum leaves each cell's start at
    // its own index.
    for (int64_t t = 0; t < g.count; ++t)
        if (usable[size_t(t)]) each_cell(t, [&](int64_t c) { ++counts[size_t(c + 1)]; });
    // For example 0, 2, 1, 3 becomes 0, 2, 3, 6: cell 0 owns places 0 and 1, cell 1 place 2, cell
    // 2 places 3 to 5.
    for (size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    // The offsets are copied before the second pass, which advances counts as write positions.
    g.starts = counts;
    g.members.resize(static_cast<size_t>(counts.back()));
    // Walking t upwards is what keeps each cell's list in ascending order.
    for (int64_t t = 0; t < g.count; ++t)
        if (usable[size_t(t)]) each_cell(t, [&](int64_t c) { g.members[size_t(counts[size_t(c)]++)] = t; });
}

// Quiet comparisons: a NaN weight raises no invalid-operation flag.
bool inside(double w) { return std::isgreaterequal(w, 0.0) && std::islessequal(w, 1.0); }

// The value at (px, py), or NaN outside every triangle.
template <class Z>
double node_value(const s_grid& g, const Z* z, double px, double py) {
    // Nodes far outside every triangle, or not a number, have no cell.
    const double span_x = g.wx * double(g.bx), span_y = g.wy * double(g.by);
    // One full extent of margin is allowed on either side. The negated form also turns away a NaN
    // node, which could not be converted to a cell number.
    if (!(px >= g.x0 - span_x && px <= g.x0 + 2 * span_x && py >= g.y0 - span_y && py <= g.y0 + 2 * span_y))
        return std::numeric_limits<double>::quiet_NaN();
    const int64_t cell = g.cell_y(py) * g.bx + g.cell_x(px);
    // The first triangle that holds the node wins, so a node on a shared edge takes the
    // lower-numbered one.
    for (int64_t m = g.starts[size_t(cell)]; m < g.starts[size_t(cell + 1)]; ++m) {
        const int64_t t = g.members[size_t(m)];
        const int32_t* v = g.triangles + 3 * t;
        const s_weights& w = g.weights[size_t(t)];
        const double xc = g.x[v[2]], yc = g.y[v[2]];
        const double la = w.c0 * (px - xc) + w.c1 * (py - yc);
        // A collinear triangle has no finite weights: the next one holding the node counts.
        if (!inside(la)) continue;
        const double lb = w.c2 * (px - xc) + w.c3 * (py - yc);
        if (!inside(lb)) continue;
        const double lc = 1 - la - lb;
        if (!inside(lc)) continue;
        // A NaN at a vertex makes the value NaN, and fill then treats the node like one outside
        // every triangle.
        return la * double(z[v[0]]) + lb * double(z[v[1]]) + lc * double(z[v[2]]);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

template <class Z>
void fill(const s_grid& g, const Z* z, const vec& xn, const vec& yn, double missing, Z* out) {
    const size_t nx = xn.size();
    for (size_t j = 0; j < yn.size(); ++j)
        for (size_t i = 0; i < nx; ++i) {
            double v = node_value(g, z, xn[i], yn[j]);
            // The limits test the interpolated value, not the input data: an out-of-range z still
            // contributes to nodes whose result is within them.
            if (std::isnan(v) || (g.limited && (v < g.low || v > g.high))) v = missing;
            // The x index runs fastest, matching the nx by ny matrix that sf_trigrid makes.
            out[j * nx + i] = Z(v);
        }
}

}  // namespace

void sf_trigrid(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TRIGRID");
    c_data& xc = follow(arg.args[0]);
    c_data& yc = follow(arg.args[1]);
    c_data& zc = follow(arg.args[2]);
    require_real(xc, 1);
    const int64_t n = xc.n_elements();
    require_real(yc, 2);
    check_n_elements(yc, n, 2);
    require_real(zc, 3);
    check_n_elements(zc, n, 3);
    c_data& tc = follow(arg.args[3]);
    // LONG is demanded rather than converted to, because the indices are later copied byte for
    // byte as int32_t.
    if (tc.type() != LONG || !tc.is_defined()) raise_error_arg(E_INVTYPE, 4);
    check_array(tc, 4);
    if (tc.dims->extent(0) != 3) raise_error_arg(E_INVDIM, 4);
    if (tc.n_elements() > 3 && tc.dims->n_dims > 2) raise_error_arg(E_DIMMANY, 4);
    // A plain vector of three indices is a single triangle.
    const int64_t triangles = tc.dims->n_dims >= 2 ? tc.dims->extent(1) : 1;

    double missing = 0, low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    bool limited = false;
    // 0 means that the count is still open. It is settled by NX or NY, then by the length of XOUT
    // or YOUT, then by the spacing, and finally by a default of 51.
    int64_t nx = 0, ny = 0;
    vec xnodes, ynodes;
    bool xout = false, yout = false;
    if (arg.n_keywords > 0 && arg.keywords) {
        if (c_data* k = keyword(arg, KW_MAX_VALUE); k && k->is_defined()) {
            high = scalar_keyword(*k, KW_MAX_VALUE);
            limited = true;
        }
        if (c_data* k = keyword(arg, KW_MIN_VALUE); k && k->is_defined()) {
            low = scalar_keyword(*k, KW_MIN_VALUE);
            limited = true;
        }
        if (c_data* k = keyword(arg, KW_MISSING); k && k->is_defined()) missing = scalar_keyword(*k, KW_MISSING);
        for (auto [slot, count] : {std::pair{KW_NX, &nx}, std::pair{KW_NY, &ny}})
            if (c_data* k = keyword(arg, slot); k && k->is_defined()) {
                *count = naming_argument(-(slot + 1), [&] { return to_i8(*k); });
                if (*count < 1) raise_error_arg(E_RANGE, -(slot + 1));
            }
        // Runs after the NX and NY loop, since a given count can shorten the list: NX = 10 with 20
        // XOUT values keeps the first 10, while 5 values lower nx to 5.
        for (auto [slot, count, nodes, given] :
             {std::tuple<int32_t, int64_t*, vec*, bool*>{KW_XOUT, &nx, &xnodes, &xout},
              std::tuple<int32_t, int64_t*, vec*, bool*>{KW_YOUT, &ny, &ynodes, &yout}})
            if (c_data* k = keyword(arg, slot); k && k->is_defined()) {
                check_pod(*k, -(slot + 1));
                int64_t m = k->n_elements();
                if (*count > 0 && *count < m) m = *count;
                *count = m;
                *nodes = doubles_of(*k);
                nodes->resize(static_cast<size_t>(m));
                *given = true;
            }
        if (routine_args::flag(arg, KW_QUINTIC)) routine_args::machine_of(arg).warn("QUINTIC not implemented yet, ignoring");
    }
    double gsx = 0, gsy = 0;
    if (arg.n_args >= 5) {
        c_data& gs = follow(arg.args[4]);
        check_array(gs, 5);
        check_numeric(gs, 5);
        if (gs.n_elements() != 2) raise_error_arg(E_SIZE, 5);
        const vec v = doubles_of(gs);
        gsx = v[0];
        gsy = v[1];
        // The spacing must be positive only where it has to supply the count. Where NX or XOUT has
        // fixed it, zero or a negative spacing is accepted. The negated test also refuses NaN.
        if (nx == 0 && !(gsx > 0)) raise_error_arg(E_RANGE, 5);
        if (ny == 0 && !(gsy > 0)) raise_error_arg(E_RANGE, 5);
    }
    const vec x = doubles_of(xc), y = doubles_of(yc);
    double xmin, ymin, xmax, ymax;
    if (arg.n_args >= 6) {
        c_data& lim = follow(arg.args[5]);
        check_array(lim, 6);
        check_numeric(lim, 6);
        if (lim.n_elements() != 4) raise_error_arg(E_SIZE, 6);
        const vec v = doubles_of(lim);
        xmin = v[0];
        ymin = v[1];
        xmax = v[2];
        ymax = v[3];
        // The negated comparisons reject NaN limits as well as empty or reversed ranges.
        if (!(xmin < xmax) || !(ymin < ymax)) raise_error_arg(E_RANGE, 6);
    } else {
        // Without limits the grid spans all the points, including those that no triangle uses.
        xmin = *std::min_element(x.begin(), x.end());
        xmax = *std::max_element(x.begin(), x.end());
        ymin = *std::min_element(y.begin(), y.end());
        ymax = *std::max_element(y.begin(), y.end());
    }
    if (nx == 0) nx = gsx > 0 ? count_from_spacing(xmin, xmax, gsx) : 51;
    if (ny == 0) ny = gsy > 0 ? count_from_spacing(ymin, ymax, gsy) : 51;
    // A nonzero spacing is used even when the count came from NX, so the last node need not be at
    // the upper limit. Without one, 51 nodes from 0 to 10 lie 0.2 apart. A single node gets step
    // 0, which avoids a division by zero.
    const auto make_nodes = [](vec& nodes, int64_t count, double lo, double hi, double gs) {
        nodes.resize(static_cast<size_t>(count));
        // One node lies at the lower limit.
        const double step = gs != 0 ? gs : count > 1 ? (hi - lo) / double(count - 1) : 0.0;
        // Each node is computed from its index, so rounding errors do not add up along the axis.
        for (int64_t i = 0; i < count; ++i) nodes[size_t(i)] = double(i) * step + lo;
    };
    if (!xout) make_nodes(xnodes, nx, xmin, xmax, gsx);
    if (!yout) make_nodes(ynodes, ny, ymin, ymax, gsy);

    std::vector<int32_t> tri(static_cast<size_t>(3 * triangles));
    std::memcpy(tri.data(), tc.address(), tri.size() * sizeof(int32_t));
    s_grid g;
    g.x = x.data();
    g.y = y.data();
    g.triangles = tri.data();
    g.count = triangles;
    g.low = low;
    g.high = high;
    g.limited = limited;
    g.weights.resize(static_cast<size_t>(triangles));
    for (int64_t t = 0; t < triangles; ++t) {
        const int32_t* v = tri.data() + 3 * t;
        // The vertex numbers are checked before they index x and y here, and build_index and
        // node_value then use them unchecked.
        for (int32_t k = 0; k < 3; ++k)
            if (v[k] < 0 || v[k] >= n) raise_error_arg(E_RANGE, 4);
        const double xa = x[size_t(v[0])], ya = y[size_t(v[0])], xb = x[size_t(v[1])], yb = y[size_t(v[1])];
        const double xcv = x[size_t(v[2])], ycv = y[size_t(v[2])];
        // Twice the signed area. Its sign cancels in the weights, so either winding works. For
        // (0,0), (1,0), (0,1) d is 1 and the weights are -1, -1, 1, 0; the point (0.25, 0.25) then
        // gets 0.5, 0.25 and 0.25.
        const double d = (yb - ycv) * (xa - xcv) - (xcv - xb) * (ycv - ya);
        // Collinear vertices: no weights, and no division by zero flagged.
        const double r = d != 0 ? 1 / d : std::numeric_limits<double>::quiet_NaN();
        g.weights[size_t(t)] = {(yb - ycv) * r, (xcv - xb) * r, (ycv - ya) * r, (xa - xcv) * r};
    }
    build_index(g);
    // The result follows the type of z, and the returned node positions follow x and y; anything
    // but DOUBLE becomes FLOAT.
    const int32_t type = zc.type() == DOUBLE ? DOUBLE : FLOAT;
    const int32_t grid_type = xc.type() == DOUBLE || yc.type() == DOUBLE ? DOUBLE : FLOAT;
    for (auto [slot, nodes] : {std::pair{KW_XGRID, &xnodes}, std::pair{KW_YGRID, &ynodes}}) {
        c_data* out = keyword(arg, slot);
        if (!out) continue;
        // The lengths come from the node vectors, so XOUT and YOUT positions are returned as they
        // were used, after any shortening.
        out->make_vector(grid_type, int64_t(nodes->size()), true);
        if (grid_type == DOUBLE) std::memcpy(out->address(), nodes->data(), nodes->size() * sizeof(double));
        else
            for (size_t i = 0; i < nodes->size(); ++i) static_cast<float*>(out->address())[i] = float((*nodes)[i]);
    }
    s_scoped_cell result;
    result.cell.make_matrix(type, nx, ny, false);
    if (type == DOUBLE) {
        const vec z = doubles_of(zc);
        fill(g, z.data(), xnodes, ynodes, missing, static_cast<double*>(result.cell.address()));
    } else {
        // FLOAT z values are weighted in DOUBLE inside node_value and narrowed only when stored.
        const std::vector<float> zf = floats_of(zc);
        fill(g, zf.data(), xnodes, ynodes, double(float(missing)), static_cast<float*>(result.cell.address()));
    }
    arg.result->move(result.cell);
}

}  // namespace tl
