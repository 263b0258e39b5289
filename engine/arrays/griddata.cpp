/*
 * Turns scattered (x, y, f) points into interpolated values on a regular grid or at a list of
 * positions. sf_griddata copies the arguments into double vectors it owns, checks the keywords,
 * works out the output positions, then builds one s_griddata solver for the chosen method and lets
 * it fill a double buffer, which is converted to the result type last. The solvers keep raw
 * pointers into those local vectors, so the vectors must outlive the solver and must not be
 * resized once it is set up. The method enum, names and slots share one list and one numbering.
 */
#include "arrays/griddata.h"

#include "arrays/griddata_models.h"
#include "arrays/griddata_solvers.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "ops/driver_helpers.h"
#include "session/error_state.h"
#include "session/message_blocks.h"
#include "session/system_variables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tl {

// The KW_ constants below are positions in this list, so inserting or moving a name means
// renumbering them. The nullptr marks the end.
const char* const kw_griddata[] = {
    "delta",     "dimension",        "function_type",         "grid",    "inverse_distance", "kriging",
    "linear",    "method",           "min_curvature",         "missing", "natural_neighbor", "nearest_neighbor",
    "polynomial_regression", "power", "quintic", "radial_basis_function", "shepards", "smooth", "start",
    "triangles", "variogram", "xout", "yout", nullptr};

namespace {

enum : int32_t {
    KW_DELTA = 0,
    KW_DIMENSION = 1,
    KW_FUNCTION_TYPE = 2,
    KW_GRID = 3,
    KW_METHOD = 7,
    KW_MISSING = 9,
    KW_POWER = 13,
    KW_SMOOTH = 17,
    KW_START = 18,
    KW_TRIANGLES = 19,
    KW_VARIOGRAM = 20,
    KW_XOUT = 21,
    KW_YOUT = 22,
};

// The enumerators count from 0 in list order, so a method's value is also its index in
// grid_methods and grid_method_slots. chosen_method relies on that when it returns a table index
// as the method.
enum e_grid_method : int32_t {
#define X(method, slot, name) method,
#include "arrays/griddata_methods.def"
#undef X
};

// One row per method: slot belongs to its keyword flag, name is the spelling METHOD is compared
// with. METHOD's text is upper-cased first, so a name with lower-case letters here would not
// match.
struct s_method_entry {
    int32_t slot;
    const char* name;
};
constexpr s_method_entry grid_methods[] = {
#define X(method, slot, name) {slot, name},
#include "arrays/griddata_methods.def"
#undef X
};
constexpr int32_t grid_method_count = int32_t(std::size(grid_methods));
// The method keywords' slots, in the order of the methods.
constexpr int32_t grid_method_slots[] = {
#define X(method, slot, name) slot,
#include "arrays/griddata_methods.def"
#undef X
};

// A value that was given (slot present and defined).
c_data* given(c_arg& arg, int32_t slot) {
    // Absent and present-but-undefined both come back as nullptr, so callers fall back to their
    // default in either case.
    c_data* cell = keyword_slot(arg, slot);
    return cell && is_defined(cell) ? cell : nullptr;
}

std::vector<double> as_doubles(c_data& value) {
    std::vector<double> out(static_cast<size_t>(value.n_elements()));
    convert_elements(value.n_elements(), value.type(), value.address(), DOUBLE, out.data());
    return out;
}

// The result type takes DOUBLE and the complex types from its inputs.
void combine_type(int32_t& result, const c_data& value) {
    const int32_t t = value.type();
    if (t == DOUBLE || t == COMPLEX || t == DCOMPLEX) result = promote_types(result, t);
}

// A pair of numbers (DELTA, DIMENSION, START): a numeric array of exactly two elements.
std::vector<double> number_pair(c_data& value, int32_t slot) {
    const int32_t position = keyword_position(slot);
    check_array(value, position);
    check_numeric(value, position);
    check_n_elements(value, 2, position);
    return as_doubles(value);
}

// The routine's own message, reported like one of MESSAGE.
[[noreturn]] void triangles_missing(c_arg& arg) {
    if (arg.session) message_by_text(&system_variables(*arg.session), message_blocks(*arg.session), "TRIANGLES missing", 0);
    raise_error_text(E_MESSAGE, "TRIANGLES missing");
}

int32_t chosen_method(c_arg& arg) {
    const int32_t flagged = routine_args::exclusive_keyword(arg, grid_method_slots);
    int32_t named = -1;
    // A name that matches no entry leaves named at -1, the same as giving no METHOD, and the
    // choice falls to the flag or to inverse distance.
    if (c_data* method = given(arg, KW_METHOD)) {
        check_string(*method, keyword_position(KW_METHOD));
        const c_string<32>* text = string_arg(*method, keyword_position(KW_METHOD));
        std::string upper(text->text(), text->length());
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (int32_t i = 0; i < grid_method_count; ++i)
            if (upper == grid_methods[i].name) named = i;
    }
    // Giving the same method twice, as a flag and by name, is accepted; two different ones clash.
    if (flagged >= 0 && named >= 0 && flagged != named)
        routine_args::raise_keyword_clash(arg, grid_methods[flagged].slot, KW_METHOD);
    if (flagged >= 0) return flagged;
    return named >= 0 ? named : GRID_INVERSE_DISTANCE;
}

}  // namespace

void sf_griddata(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_GRIDDATA");
    c_data& first = *arg.args[0];
    c_data& second = *arg.args[1];
    check_array(first, 1);
    check_numeric(first, 1);
    check_array(second, 2);
    check_numeric(second, 2);
    int32_t result_type = FLOAT;
    std::vector<double> xs, ys, fs;
    s_griddata_points points;
    // Two arguments: a 2 by n array of interleaved coordinates, then the values. With stride 2 and
    // y starting one element in, {1, 2, 3, 4} reads as the points (1, 2) and (3, 4).
    if (arg.n_args == 2) {
        first.dims->require_ndims(2, 1);
        first.dims->require_extent(0, 2, 1);
        points.n = std::min(second.n_elements(), first.n_elements() / 2);
        xs = as_doubles(first);
        fs = as_doubles(second);
        points.x = xs.data();
        points.y = xs.data() + 1;
        points.stride = 2;
        combine_type(result_type, first);
        combine_type(result_type, second);
    } else if (arg.n_args == 3) {
        c_data& third = *arg.args[2];
        require_defined(third.flags, 3);
        points.n = std::min({first.n_elements(), second.n_elements(), third.n_elements()});
        xs = as_doubles(first);
        ys = as_doubles(second);
        fs = as_doubles(third);
        points.x = xs.data();
        points.y = ys.data();
        combine_type(result_type, first);
        combine_type(result_type, second);
        combine_type(result_type, third);
    } else {
        raise_error_text(E_NOTIMP, "more than three arguments");
    }
    points.f = fs.data();

    const int32_t method = chosen_method(arg);
    const bool grid_flag = keyword_is_set(keyword_slot(arg, KW_GRID));
    c_data* xout_cell = keyword_slot(arg, KW_XOUT);
    c_data* yout_cell = keyword_slot(arg, KW_YOUT);
    // Presence is tested here, not given(): an undefined variable passed as XOUT or YOUT raises an
    // error instead of being taken as absent and quietly producing the default grid.
    const bool listed = xout_cell || yout_cell;
    if (listed) {
        if (!xout_cell || !yout_cell) raise_error(E_ARGFEW);
        require_defined(xout_cell->flags, keyword_position(KW_XOUT));
        require_defined(yout_cell->flags, keyword_position(KW_YOUT));
        check_numeric(*xout_cell, keyword_position(KW_XOUT));
        check_numeric(*yout_cell, keyword_position(KW_YOUT));
    }
    // MISSING reaches the linear solver alone and is 0 unless given.
    double missing = 0;
    if (c_data* cell = given(arg, KW_MISSING)) {
        const int32_t position = keyword_position(KW_MISSING);
        check_scalar(*cell, position);
        check_num_or_string(*cell, position);
        missing = to_f8(*cell, position);
    }
    std::vector<int32_t> triangles;
    // Checked whichever method was chosen. The vector stays empty when TRIANGLES is absent, which
    // is how the linear case below recognizes it.
    if (c_data* cell = given(arg, KW_TRIANGLES)) {
        const int32_t position = keyword_position(KW_TRIANGLES);
        check_numeric(*cell, position);
        if (!cell->is_array()) raise_error_arg(E_DIMFEW, position);
        cell->dims->require_ndims(2, position);
        cell->dims->require_extent(0, 3, position);
        triangles.resize(static_cast<size_t>(cell->n_elements()));
        convert_elements(cell->n_elements(), cell->type(), cell->address(), LONG, triangles.data());
    }
    // VARIOGRAM: [type, range, unused, sill].
    double variogram[4] = {2, 0, 0, 1};
    // The default is model 2 with sill 1; a range of 0 tells s_griddata_kriging::prepare to derive
    // one from the data. A shorter array overrides just the leading entries, so [3] keeps that
    // derived range.
    if (method == GRID_KRIGING) {
        if (c_data* cell = given(arg, KW_VARIOGRAM)) {
            const int32_t position = keyword_position(KW_VARIOGRAM);
            check_numeric(*cell, position);
            check_array(*cell, position);
            const int64_t count = std::min<int64_t>(cell->n_elements(), 4);
            convert_elements(count, cell->type(), cell->address(), DOUBLE, variogram);
            // Written as negated tests so that a NaN fails them too. The type must stay within 1
            // to 4 because it selects one of the four kriging entries: 2.7 gives int32_t(1.7),
            // entry 1.
            if (!(variogram[0] >= 1 && variogram[0] <= 4)) raise_error_arg(E_RANGE, position);
            if (count >= 2 && !(variogram[1] > 0)) raise_error_arg(E_RANGE, position);
            if (count >= 4 && !(variogram[3] > 0)) raise_error_arg(E_RANGE, position);
        }
    }
    int32_t function_type = 0;
    if (c_data* cell = given(arg, KW_FUNCTION_TYPE)) {
        // Truncated before the check, so 4.9 counts as 4 and -0.5 as 0; NaN fails the negated
        // test.
        const double type = std::trunc(to_f8(*cell, keyword_position(KW_FUNCTION_TYPE)));
        if (!(type >= 0 && type <= 4)) raise_error_arg(E_RANGE, keyword_position(KW_FUNCTION_TYPE));
        function_type = int32_t(type);
    }
    double power = 2.0;
    if (c_data* cell = given(arg, KW_POWER)) power = to_f8(*cell, keyword_position(KW_POWER));
    // 0 stands for not given, since a given SMOOTH must be above 0; the radial basis case tests
    // for that.
    double smooth = 0.0;
    if (c_data* cell = given(arg, KW_SMOOTH)) {
        smooth = to_f8(*cell, keyword_position(KW_SMOOTH));
        if (!(smooth > 0)) raise_error_arg(E_RANGE, keyword_position(KW_SMOOTH));
    }

    std::vector<double> xout, yout;
    bool grid = true;
    if (listed) {
        xout = as_doubles(*xout_cell);
        yout = as_doubles(*yout_cell);
        combine_type(result_type, *xout_cell);
        combine_type(result_type, *yout_cell);
        // With GRID, 3 x and 4 y positions give a 3 by 4 matrix; without it they pair up and the
        // surplus is dropped, leaving 3 points.
        grid = grid_flag;
        if (!grid) {
            const size_t n = std::min(xout.size(), yout.size());
            xout.resize(n);
            yout.resize(n);
        }
    } else {
        c_data* delta_cell = given(arg, KW_DELTA);
        std::vector<double> delta = delta_cell ? number_pair(*delta_cell, KW_DELTA) : std::vector<double>{};
        int64_t nx = 25, ny = 25;
        if (c_data* cell = given(arg, KW_DIMENSION)) {
            const int32_t position = keyword_position(KW_DIMENSION);
            check_array(*cell, position);
            check_numeric(*cell, position);
            check_n_elements(*cell, 2, position);
            int64_t extents[2];
            convert_elements(2, cell->type(), cell->address(), LONG64, extents);
            if (extents[0] < 1 || extents[1] < 1) raise_error_arg(E_RANGE, position);
            nx = extents[0];
            ny = extents[1];
        }
        c_data* start_cell = given(arg, KW_START);
        std::vector<double> start = start_cell ? number_pair(*start_cell, KW_START) : std::vector<double>{};
        if (delta_cell) combine_type(result_type, *delta_cell);
        if (start_cell) combine_type(result_type, *start_cell);
        // Tests nx * ny for overflow without forming the product, before anything is sized by it.
        // The extents are at least 1, so the division is defined.
        if (ny > std::numeric_limits<int64_t>::max() / nx) raise_error(E_TOOMANY);
        double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
        for (int64_t i = 0; i < points.n; ++i) {
            xmin = std::min(xmin, points.xi(i));
            xmax = std::max(xmax, points.xi(i));
            ymin = std::min(ymin, points.yi(i));
            ymax = std::max(ymax, points.yi(i));
        }
        // START replaces the lower corner, and the default step then runs from there to the data's
        // maximum. With x from 0 to 12 and 25 columns dx is 0.5 and column 24 lands on 12; a START
        // x of 6 gives 0.25.
        const double x0 = start.empty() ? xmin : start[0];
        const double y0 = start.empty() ? ymin : start[1];
        // A single column or row lies at the start value.
        const double dx = !delta.empty() ? delta[0] : nx > 1 ? (xmax - x0) / double(nx - 1) : 0.0;
        const double dy = !delta.empty() ? delta[1] : ny > 1 ? (ymax - y0) / double(ny - 1) : 0.0;
        xout.resize(static_cast<size_t>(nx));
        yout.resize(static_cast<size_t>(ny));
        for (int64_t i = 0; i < nx; ++i) xout[size_t(i)] = double(i) * dx + x0;
        for (int64_t j = 0; j < ny; ++j) yout[size_t(j)] = double(j) * dy + y0;
    }

    // Where a solver has a prepare(), its points and parameters have to be set first, since
    // prepare() reads them to build the coefficients.
    std::unique_ptr<s_griddata> solver;
    switch (method) {
    case GRID_INVERSE_DISTANCE: {
        auto s = std::make_unique<s_griddata_invdist>();
        s->p = points;
        s->power = power;
        s->smooth = smooth;
        solver = std::move(s);
        break;
    }
    case GRID_NEAREST_NEIGHBOR: {
        auto s = std::make_unique<s_griddata_nearest>();
        s->p = points;
        solver = std::move(s);
        break;
    }
    // These three warn and then run as linear, so they need TRIANGLES as well.
    case GRID_SHEPARDS:
    case GRID_NATURAL_NEIGHBOR:
    case GRID_QUINTIC:
        routine_args::machine_of(arg).warn("this method is not implemented yet, using linear");
        [[fallthrough]];
    case GRID_LINEAR: {
        if (triangles.empty()) triangles_missing(arg);
        auto s = std::make_unique<s_griddata_linear>();
        s->p = points;
        s->triangles = std::move(triangles);
        s->missing = missing;
        s->prepare();
        solver = std::move(s);
        break;
    }
    case GRID_KRIGING: {
        auto s = std::make_unique<s_griddata_kriging>();
        s->p = points;
        s->model = griddata_models[int32_t(variogram[0] - 1.0)].kriging;
        s->range = variogram[1];
        s->sill = variogram[3];
        s->prepare(arg);
        solver = std::move(s);
        break;
    }
    case GRID_RADIAL_BASIS_FUNCTION: {
        auto s = std::make_unique<s_griddata_rbf>();
        s->p = points;
        // The radial functions follow the kriging models in the table: FUNCTION_TYPE 2 is entry 6.
        s->basis = griddata_models[griddata_first_radial + function_type].radial;
        // The basis takes squared distances, so a given SMOOTH is squared to match.
        if (smooth > 0) {
            s->smooth = smooth * smooth;
        } else {
            double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
            for (int64_t i = 0; i < points.n; ++i) {
                xmin = std::min(xmin, points.xi(i));
                xmax = std::max(xmax, points.xi(i));
                ymin = std::min(ymin, points.yi(i));
                ymax = std::max(ymax, points.yi(i));
            }
            // The default is the squared diagonal of the bounding box shared out over the points:
            // a 3 by 4 box with 26 points gives 25 / 25 = 1.
            s->smooth = ((xmax - xmin) * (xmax - xmin) + (ymax - ymin) * (ymax - ymin)) / double(points.n - 1);
        }
        s->prepare(arg);
        solver = std::move(s);
        break;
    }
    case GRID_MIN_CURVATURE: {
        auto s = std::make_unique<s_griddata_min_curv>();
        // Rewrites the coordinate and value vectors in place. points refers to the same memory, so
        // p below sees normalized data. With interleaved input y starts at xs[1].
        griddata_normalize(points.n, points.stride, xs.data(), points.stride == 2 ? xs.data() + 1 : ys.data(),
                           fs.data(), s->params);
        s->p = points;
        s->prepare(arg);
        solver = std::move(s);
        break;
    }
    default: {  // polynomial regression
        if (!(power >= 1 && power <= 3)) raise_error_arg(E_RANGE, keyword_position(KW_POWER));
        auto s = std::make_unique<s_griddata_pol_regr>();
        griddata_normalize(points.n, points.stride, xs.data(), points.stride == 2 ? xs.data() + 1 : ys.data(),
                           fs.data(), s->params);
        s->p = points;
        // The number of powers per axis, counting power 0: POWER 2 gives 3, and 2.5 also gives 3.
        s->order1 = int64_t(std::trunc(power + 1));
        s->prepare(arg);
        solver = std::move(s);
        break;
    }
    }

    const int64_t nx = int64_t(xout.size());
    const int64_t ny = int64_t(yout.size());
    const int64_t total = grid ? nx * ny : nx;
    std::vector<double> out(static_cast<size_t>(total));
    solver->x_positions = xout.data();
    solver->y_positions = yout.data();
    solver->output = out.data();
    solver->nx = nx;
    solver->grid = grid ? 1 : 0;
    // The range counts rows in grid mode and points otherwise, and here covers the whole output in
    // one call.
    solver->evaluate_range(0, grid ? ny : nx);
    solver.reset();
    // The result is made after the evaluation, so an error raised earlier comes before this
    // function has touched it. out holds rows of nx values, hence nx as the first dimension.
    if (grid) arg.result->make_matrix(result_type, nx, ny, true);
    else arg.result->make_vector(result_type, nx, true);
    convert_elements(total, DOUBLE, out.data(), result_type, arg.result->address());
}

}  // namespace tl
