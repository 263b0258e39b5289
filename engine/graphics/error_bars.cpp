/*
 * Draws points with vertical error bars by running the language's own PLOT, OPLOT and PLOTS
 * procedures on arrays built here. Both entry points cut their arguments to the shortest length,
 * compute the lower and upper bar ends, draw the points through a call frame and pass the same
 * cells to a shared loop that draws the bars. PLOTERR must draw its points first, because that
 * call sets up the coordinate system the bars are placed in. The frames only point at the cells,
 * so the cells must outlive each call.
 */
#include "graphics/error_bars.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot.h"
#include "graphics/plots.h"
#include "ops/bin_op_driver.h"
#include "ops/op_context.h"
#include "system/builtin_call.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tl {

using routine_args::follow;

// The order matters: sp_ploterr asks for PSYM as index 0 and TYPE as index 1, and reports them as
// positions -1 and -2. The null ends the list.
const char* const kw_ploterr[] = {"psym", "type", nullptr};

namespace {

// A frame for a built-in procedure: positional values and keyword slots placed by the callee's
// own keyword names.
class c_call_frame {
public:
    c_call_frame(const c_arg& caller, const char* const* callee_keywords) : names_(callee_keywords) {
        // Starting from the caller's frame carries over its other fields; call() then replaces the
        // argument, keyword and result fields.
        frame_ = caller;
        int32_t n = 0;
        while (callee_keywords && callee_keywords[n]) ++n;
        slots_.assign(n, nullptr);
    }
    void positional(std::initializer_list<c_data*> values) { args_.assign(values); }
    void keyword(const char* lower_name, c_data* value) {
        for (size_t k = 0; k < slots_.size(); ++k)
            if (std::strcmp(names_[k], lower_name) == 0) {
                slots_[k] = value;
                return;
            }
        raise_error_text(E_INTERN, lower_name);
    }
    void call(void (*procedure)(c_arg&)) {
        // The vectors' addresses are taken only now, so positional() and keyword() may come in
        // either order before it.
        frame_.n_args = static_cast<int32_t>(args_.size());
        frame_.args = args_.data();
        frame_.n_keywords = static_cast<int32_t>(slots_.size());
        frame_.keywords = slots_.data();
        frame_.result = nullptr;
        frame_.keyword_names = nullptr;
        procedure(frame_);
    }

private:
    const char* const* names_;
    c_arg frame_{};
    std::vector<c_data*> args_;
    std::vector<c_data*> slots_;
};

// A data argument: an integer or real array.
c_data& data_argument(c_arg& arg, int32_t index) {
    c_data& v = follow(arg.args[index]);
    check_pod(v, index + 1);
    check_array(v, index + 1);
    return v;
}

// The first n elements of an array, in its own type.
void first_elements(c_data& v, int64_t n, c_data& out) {
    out.undef();
    out.make_vector(v.type(), n, true);
    // n must not exceed the element count of v; the callers pass the shortest length of all their
    // arrays.
    std::memcpy(out.address(), v.address(), static_cast<size_t>(n) * type_table[v.type()].size);
}

double element_as_double(c_data& v, int64_t i) {
    double out;
    const char* base = static_cast<const char*>(v.address());
    convert_element(v.type(), base + i * type_table[v.type()].size, DOUBLE, &out);
    return out;
}

// A symbol number read as a number truncated toward zero, 1..10, else E_RANGE naming position.
int32_t symbol_number(c_data& v, int32_t position) {
    double d = std::trunc(to_f8(v, position));
    // The negated test also refuses NaN. 10.9 truncates to 10 and passes, while 0.9 becomes 0 and
    // is refused.
    if (!(d >= 1 && d <= 10)) raise_error_arg(E_RANGE, position);
    return static_cast<int32_t>(d);
}

void long_cell(c_data& cell, int32_t v) { cell.set_long(v); }

// lo = Y - E and hi = Y + E by the language's operators; one PLOTS per bar.
void draw_bars(c_arg& arg, c_data& x, c_data& lo, c_data& hi, int64_t n, c_data* linestyle) {
    for (int64_t i = 0; i < n; ++i) {
        s_scoped_cell bx, by;
        bx.cell.make_vector(DOUBLE, 2, false);
        by.cell.make_vector(DOUBLE, 2, false);
        double* px = static_cast<double*>(bx.cell.address());
        double* py = static_cast<double*>(by.cell.address());
        // Both ends share one x, which makes the bar vertical: x 3, Y 10 and E 2 give the line
        // from (3,8) to (3,12).
        px[0] = px[1] = element_as_double(x, i);
        py[0] = element_as_double(lo, i);
        py[1] = element_as_double(hi, i);
        c_call_frame plots(arg, kw_plots);
        plots.positional({&bx.cell, &by.cell});
        // PLOTERR passes null, which leaves the slot empty as a keyword not given; OPLOTERR passes
        // a cell holding 0.
        if (linestyle) plots.keyword("linestyle", linestyle);
        plots.call(sp_plots);
    }
}

}  // namespace

void sp_ploterr(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_PLOTERR");
    c_session& s = session_of(arg);
    int32_t count = arg.n_args;
    std::vector<c_data*> data;
    for (int32_t i = 0; i < count; ++i) data.push_back(&data_argument(arg, i));
    int32_t psym = 7, type = 0;
    if (c_data* p = keyword_given(arg, 0)) psym = symbol_number(*p, -1);
    if (c_data* t = keyword_given(arg, 1)) {
        double d = std::trunc(to_f8(*t, -2));
        if (!(d >= 0 && d <= 3)) raise_error_arg(E_RANGE, -2);
        type = static_cast<int32_t>(d);
    }
    int64_t n = data[0]->n_elements();
    // Arrays of unequal length are cut to the shortest: 10, 8 and 12 elements leave 8 points.
    for (c_data* d : data) n = std::min(n, d->n_elements());
    if (n < 2) raise_error_number(E_INVSIZE, n);
    s_scoped_cell x, y, e_raw, e, lo, hi, count_cell;
    if (count == 3) {
        first_elements(*data[0], n, x.cell);
        first_elements(*data[1], n, y.cell);
        first_elements(*data[2], n, e_raw.cell);
    } else {
        // With two arguments they are Y and E, and LINDGEN supplies x as 0, 1, up to n - 1.
        first_elements(*data[0], n, y.cell);
        first_elements(*data[1], n, e_raw.cell);
        count_cell.cell.set_long(static_cast<int32_t>(n));
        call_builtin_function(arg, "LINDGEN", {&count_cell.cell}, {}, x.cell);
    }
    // A negative error counts by its size, so MIN of lo and MAX of hi are enough to span the bars.
    call_builtin_function(arg, "ABS", {&e_raw.cell}, {}, e.cell);
    s_op_context& cx = op_context(arg.machine);
    bin_sub(cx, y.cell, e.cell, lo.cell, 1);
    bin_add(cx, y.cell, e.cell, hi.cell, 1);

    s_scoped_cell range, low, high, psym_cell, xtype, ytype;
    range.cell.make_vector(DOUBLE, 2, false);
    double* r = static_cast<double*>(range.cell.address());
    const double* sy = sysvar_doubles(s, "!Y", "RANGE");
    // Equal ends mean that no fixed !Y.RANGE is set. The range then comes from the bar ends, since
    // PLOT is given only Y and would scale to the points alone.
    if (sy[0] == sy[1]) {
        call_builtin_function(arg, "MIN", {&lo.cell}, {}, low.cell);
        call_builtin_function(arg, "MAX", {&hi.cell}, {}, high.cell);
        r[0] = element_as_double(low.cell, 0);
        r[1] = element_as_double(high.cell, 0);
    } else {
        r[0] = sy[0];
        r[1] = sy[1];
    }
    long_cell(psym_cell.cell, psym);
    // TYPE packs two flags: 0 gives two linear axes, 1 a logarithmic y, 2 a logarithmic x, and 3
    // both.
    long_cell(xtype.cell, type / 2);
    long_cell(ytype.cell, type % 2);
    c_call_frame plot(arg, kw_plot);
    plot.positional({&x.cell, &y.cell});
    plot.keyword("psym", &psym_cell.cell);
    plot.keyword("xtype", &xtype.cell);
    plot.keyword("ytype", &ytype.cell);
    plot.keyword("yrange", &range.cell);
    plot.call(sp_plot);
    draw_bars(arg, x.cell, lo.cell, hi.cell, n, nullptr);
}

void sp_oploterr(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_OPLOTERR");
    int32_t count = arg.n_args;
    std::vector<int32_t> data_index;
    int32_t psym_index = -1;
    if (count == 2) {
        data_index = {0, 1};
    } else if (count == 3) {
        // Three arguments can mean two things: an array in third place makes them X, Y, E, and
        // anything else makes them Y, E and a symbol number.
        c_data& third = follow(arg.args[2]);
        if (third.is_array()) data_index = {0, 1, 2};
        else data_index = {0, 1}, psym_index = 2;
    } else {
        if (!follow(arg.args[2]).is_array()) raise_error_arg(E_ARRAY, 3);
        data_index = {0, 1, 2};
        psym_index = 3;
    }
    std::vector<c_data*> data;
    for (int32_t i : data_index) data.push_back(&data_argument(arg, i));
    int32_t psym = 7;
    if (psym_index >= 0) {
        c_data& p = follow(arg.args[psym_index]);
        check_pod(p, psym_index + 1);
        psym = symbol_number(p, psym_index + 1);
    }
    int64_t n = data[0]->n_elements();
    for (c_data* d : data) n = std::min(n, d->n_elements());
    if (n < 2) raise_error_number(E_INVSIZE, n);
    s_scoped_cell x, y, e, lo, hi, count_cell;
    if (data.size() == 3) {
        first_elements(*data[0], n, x.cell);
        first_elements(*data[1], n, y.cell);
        first_elements(*data[2], n, e.cell);
    } else {
        first_elements(*data[0], n, y.cell);
        first_elements(*data[1], n, e.cell);
        count_cell.cell.set_long(static_cast<int32_t>(n));
        call_builtin_function(arg, "LINDGEN", {&count_cell.cell}, {}, x.cell);
    }
    s_op_context& cx = op_context(arg.machine);
    // E keeps its sign here. A negative value swaps lo and hi, which leaves the bar itself the
    // same, and no axis range is derived from them.
    bin_sub(cx, y.cell, e.cell, lo.cell, 1);
    bin_add(cx, y.cell, e.cell, hi.cell, 1);
    s_scoped_cell psym_cell, solid;
    long_cell(psym_cell.cell, psym);
    long_cell(solid.cell, 0);
    c_call_frame oplot(arg, kw_oplot);
    oplot.positional({&x.cell, &y.cell});
    oplot.keyword("psym", &psym_cell.cell);
    oplot.keyword("linestyle", &solid.cell);
    oplot.call(sp_oplot);
    draw_bars(arg, x.cell, lo.cell, hi.cell, n, &solid.cell);
}

}  // namespace tl
