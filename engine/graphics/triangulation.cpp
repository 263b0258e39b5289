/*
 * Computes Delaunay triangulations and convex hulls for two routines, with optional neighbour
 * lists. Both routines copy their arguments into one array of doubles, point after point, and pass
 * it to qhull. The index lists that come back are turned into LONG arrays held in scoped cells.
 * These are moved to the caller's variables only after the last step that can raise an error here,
 * so a failed run leaves the outputs as they were, and an output may be the same variable as an
 * input.
 */
#include "graphics/triangulation.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/array_args.h"
#include "graphics/graphics_frame.h"
#include "graphics/qhull_run.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tl {

using routine_args::follow;

const char* const kw_triangulate[] = {"connectivity", nullptr};
const char* const kw_qhull[] = {"connectivity", "delaunay", nullptr};

namespace {

// Slot numbers in the order of kw_qhull; the two must change together.
enum { QH_CONNECTIVITY, QH_DELAUNAY };

// Orders the indices by the angle around their centroid, from -pi upward.
void sort_by_angle(const double* points, int32_t* first, int32_t* last) {
    // points holds x, y pairs. Fewer than two indices need no sorting, and an empty list would
    // divide by zero below.
    const int64_t n = last - first;
    if (n < 2) return;
    double cx = 0, cy = 0;
    for (const int32_t* p = first; p != last; ++p) cx += points[2 * *p], cy += points[2 * *p + 1];
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    std::vector<std::pair<double, int32_t>> keyed;
    keyed.reserve(static_cast<size_t>(n));
    for (const int32_t* p = first; p != last; ++p)
        keyed.emplace_back(std::atan2(points[2 * *p + 1] - cy, points[2 * *p] - cx), *p);
    // Stable, so points at the same angle keep their earlier order. For the unit square's corners
    // (0,0), (1,0), (1,1), (0,1) the angles are -3pi/4, -pi/4, pi/4, 3pi/4, which is
    // counterclockwise.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int64_t k = 0; k < n; ++k) first[k] = keyed[static_cast<size_t>(k)].second;
}

// The result array: LONG rows x columns filled from the values.
void long_matrix(const std::vector<int32_t>& values, int64_t rows, int64_t columns, c_data& out) {
    // values must hold at least rows * columns entries. They are copied flat, so the indices of
    // one simplex stay next to each other.
    out.undef();
    out.make_matrix(LONG, rows, columns, true);
    std::copy(values.begin(), values.begin() + rows * columns, static_cast<int32_t*>(out.address()));
}

// True when the keyword slot names a variable other than the output argument.
bool separate_output(c_arg& arg, int32_t slot, int32_t output_index) {
    // When the keyword and the output argument are the same variable, the list is not built;
    // moving it there would replace the main result.
    c_data* k = keyword_present(arg, slot);
    return k && &follow(k) != &follow(arg.args[output_index]);
}

}  // namespace

// The first n + 1 entries are offsets into the same array: the list of point i fills out[i] up to
// out[i + 1] - 1 and begins with i itself. One triangle 0, 1, 2 on three points gives 4, 7, 10,
// 13, then 0 1 2, 1 0 2, 2 0 1.
std::vector<int32_t> connectivity_list(int64_t n, const std::vector<int32_t>& simplices, int32_t vertices,
                                       const double* points_2d) {
    std::vector<std::vector<int32_t>> neighbours(static_cast<size_t>(n));
    // Every ordered pair of vertices within a simplex makes two neighbours. An incomplete simplex
    // at the end is ignored.
    for (size_t s = 0; s + vertices <= simplices.size(); s += vertices)
        for (int32_t a = 0; a < vertices; ++a)
            for (int32_t b = 0; b < vertices; ++b) {
                if (a == b) continue;
                const int32_t p = simplices[s + a], q = simplices[s + b];
                if (p < 0 || p >= n || q < 0 || q >= n) continue;
                std::vector<int32_t>& list = neighbours[static_cast<size_t>(p)];
                // An edge shared by several simplices comes up once for each, so repeats are
                // filtered out here.
                if (std::find(list.begin(), list.end(), q) == list.end()) list.push_back(q);
            }
    // Lists of exactly two neighbours keep the order in which they were found; the others go round
    // the mean of the neighbours, not round the point itself.
    if (points_2d)
        for (std::vector<int32_t>& list : neighbours)
            if (list.size() != 2) sort_by_angle(points_2d, list.data(), list.data() + list.size());
    std::vector<int32_t> out(static_cast<size_t>(n) + 1);
    // The lists start right after the n + 1 offsets; the 1 added for each point is its own leading
    // index.
    int64_t offset = n + 1;
    for (int64_t i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = static_cast<int32_t>(offset);
        offset += 1 + static_cast<int64_t>(neighbours[static_cast<size_t>(i)].size());
    }
    out[static_cast<size_t>(n)] = static_cast<int32_t>(offset);
    out.reserve(static_cast<size_t>(offset));
    for (int64_t i = 0; i < n; ++i) {
        out.push_back(static_cast<int32_t>(i));
        out.insert(out.end(), neighbours[static_cast<size_t>(i)].begin(), neighbours[static_cast<size_t>(i)].end());
    }
    return out;
}

// Returns only with at least one triangle; a failed run and an empty result both raise an error.
void triangulate_points(const double* points, int64_t n, std::vector<int32_t>& triangles) {
    if (!qhull_delaunay(points, 2, n, triangles)) raise_error_text(E_INTERN, "delaunay failed");
    if (triangles.empty()) raise_error_text(E_INTERN, "triangulation failed");
}

// Arguments are x, y, the triangles and optionally the boundary points. The triangles become a 3 x
// t array of point indices.
void sp_triangulate(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TRIANGULATE");
    std::vector<double> x = double_array_values(follow(arg.args[0]), 1);
    std::vector<double> y = double_array_values(follow(arg.args[1]), 2);
    if (y.size() != x.size()) raise_error_arg(E_SIZE, 2);
    const int64_t n = static_cast<int64_t>(x.size());
    std::vector<double> points(2 * x.size());
    for (size_t i = 0; i < x.size(); ++i) points[2 * i] = x[i], points[2 * i + 1] = y[i];
    std::vector<int32_t> triangles;
    triangulate_points(points.data(), n, triangles);
    const int64_t t = static_cast<int64_t>(triangles.size() / 3);
    s_scoped_cell tr, connectivity, boundary;
    long_matrix(triangles, 3, t, tr.cell);
    // Slot 0 is the connectivity keyword and argument 2 the triangle output it must differ from.
    const bool with_connectivity = separate_output(arg, 0, 2);
    if (with_connectivity) {
        std::vector<int32_t> c = connectivity_list(n, triangles, 3, points.data());
        connectivity.cell.make_vector(LONG, static_cast<int64_t>(c.size()), true);
        std::copy(c.begin(), c.end(), static_cast<int32_t*>(connectivity.cell.address()));
    }
    if (arg.n_args == 4) {
        std::vector<int32_t> hull;
        if (!qhull_hull(points.data(), 2, n, hull)) raise_error_text(E_INTERN, "qhull failed");
        // The hull comes as edges, so a point can turn up in more than one of them. Marking leaves
        // each index once, in ascending order, before the sort by angle.
        std::vector<char> marked(static_cast<size_t>(n), 0);
        for (int32_t v : hull)
            if (v >= 0 && v < n) marked[static_cast<size_t>(v)] = 1;
        std::vector<int32_t> b;
        for (int64_t i = 0; i < n; ++i)
            if (marked[static_cast<size_t>(i)]) b.push_back(static_cast<int32_t>(i));
        // Hull points surround their centroid, so sorting by angle puts them in order round the
        // boundary.
        sort_by_angle(points.data(), b.data(), b.data() + b.size());
        boundary.cell.make_vector(LONG, static_cast<int64_t>(b.size()), true);
        std::copy(b.begin(), b.end(), static_cast<int32_t*>(boundary.cell.address()));
    }
    // The inputs were copied to points and nothing below computes any more, so overwriting the
    // caller's variables can start here.
    follow(arg.args[2]).move(tr.cell);
    if (with_connectivity) follow(keyword_present(arg, 0)).move(connectivity.cell);
    if (arg.n_args == 4) follow(arg.args[3]).move(boundary.cell);
}

// The last argument receives the result. With two arguments the first is a d x n array; with more,
// each of the others holds one coordinate of all points, so four arguments mean d = 3.
void sp_qhull(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_QHULL");
    const int32_t out_index = arg.n_args - 1;
    std::vector<double> points;
    int32_t d = 0;
    int64_t n = 0;
    if (arg.n_args == 2) {
        c_data& v = follow(arg.args[0]);
        std::vector<double> all = double_array_values(v, 1);
        if (v.dims->n_dims < 2) raise_error_arg(E_DIMFEW, 1);
        if (v.dims->n_dims > 2) raise_error_arg(E_DIMMANY, 1);
        d = static_cast<int32_t>(v.dims->extent(0));
        n = v.dims->extent(1);
        // The array already has the d coordinates of each point side by side, so it is used
        // without rearranging.
        points = std::move(all);
    } else {
        d = arg.n_args - 1;
        std::vector<std::vector<double>> columns;
        for (int32_t k = 0; k < d; ++k) {
            columns.push_back(double_array_values(follow(arg.args[k]), k + 1));
            if (columns[k].size() != columns[0].size()) raise_error_arg(E_SIZE, k + 1);
        }
        n = static_cast<int64_t>(columns[0].size());
        points.resize(static_cast<size_t>(n * d));
        // Interleaves the columns: coordinate k of point i goes to i * d + k, the layout the
        // two-argument form has from the start.
        for (int64_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < d; ++k) points[static_cast<size_t>(i * d + k)] = columns[k][static_cast<size_t>(i)];
    }
    s_scoped_cell tr, connectivity;
    const bool delaunay = keyword_set(arg, QH_DELAUNAY);
    bool with_connectivity = false;
    if (delaunay) {
        std::vector<int32_t> simplices;
        if (!qhull_delaunay(points.data(), d, n, simplices)) raise_error_text(E_INTERN, "delaunay failed");
        if (simplices.empty()) raise_error_text(E_INTERN, "triangulation failed");
        // A simplex in d dimensions has d + 1 vertices: triangles for d = 2, tetrahedra for d = 3.
        long_matrix(simplices, d + 1, static_cast<int64_t>(simplices.size()) / (d + 1), tr.cell);
        with_connectivity = separate_output(arg, QH_CONNECTIVITY, out_index);
        if (with_connectivity) {
            // Without 2-D points there is no sort by angle, so neighbours stay in the order in
            // which the simplices name them.
            std::vector<int32_t> c = connectivity_list(n, simplices, d + 1, nullptr);
            connectivity.cell.make_vector(LONG, static_cast<int64_t>(c.size()), true);
            std::copy(c.begin(), c.end(), static_cast<int32_t*>(connectivity.cell.address()));
        }
    } else {
        std::vector<int32_t> vertices;
        if (!qhull_hull(points.data(), d, n, vertices) || vertices.empty()) raise_error_text(E_INTERN, "qhull failed");
        // Each hull facet takes d indices, giving edges for d = 2 and triangles for d = 3. Fewer
        // than d indices make no facet and count as a failure.
        const int64_t columns = static_cast<int64_t>(vertices.size()) / d;
        if (columns == 0) raise_error_text(E_INTERN, "qhull failed");
        long_matrix(vertices, d, columns, tr.cell);
    }
    follow(arg.args[out_index]).move(tr.cell);
    // Filled only together with DELAUNAY; for a plain hull the keyword's variable is left alone.
    if (with_connectivity) follow(keyword_present(arg, QH_CONNECTIVITY)).move(connectivity.cell);
}

}  // namespace tl
