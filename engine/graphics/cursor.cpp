/*
 * Reads or moves the pointer of the current device for SP_CURSOR and SP_TVCRS. Both settle the
 * coordinate system from the keywords first, refuse to work while a drawing job runs, and bracket
 * the device calls in s_cursor_job. Reading goes from pixels through normal coordinates, undoing
 * an active 3-D transform, to data; placing goes the other way, down to whole pixels. For data
 * coordinates the axis scales must be rebuilt from the system variables before the device's scales
 * are used.
 */
#include "graphics/cursor.h"

#include "convert/cell_access.h"
#include "convert/float_to_int.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/axis_scale.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_axes.h"
#include "graphics/plot_keywords.h"

#include <cmath>
#include <string>

namespace tl {

using routine_args::follow;

const char* const kw_cursor[] = {"change", "data", "device", "down", "normal", "nowait", "up", "wait", nullptr};
const char* const kw_tvcrs[] = {"data", "device", "normal", "t3d", "z", nullptr};

namespace {

// The values are positions in kw_cursor, so a keyword added to that table must be added here at
// the same place.
enum { CU_CHANGE, CU_DATA, CU_DEVICE, CU_DOWN, CU_NORMAL, CU_NOWAIT, CU_UP, CU_WAIT };
enum { TC_DATA, TC_DEVICE, TC_NORMAL, TC_T3D, TC_Z };

// The device's job brackets the cursor calls; end_job also after an error.
struct s_cursor_job {
    c_device& d;
    explicit s_cursor_job(c_device& device) : d(device) { d.begin_job(); }
    ~s_cursor_job() { d.end_job(); }
    s_cursor_job(const s_cursor_job&) = delete;
    s_cursor_job& operator=(const s_cursor_job&) = delete;
};

// One of three coordinate keywords (0 data, 1 normal, 2 device), or the fallback.
int32_t coordinate_choice(c_arg& arg, int32_t data, int32_t normal, int32_t device, int32_t fallback) {
    const int32_t which = routine_args::exclusive_keyword(arg, {data, normal, device});
    return which < 0 ? fallback : which;
}

void axis_scales_from_sysvars(c_device& d) {
    s_plot_job& job = *d.job;
    job.device = &d;
    for (int32_t a = 0; a < 3; ++a) plot_axis_scale_from_sysvars(job, a);
}

}  // namespace

void sp_cursor(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_CURSOR");
    // Wait modes 0..4 in keyword order NOWAIT, WAIT, CHANGE, DOWN, UP.
    static constexpr int32_t modes[5] = {CU_NOWAIT, CU_WAIT, CU_CHANGE, CU_DOWN, CU_UP};
    // The result is a position in modes and so already the wait mode: CHANGE is entry 2 and gives
    // mode 2. Below 0 means no such keyword, and mode 1 applies.
    const int32_t by_keyword = routine_args::exclusive_keyword(arg, modes);
    const int32_t system = coordinate_choice(arg, CU_DATA, CU_NORMAL, CU_DEVICE, 1);
    int32_t mode = by_keyword < 0 ? 1 : by_keyword;
    if (arg.n_args == 3) {
        const int32_t given = to_i4_strict(follow(arg.args[2]), 3);
        // A keyword and a third argument may both be given if they agree: WAIT with 1 passes, WAIT
        // with 0 is an error.
        if (by_keyword >= 0 && given != by_keyword)
            raise_keyword_argument_clash(routine_args::keyword_name(arg, modes[by_keyword]).c_str(),
                                         "the wait argument");
        mode = given;
    }
    c_device& d = current_device(session_of(arg));
    refuse_during_job(d);
    // A device without a pointer (NULL) reports none: as outside a window.
    int32_t x = -1, y = -1;
    {
        s_cursor_job job(d);
        d.set_cursor(1, -1, -1);
        d.read_cursor(x, y, mode);
    }
    c_data& xo = follow(arg.args[0]);
    c_data& yo = follow(arg.args[1]);
    if (system == 2) {
        xo.set_long(x);
        yo.set_long(y);
        return;
    }
    // Dividing by size - 1 puts the last pixel at 1: in 640 columns, 639 gives 1.0. The start
    // value -1 is converted too and gives -1/639, just outside 0..1.
    double nx = static_cast<double>(x) / (d.x_size - 1), ny = static_cast<double>(y) / (d.y_size - 1), nz = 0;
    if (d.transform_active) d.inverse_transform_3d(nx, ny, nz);
    if (system == 0) {
        axis_scales_from_sysvars(d);
        axis_normal_to_data(d.scales[0], nx);
        axis_normal_to_data(d.scales[1], ny);
    }
    xo.set_double(nx);
    yo.set_double(ny);
}

void sp_tvcrs(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TVCRS");
    const int32_t system = coordinate_choice(arg, TC_DATA, TC_NORMAL, TC_DEVICE, 2);
    double z = 0;
    if (c_data* c = keyword_given(arg, TC_Z)) z = to_f8(*c, -(TC_Z + 1));
    (void)keyword_set(arg, TC_T3D);  // read; the device's own 3-D state decides
    c_device& d = current_device(session_of(arg));
    refuse_during_job(d);
    s_cursor_job job(d);
    if (arg.n_args == 0) {
        d.set_cursor(0, -1, -1);
        return;
    }
    if (arg.n_args == 1) {
        d.set_cursor(to_i4_strict(follow(arg.args[0]), 1), -1, -1);
        return;
    }
    int32_t px = 0, py = 0;
    if (system == 2) {
        px = to_i4_strict(follow(arg.args[0]), 1);
        py = to_i4_strict(follow(arg.args[1]), 2);
    } else {
        double x = to_f8(follow(arg.args[0]), 1), y = to_f8(follow(arg.args[1]), 2), zz = z;
        if (system == 0) {
            axis_scales_from_sysvars(d);
            d.data_to_device(x, y, zz);
        } else {
            d.normal_to_device(x, y, zz);
        }
        // normal_to_pixel, the last step of both conversions, adds 0.499, so cutting off the
        // fraction rounds to the nearest pixel.
        px = trunc32(x);
        py = trunc32(y);
    }
    // The row is counted from the opposite edge: with 512 rows, py 0 is passed as 511.
    d.set_cursor(1, px, d.y_size - 1 - py);
}

}  // namespace tl
