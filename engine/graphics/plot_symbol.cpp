/*
 * Keeps one process-wide table of eight marker shapes and draws them as line segments or filled
 * polygons. The built-in shapes are copied into slots 1 to 7 when a draw finds its slot empty,
 * while sp_usersym fills slot 8 from routine arguments through the same plot_symbol_define. A
 * shape stays until it is redefined, so a user symbol carries over to later plots. Drawing reads
 * the device's colours and thickness first and sets them back at the end.
 */
#include "graphics/plot_symbol.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/graphics_frame.h"

#include <cmath>
#include <vector>

namespace tl {

using routine_args::follow;

s_plot_symbol plot_symbol_table[8];

const char* const kw_usersym[] = {"color", "fill", "thick", nullptr};

namespace {

struct s_builtin_symbol {
    int32_t count;
    double x[8], y[8];
    uint64_t segments;  // 0: all
    int32_t fill;
};
// In the segments mask, 10 is binary 1010: bits 1 and 3 join vertices 0-1 and 2-3, and the move
// from vertex 1 to 2 is not drawn, which leaves two separate strokes.
constexpr s_builtin_symbol builtin_symbols[7] = {
    {4, {-0.4, 0.4, 0, 0}, {0, 0, -0.4, 0.4}, 10, 0},
    {8, {-0.4, 0.4, 0, 0, -0.3, 0.3, -0.3, 0.3}, {0, 0, -0.4, 0.4, -0.3, 0.3, 0.3, -0.3}, 170, 0},
    {5, {-0.02, 0.02, 0.02, -0.02, -0.02}, {-0.02, -0.02, 0.02, 0.02, -0.02}, 0, 1},
    {5, {-0.3, 0, 0.3, 0, -0.3}, {0, 0.4, 0, -0.4, 0}, 0, 0},
    {4, {-0.4, 0.4, 0, -0.4}, {-0.36, -0.36, 0.36, -0.36}, 0, 0},
    {5, {-0.35, 0.35, 0.35, -0.35, -0.35}, {-0.35, -0.35, 0.35, 0.35, -0.35}, 0, 0},
    {4, {-0.4, 0.4, -0.4, 0.4}, {-0.4, 0.4, 0.4, -0.4}, 10, 0},
};

[[noreturn]] void raise_size_error(int32_t code, int32_t position, int64_t n) {
    c_error e = c_error::with_arg(code, position);
    e.arg_flags |= ERROR_ARG_NUMBER;
    e.number = n;
    throw e;
}

void numeric_array(c_data& v, int32_t position) {
    check_array(v, position);
    check_numeric(v, position);
}

}  // namespace

// k counts from 1, and n must already be within max_symbol_vertices because it is not checked
// here. The segments mask is left alone, so slot 8 keeps its initial all ones and joins each
// vertex to the next.
void plot_symbol_define(int32_t k, const double* x, const double* y, int32_t n, int32_t color, int32_t fill,
                        double thick) {
    s_plot_symbol& r = plot_symbol_table[k - 1];
    for (int32_t i = 0; i < n; ++i) {
        r.x[i] = x[i];
        r.y[i] = y[i];
    }
    r.count = n;
    r.color = color;
    r.fill = fill;
    r.thick = thick;
}

void plot_symbols_init() {
    for (int32_t k = 0; k < 7; ++k) {
        const s_builtin_symbol& b = builtin_symbols[k];
        plot_symbol_define(k + 1, b.x, b.y, b.count, -1, 0, 1.0);
        // A mask of 0 is not copied, since it would draw no segment at all; the slot keeps its
        // all-ones default.
        if (b.segments) plot_symbol_table[k].segments = b.segments;
        plot_symbol_table[k].fill = b.fill;
    }
}

void draw_plot_symbol(c_device& device, double x, double y, double z, double s, int32_t psym) {
    if (psym < 1 || psym > 8) return;
    s_plot_symbol& r = plot_symbol_table[psym - 1];
    // A count of 0 means the slot was never filled. There is nothing to fall back on for the user
    // symbol, so it draws nothing.
    if (r.count == 0) {
        if (psym == 8) return;
        plot_symbols_init();
    }
    double u = device.char_height * device.char_size_factor * s;
    // A user vertex at 1.0 lies 0.3 of the scaled character height from the centre; built-in
    // vertices are used unscaled.
    if (psym == 8) u *= 0.3;
    double vx[max_symbol_vertices], vy[max_symbol_vertices], vz[max_symbol_vertices];
    for (int32_t k = 0; k < r.count; ++k) {
        vx[k] = x + r.x[k] * u;
        vy[k] = y + r.y[k] * u;
        vz[k] = z;
    }
    int32_t line = device.line_color, fill = device.fill_color;
    double thickness = device.thickness;
    device.group_begin();
    device.path_begin();
    // A symbol without a colour of its own takes the plot's, never what an earlier fill left.
    const int32_t c = r.color >= 0 ? r.color : line;
    if (r.fill) {
        device.set_color(c, c);
        device.fill_polygon(r.count, vx, vy, vz);
    } else {
        device.set_color(c, -1);
        // The symbol's own thickness counts only when the device has none above 0.
        if (!(device.thickness > 0)) device.set_thickness(r.thick);
        // Starts at 1 because each segment ends at vertex j, so bit 0 of the mask is never looked
        // at.
        for (int32_t j = 1; j < r.count; ++j)
            if (r.segments >> j & 1) device.draw_line(vx[j - 1], vy[j - 1], vz[j - 1], vx[j], vy[j], vz[j]);
    }
    device.path_end();
    device.group_end();
    device.set_color(-1, fill);
    device.set_color(line, -1);
    device.set_thickness(thickness);
}

void sp_usersym(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_USERSYM");
    std::vector<double> x, y;
    if (arg.n_args == 2) {
        c_data& xv = follow(arg.args[0]);
        c_data& yv = follow(arg.args[1]);
        numeric_array(xv, 1);
        numeric_array(yv, 2);
        int64_t n = xv.n_elements();
        // This bound protects the fixed arrays of the table and of draw_plot_symbol.
        if (n < 1 || n > max_symbol_vertices) raise_size_error(E_INVSIZE, 1, n);
        if (yv.n_elements() != n) raise_size_error(E_INVSIZE, 2, yv.n_elements());
        x.resize(n);
        y.resize(n);
        convert_elements(n, xv.type(), xv.address(), DOUBLE, x.data());
        convert_elements(n, yv.type(), yv.address(), DOUBLE, y.data());
    } else {
        c_data& v = follow(arg.args[0]);
        numeric_array(v, 1);
        uint32_t rank = v.dims->n_dims;
        if (rank > 2) raise_error_arg(E_DIMMANY, 1);
        if (rank < 2) raise_error_arg(E_DIMFEW, 1);
        if (v.dims->extent(0) != 2) raise_size_error(E_INVDIM, 1, v.dims->extent(0));
        int64_t n = v.dims->extent(1);
        if (n < 1 || n > max_symbol_vertices) raise_size_error(E_INVDIM, 1, n);
        std::vector<double> both(2 * n);
        convert_elements(2 * n, v.type(), v.address(), DOUBLE, both.data());
        for (int64_t i = 0; i < n; ++i) {
            // The pairs are interleaved, x before y: a 2 x 3 array gives x from elements 0, 2, 4
            // and y from 1, 3, 5.
            x.push_back(both[2 * i]);
            y.push_back(both[2 * i + 1]);
        }
    }
    int32_t color = -1;
    // The mask keeps 24 bits, so a given colour is never negative and cannot be mistaken for the
    // -1 of "no own colour": -1 becomes 16777215.
    if (c_data* c = keyword_given(arg, 0)) color = to_i4_strict(*c, -1) & 0xffffff;
    int32_t fill = keyword_set(arg, 1) ? 1 : 0;
    double thick = 1.0;
    if (c_data* t = keyword_given(arg, 2)) thick = to_f8(*t, -3);
    // The table is written only after every conversion has succeeded, so an error leaves the
    // previous user symbol in place.
    plot_symbol_define(8, x.data(), y.data(), static_cast<int32_t>(x.size()), color, fill, thick);
}

}  // namespace tl
