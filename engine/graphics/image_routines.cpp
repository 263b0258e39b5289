/*
 * Shows images on the current graphics device and reads them back, as the routines TV, TVSCL and
 * TVRD. sp_tv starts from the !P and !ORDER settings, lets keywords and arguments replace them,
 * works out place and size, and fills the device's job record; run_device_job then calls draw_tv,
 * which hands the request to the device. sp_tvscl scales the image with BYTSCL and passes it
 * through sp_tv. sf_tvrd uses no job record and reads between begin_job and end_job.
 */
#include "graphics/image_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/float_to_int.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_keywords.h"
#include "graphics/plot_axes.h"
#include "session/session.h"
#include "system/builtin_call.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tl {

using routine_args::follow;

// A name's place here is its slot in the argument frame, so this list and the TV_ enumeration must
// keep the same order. sp_tvscl relies on these slots too.
const char* const kw_tv[] = {"centimeters", "channel", "data", "device", "disable_hidpi_scaling", "inches", "nan",
                             "normal",      "order",   "top",  "true",   "xsize",                 "ysize",  "z",
                             nullptr};
// Must stay in step with the RD_ enumeration in the same way.
const char* const kw_tvrd[] = {"channel", "disable_hidpi_scaling", "order", "true", nullptr};

namespace {

enum { TV_CENTIMETERS, TV_CHANNEL, TV_DATA, TV_DEVICE, TV_DISABLE_HIDPI, TV_INCHES, TV_NAN, TV_NORMAL, TV_ORDER, TV_TOP,
       TV_TRUE, TV_XSIZE, TV_YSIZE, TV_Z };
enum { RD_CHANNEL, RD_DISABLE_HIDPI, RD_ORDER, RD_TRUE };

// Error positions share one number: arguments count from 1, keywords are negative and 0 is
// neither. The added 1 keeps slot 0 apart from 0, so CHANNEL in slot 1 becomes -2.
constexpr int32_t kw(int32_t slot) { return -(slot + 1); }

// On these devices sp_tv scales the picture to a wanted size; on the others it shows one image
// pixel per device pixel.
bool is_file_device(const c_device& d) {
    return d.kind == DEVICE_PS || d.kind == DEVICE_PDF || d.kind == DEVICE_SVG;
}

// An absent keyword means 0, no colour interleave; 1 to 3 give the dimension that holds the three
// colours.
int32_t true_keyword(c_data* c, int32_t slot) {
    if (!c) return 0;
    int32_t t = to_i4_strict(*c, kw(slot));
    if (t < 0 || t > 3) raise_error(E_TRUE);
    return t;
}

// The low byte of a real value truncated toward zero; 0 when the value is not finite.
template <typename T>
uint8_t finite_low_byte(T v) {
    if (!std::isfinite(v)) return 0;
    // The remainder is taken before the integer cast, because a large double would not fit
    // int64_t. 300.7 gives 300, then 44; -1.5 gives -1, then 255.
    return static_cast<uint8_t>(static_cast<int64_t>(std::fmod(std::trunc(static_cast<double>(v)), 256.0)) & 0xff);
}

// The image's pixels as bytes: BYTE and SBYTE as they are, the rest converted into `out`.
const uint8_t* image_bytes(c_data& image, bool nan, c_data& out) {
    int32_t type = image.type();
    if (type == BYTE || type == SBYTE) return static_cast<const uint8_t*>(image.address());
    int64_t n = image.n_elements();
    out.undef();
    out.make_array(BYTE, *image.dims, true);
    uint8_t* o = static_cast<uint8_t*>(out.address());
    const void* src = image.address();
    // Only these types can hold values that are not finite, so other types take the common
    // conversion even with NAN set.
    if (nan && (type == FLOAT || type == DOUBLE || type == COMPLEX || type == DCOMPLEX)) {
        for (int64_t i = 0; i < n; ++i) {
            switch (type) {
                case FLOAT: o[i] = finite_low_byte(static_cast<const float*>(src)[i]); break;
                case DOUBLE: o[i] = finite_low_byte(static_cast<const double*>(src)[i]); break;
                case COMPLEX: {
                    const float* c = static_cast<const float*>(src) + 2 * i;
                    // The pixel is the real part, but an imaginary part that is not finite also
                    // makes it 0.
                    o[i] = std::isfinite(c[1]) ? finite_low_byte(c[0]) : 0;
                    break;
                }
                default: {
                    const double* c = static_cast<const double*>(src) + 2 * i;
                    o[i] = std::isfinite(c[1]) ? finite_low_byte(c[0]) : 0;
                }
            }
        }
        return o;
    }
    convert_elements(n, type, src, BYTE, o);
    return o;
}

// Width and height of the picture by the TRUE interleave; E_INVDIM naming argument 1.
void image_geometry(const c_data& image, int32_t true_color, int32_t& width, int32_t& height) {
    const c_dims& dims = *image.dims;
    uint32_t rank = dims.n_dims;
    // Missing dimensions count as 1, so a vector of 100 becomes a picture 100 wide and 1 high.
    int64_t e[3] = {1, 1, 1};
    for (uint32_t i = 0; i < 3 && i < rank; ++i) e[i] = dims.extent(i);
    // Fails when dimensions past the third add elements: 4 x 5 x 3 x 2 has 120 elements, but the
    // first three extents give 60.
    if (e[0] * e[1] * e[2] != image.n_elements()) raise_error_arg(E_INVDIM, 1);
    int64_t w = 0, h = 0;
    switch (true_color) {
        case 0:
            // A leading dimension of 1 is dropped, so 1 x 640 x 480 is shown as 640 x 480.
            if (rank == 3 && e[0] == 1) w = e[1], h = e[2];
            else w = e[0], h = e[1];
            break;
        case 1:
            // For a picture of 640 x 480, TRUE=1 expects 3 x 640 x 480, TRUE=2 expects 640 x 3 x
            // 480 and TRUE=3 expects 640 x 480 x 3.
            if (e[0] != 3) raise_error_arg(E_INVDIM, 1);
            w = e[1], h = e[2];
            break;
        case 2:
            if (e[1] != 3) raise_error_arg(E_INVDIM, 1);
            w = e[0], h = e[2];
            break;
        default:
            if (e[2] != 3) raise_error_arg(E_INVDIM, 1);
            w = e[0], h = e[1];
    }
    if (w > INT32_MAX || h > INT32_MAX) raise_error_arg(E_INVDIM, 1);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
}

// Gives 0 or 1; a missing or undefined !ORDER counts as 0.
int32_t order_sysvar(c_session& s) {
    c_data* v = s.sysvars.find("!ORDER");
    return v && v->is_defined() ? (to_i4_strict(*v, 0) != 0 ? 1 : 0) : 0;
}

}  // namespace

// The position tells where the channel came from, so the error names the argument or keyword, or
// !P.CHANNEL when it is 0.
int32_t check_channel(int32_t channel, int32_t position) {
    if (channel >= 0 && channel <= 3) return channel;
    if (position == 0) raise_error_text(E_RANGE, "!P.CHANNEL");
    raise_error_arg(E_RANGE, position);
}

// Runs inside the device job. Colour and transform are set before the image is sent, and a null
// transform is passed when T3D is off.
void s_plot_job::draw_tv() {
    c_device& d = *device;
    d.set_color(color, -1);
    d.set_transform(three_d ? t : nullptr);
    const s_image_request& r = image;
    d.draw_image(r.position, r.x, r.y, r.xsize, r.ysize, r.width, r.height, r.true_color, r.order, r.channel,
                 r.disable_hidpi_scaling, r.data);
}

void sp_tv(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TV");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    refuse_during_job(d);
    // A device that is not ready ends the call quietly, before any argument is checked.
    if (!d.ready()) return;

    int32_t color = sysvar_long(s, "!P", "COLOR");
    int32_t channel = sysvar_long(s, "!P", "CHANNEL"), channel_from = 0;
    int32_t three_d = sysvar_long(s, "!P", "T3D");
    int32_t order = order_sysvar(s);

    c_data& img = follow(arg.args[0]);
    if (!img.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_array(img, 1);
    check_numeric(img, 1);

    // A defined keyword replaces !ORDER even when it is 0, so ORDER=0 can switch off a system
    // setting of 1.
    if (c_data* c = keyword_value(arg, TV_ORDER)) order = keyword_is_set(c) ? 1 : 0;
    int32_t hidpi_off = keyword_set(arg, TV_DISABLE_HIDPI) ? 1 : 0;
    int32_t coordinates = COORD_DEVICE;
    {
        const int32_t which = routine_args::exclusive_keyword(arg, {TV_DATA, TV_NORMAL, TV_DEVICE});
        if (which == 0) coordinates = COORD_DATA;
        else if (which == 1) coordinates = COORD_NORMAL;
    }
    double zvalue = 0;
    int32_t z_given = 0;
    if (c_data* c = keyword_present(arg, TV_Z)) {
        zvalue = to_f8(follow(c), kw(TV_Z));
        z_given = 1;
    }
    int32_t true_color = true_keyword(keyword_given(arg, TV_TRUE), TV_TRUE);
    bool nan = keyword_set(arg, TV_NAN);
    if (c_data* c = keyword_given(arg, TV_CHANNEL)) {
        channel = to_i4_strict(*c, kw(TV_CHANNEL));
        channel_from = kw(TV_CHANNEL);
    }
    const int32_t units = routine_args::exclusive_keyword_pair(arg, TV_CENTIMETERS, TV_INCHES);
    // -1 marks a size that was not given. The tests are written as !(size > 0) so that NaN is
    // refused as well.
    double xsize = -1, ysize = -1;
    if (c_data* c = keyword_given(arg, TV_XSIZE)) {
        xsize = to_f8(*c, kw(TV_XSIZE));
        if (!(xsize > 0)) raise_error_arg(E_RANGE, kw(TV_XSIZE));
    }
    if (c_data* c = keyword_given(arg, TV_YSIZE)) {
        ysize = to_f8(*c, kw(TV_YSIZE));
        if (!(ysize > 0)) raise_error_arg(E_RANGE, kw(TV_YSIZE));
    }
    // units is 1 for centimeters and 2 for inches.
    if (units != 0 && (xsize < 0 || ysize < 0))
        raise_error_text(E_KEYCOMB,
                         units == 2 ? "INCHES without XSIZE and YSIZE" : "CENTIMETERS without XSIZE and YSIZE");

    int32_t width = 0, height = 0;
    image_geometry(img, true_color, width, height);

    int32_t position = -1;
    double px = 0, py = 0;
    if (arg.n_args == 2) {
        // Negative positions become 0, because -1 is kept to mean that no position was given.
        position = std::max(0, to_i4_strict(follow(arg.args[1]), 2));
    } else if (arg.n_args >= 3) {
        if (coordinates == COORD_DEVICE) {
            px = to_i4_strict(follow(arg.args[1]), 2);
            py = to_i4_strict(follow(arg.args[2]), 3);
        } else {
            px = to_f8(follow(arg.args[1]), 2);
            py = to_f8(follow(arg.args[2]), 3);
            if (coordinates == COORD_DATA) {
                // Data coordinates need the scaling of axes 0 and 1 from the system variables
                // first. The point is then converted in place and treated as normal, so the code
                // below has no data case for it.
                s_plot_job& job = *d.job;
                job.device = &d;
                plot_axis_scale_from_sysvars(job, 0);
                plot_axis_scale_from_sysvars(job, 1);
                double z = 0;
                d.data_to_normal(px, py, z);
                coordinates = COORD_NORMAL;
            }
        }
        if (arg.n_args == 4) {
            // Read after the CHANNEL keyword, so the fourth argument wins over it. The check below
            // waits until the final value and its source are known.
            channel = to_i4_strict(follow(arg.args[3]), 4);
            channel_from = 4;
        }
    }
    check_channel(channel, channel_from);

    s_image_request r;
    r.position = position;
    r.width = width;
    r.height = height;
    if (!is_file_device(d)) {
        if (coordinates == COORD_NORMAL) {
            r.x = trunc32(d.x_size * px);
            r.y = trunc32(d.y_size * py);
        } else {
            r.x = trunc32(px);
            r.y = trunc32(py);
        }
        // The size is that of the image itself; XSIZE and YSIZE have no effect on these devices.
        r.xsize = width;
        r.ysize = height;
    } else {
        // Numbered positions are not used on file devices, where the image is placed by x and y
        // alone.
        r.position = -1;
        if (coordinates == COORD_NORMAL) px *= d.x_size, py *= d.y_size;
        double x = px, y = py, xs, ys;
        if (units != 0) {
            double cx = sysvar_float(s, "!D", "X_PX_CM"), cy = sysvar_float(s, "!D", "Y_PX_CM");
            // The !D values are pixels per centimeter, so inches need 2.54: at 1000 pixels per
            // centimeter, 2 inches become 5080 pixels. The position is read in the same unit as
            // the size.
            double f = units == 2 ? 2.54 : 1.0;
            x = px * cx * f;
            y = py * cy * f;
            xs = cx * xsize * f;
            ys = cy * ysize * f;
        } else {
            // The largest scale that keeps the proportions and still fits between the position and
            // the far edges. A 200 x 100 image at 0, 0 on a 1000 x 800 page gets min(5, 8) = 5, so
            // 1000 x 500.
            double scale = std::min((d.x_size - px) / width, (d.y_size - py) / height);
            if (coordinates == COORD_NORMAL) {
                // Normal sizes are fractions of the page. The test keeps the -1 of a missing size
                // out of the product, and that side then uses the scale above.
                if (xsize > 0) xsize *= d.x_size;
                if (ysize > 0) ysize *= d.y_size;
            }
            xs = xsize > 0 ? xsize : width * scale;
            ys = ysize > 0 ? ysize : height * scale;
        }
        // Places and sizes out of range are the processor's indefinite value, as before.
        r.x = trunc32(x);
        r.y = trunc32(y);
        r.xsize = trunc32(xs);
        r.ysize = trunc32(ys);
    }
    r.true_color = true_color;
    r.order = order;
    r.channel = channel;
    r.disable_hidpi_scaling = static_cast<uint8_t>(hidpi_off);

    s_plot_job& job = *drawing_job_record(d);
    // Converted bytes go into a cell of the job record, not a local, so the pointer in the request
    // holds while the job runs. It must be set before the request is copied into the job.
    r.data = image_bytes(img, nan, job.cells[CELL_IMAGE]);
    job.image = r;
    job.kind = JOB_TV;
    job.coordinates = coordinates;
    job.color = color;
    job.device = &d;
    job.three_d = three_d;
    // The 16 values of !P.T are copied only when T3D is on, the one case in which draw_tv reads
    // them.
    if (three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    job.zvalue = zvalue;
    job.zvalue_given = z_given;
    run_device_job(d, [&] { job.draw_tv(); });
}

void sp_tvscl(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TVSCL");
    c_data& img = follow(arg.args[0]);
    // Must live until sp_tv returns, since the drawing may read its bytes in place.
    s_scoped_cell scaled;
    call_builtin_function(arg, "BYTSCL", {&img},
                          {{"NAN", keyword_present(arg, TV_NAN)}, {"TOP", keyword_present(arg, TV_TOP)}},
                          scaled.cell);
    // Argument and keyword pointers are copied, so replacing the image and clearing Z leave the
    // caller's frame untouched.
    std::vector<c_data*> positional(arg.args, arg.args + arg.n_args);
    positional[0] = &scaled.cell;
    // TVSCL's keywords are TV's, slot for slot; Z is not passed on.
    std::vector<c_data*> keywords;
    if (arg.keywords) keywords.assign(arg.keywords, arg.keywords + arg.n_keywords);
    if (static_cast<int32_t>(keywords.size()) > TV_Z) keywords[TV_Z] = nullptr;
    c_arg frame = arg;
    frame.args = positional.data();
    // Null rather than an empty array, because keyword_present tests this pointer.
    frame.keywords = keywords.empty() ? nullptr : keywords.data();
    sp_tv(frame);
}

void sf_tvrd(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TVRD");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    refuse_during_job(d);
    d.begin_job();
    // Ends the job on each way out, including an error thrown by the argument checks below.
    struct s_end {
        c_device& d;
        ~s_end() { d.end_job(); }
    } end{d};
    const int32_t w = d.x_size, h = d.y_size;
    int32_t order = order_sysvar(s);
    int32_t channel = sysvar_long(s, "!P", "CHANNEL"), channel_from = 0;
    int32_t x0 = 0, y0 = 0, nx = w, ny = h;
    if (arg.n_args >= 1) {
        x0 = to_i4_strict(follow(arg.args[0]), 1);
        if (x0 < 0 || x0 >= w) raise_error_arg(E_RANGE, 1);
        // Without a width argument the area runs to the edge: x0 = 600 on a device 640 wide leaves
        // 40.
        nx = w - x0;
    }
    if (arg.n_args >= 2) {
        y0 = to_i4_strict(follow(arg.args[1]), 2);
        if (y0 < 0 || y0 >= h) raise_error_arg(E_RANGE, 2);
        ny = h - y0;
    }
    if (arg.n_args >= 3) {
        nx = to_i4_strict(follow(arg.args[2]), 3);
        // Added in 64 bits, since a large requested width would overflow a 32-bit sum and slip
        // past the test.
        if (nx <= 0 || int64_t(x0) + nx > w) raise_error_arg(E_RANGE, 3);
    }
    if (arg.n_args >= 4) {
        ny = to_i4_strict(follow(arg.args[3]), 4);
        if (ny <= 0 || int64_t(y0) + ny > h) raise_error_arg(E_RANGE, 4);
    }
    if (arg.n_args >= 5) {
        channel = to_i4_strict(follow(arg.args[4]), 5);
        channel_from = 5;
    }
    if (c_data* c = keyword_value(arg, RD_ORDER)) order = keyword_is_set(c) ? 1 : 0;
    int32_t hidpi_off = keyword_set(arg, RD_DISABLE_HIDPI) ? 1 : 0;
    int32_t true_color = true_keyword(keyword_given(arg, RD_TRUE), RD_TRUE);
    if (c_data* c = keyword_given(arg, RD_CHANNEL)) {
        // Read after the fifth argument, so here the keyword wins, the reverse of sp_tv.
        channel = to_i4_strict(*c, kw(RD_CHANNEL));
        channel_from = kw(RD_CHANNEL);
    }
    check_channel(channel, channel_from);

    s_scoped_cell picture;
    // A device without a picture (NULL) leaves the result alone: zero bytes of the asked shape.
    if (true_color == 0) picture.cell.make_matrix(BYTE, std::max(nx, 1), std::max(ny, 1), false);
    else {
        // Colour comes first in this array whatever TRUE asks; TRUE=2 and 3 are rearranged after
        // reading. The minimum of 1 keeps the array valid when the device has no size.
        const int64_t extents[3] = {3, std::max(nx, 1), std::max(ny, 1)};
        picture.cell.make_array_extents(BYTE, 3, extents, false);
    }
    d.read_image(x0, y0, nx, ny, true_color, order, channel, hidpi_off, picture.cell);
    if (true_color < 2) {
        arg.result->move(picture.cell);
        return;
    }
    s_scoped_cell permutation;
    permutation.cell.make_vector(LONG, 3, false);
    int32_t* p = static_cast<int32_t*>(permutation.cell.address());
    // Each entry names the source dimension for that place. From 3 x nx x ny, TRUE=2 uses 1, 0, 2
    // for nx x 3 x ny, and TRUE=3 uses 1, 2, 0 for nx x ny x 3.
    p[0] = 1;
    p[1] = true_color == 2 ? 0 : 2;
    p[2] = true_color == 2 ? 2 : 0;
    call_builtin_function(arg, "TRANSPOSE", {&picture.cell, &permutation.cell}, {}, *arg.result);
}

}  // namespace tl
