/*
 * Supplies the shared part of a graphics device: default drawing operations, the coordinate chain
 * and the running of a drawing job. Points go from data to normal coordinates by the axis scales,
 * through the 3-D transform if it is active, then to pixels; the inverse functions undo these
 * steps in reverse. Conversions overwrite their arguments. A drawing routine takes the device's
 * one job record, fills it, then passes its drawing body to run_device_job, which blocks nested
 * jobs through job_depth.
 */
#include "graphics/device.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "graphics/color_table.h"
#include "graphics/device_sysvars.h"
#include "graphics/font.h"
#include "graphics/matrix4.h"

namespace tl {

// The device owns the job record, which points back to it; the destructor deletes it.
c_device::c_device(c_session* owner) : session(owner) {
    matrix_identity(transform);
    matrix_identity(inverse_transform);
    color_table_init();
    job = new s_plot_job;
    job->device = this;
}

c_device::~c_device() {
    delete job;
    free_font_list();
}

void c_device::copy_area(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { raise_error(E_INVDEVOP); }
void c_device::draw_text(const c_font&, const char*, const double*, double, double) { raise_error(E_INVDEVOP); }
void c_device::read_image(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, c_data&) {
    raise_error(E_INVDEVOP);
}
void c_device::read_cursor(int32_t&, int32_t&, int32_t) { raise_error(E_INVDEVOP); }
void c_device::set_cursor(int32_t, int32_t, int32_t) { raise_error(E_INVDEVOP); }

void c_device::line_3d(double x0, double y0, double z0, double x1, double y1, double z1) {
    data_to_device(x0, y0, z0);
    data_to_device(x1, y1, z1);
    draw_line(x0, y0, z0, x1, y1, z1);
}

// Unlike line_3d, this takes normal coordinates and leaves out the 3-D transform; z goes on
// unchanged.
void c_device::line_2d(double x0, double y0, double z0, double x1, double y1, double z1) {
    normal_to_pixel(x_size, y_size, x0, y0);
    normal_to_pixel(x_size, y_size, x1, y1);
    draw_line(x0, y0, z0, x1, y1, z1);
}

void c_device::fill_quad_3d(const double* x, const double* y, const double* z) {
    double dx[4], dy[4], dz[4];
    for (int i = 0; i < 4; ++i) {
        dx[i] = x[i];
        dy[i] = y[i];
        dz[i] = z[i];
        data_to_device(dx[i], dy[i], dz[i]);
    }
    fill_quad(dx, dy, dz);
}

void c_device::fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                             int32_t outline) {
    set_color(-1, fill);
    // Three or four corners of a cell; more where a cell was cut to the plot window.
    const int64_t corners = std::max<int64_t>(n, 3);
    if (corners == 4)
        fill_quad(x, y, z);
    else
        fill_polygon(corners, x, y, z);
    outline_corners(corners, x, y, z, outline);
}

void c_device::outline_corners(int64_t n, const double* x, const double* y, const double* z, int32_t outline) {
    set_color(outline, -1);
    for (int64_t i = 0; i < n; ++i) {
        // The remainder closes the outline: of 4 corners, the last line runs from 3 to 0.
        const int64_t j = (i + 1) % n;
        draw_line(x[i], y[i], z[i], x[j], y[j], z[j]);
    }
}

// ---- coordinates ----

void normal_to_pixel(int32_t x_size, int32_t y_size, double& x, double& y) {
    // The 0.499 lets later truncation round to the nearest pixel, with halves going down: 0.5
    // across 640 pixels gives 319.5 + 0.499 = 319.999, pixel 319, and 1.0 gives 639.499, pixel
    // 639.
    x = double(x_size - 1) * x + 0.499;
    y = double(y_size - 1) * y + 0.499;
}

namespace {

// Multiplies the point by a 4 x 4 matrix stored row by row and divides by the fourth coordinate.
// The three sums go to temporaries because each needs the old x, y and z.
void homogeneous(const double* m, double& x, double& y, double& z) {
    const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (w == 0.0) raise_error_text(E_NEVER, "(a 3-D transform divides by 0)");
    const double tx = m[0] * x + m[1] * y + m[2] * z + m[3];
    const double ty = m[4] * x + m[5] * y + m[6] * z + m[7];
    const double tz = m[8] * x + m[9] * y + m[10] * z + m[11];
    x = tx / w;
    y = ty / w;
    z = tz / w;
}

}  // namespace

void c_device::data_to_normal(double& x, double& y, double& z) const {
    axis_data_to_normal(scales[0], x);
    axis_data_to_normal(scales[1], y);
    axis_data_to_normal(scales[2], z);
}

void c_device::transform_3d(double& x, double& y, double& z) const {
    if (transform_active) homogeneous(transform, x, y, z);
}

void c_device::data_to_normal_3d(double& x, double& y, double& z) const {
    data_to_normal(x, y, z);
    transform_3d(x, y, z);
}

void c_device::normal_to_device(double& x, double& y, double& z) const {
    transform_3d(x, y, z);
    normal_to_pixel(x_size, y_size, x, y);
}

void c_device::data_to_device(double& x, double& y, double& z) const {
    data_to_normal(x, y, z);
    normal_to_device(x, y, z);
}

void c_device::inverse_transform_3d(double& x, double& y, double& z) const {
    if (transform_active) homogeneous(inverse_transform, x, y, z);
}

void c_device::device_to_normal(double& x, double& y, double& z) const {
    x = x / double(x_size - 1);
    y = y / double(y_size - 1);
    inverse_transform_3d(x, y, z);
}

void c_device::device_to_data(double& x, double& y, double& z) const {
    device_to_normal(x, y, z);
    axis_normal_to_data(scales[0], x);
    axis_normal_to_data(scales[1], y);
    axis_normal_to_data(scales[2], z);
}

// Null clears just the flag and leaves both matrices as they are. The inverse is computed from the
// member copy, so the copy must come first.
void c_device::set_transform(const double* matrix) {
    if (!matrix) {
        transform_active = 0;
        return;
    }
    transform_active = 1;
    matrix_copy(matrix, transform);
    compute_inverse();
}

void c_device::compute_inverse() { matrix_invert4(transform, inverse_transform); }

// The name and character sizes must be set before this call, as a derived constructor does, since
// they are copied into !D here.
void c_device::reset_common(int32_t flags, int32_t window) {
    x_size = 640;
    y_size = 512;
    decomposed = 1;
    c_session& s = *session;
    set_sysvar_text(s, "!D", "NAME", name.c_str());
    set_device_sizes(s, x_size, y_size);
    set_sysvar_long(s, "!D", "X_CH_SIZE", char_width);
    set_sysvar_long(s, "!D", "Y_CH_SIZE", char_height);
    set_sysvar_float(s, "!D", "X_PX_CM", 40.0f);
    set_sysvar_float(s, "!D", "Y_PX_CM", 40.0f);
    set_sysvar_long(s, "!D", "N_COLORS", 16777216);
    set_sysvar_long(s, "!D", "TABLE_SIZE", 256);
    set_sysvar_long(s, "!D", "WINDOW", window);
    set_sysvar_long(s, "!D", "FLAGS", flags);
    set_sysvar_double(s, "!D", "SCALE_FACTOR", 1.0);
    set_sysvar_long(s, "!P", "BACKGROUND", 0);
    set_sysvar_long(s, "!P", "COLOR", 16777215);
}

void refuse_during_job(const c_device& device) {
    if (device.job_depth > 0) raise_error(E_INVDEVOP);
}

s_plot_job* drawing_job_record(c_device& device) {
    refuse_during_job(device);  // a job's record and painter belong to the running job
    if (!device.ready()) return nullptr;
    device.job->release_values();
    return device.job;
}

// An error of the body must not pass through run_job, which may be a window's paint call. It is
// caught inside, end_job and release_values still run, and a copy is thrown once run_job has
// returned. An error from begin_job takes the same way.
void run_device_job(c_device& device, const std::function<void()>& body) {
    refuse_during_job(device);
    s_plot_job& job = *device.job;
    // Counts the job down again even when run_job itself throws; otherwise refuse_during_job would
    // refuse the device from then on.
    struct s_depth {
        c_device& d;
        explicit s_depth(c_device& device) : d(device) { ++d.job_depth; }
        ~s_depth() { --d.job_depth; }
        s_depth(const s_depth&) = delete;
        s_depth& operator=(const s_depth&) = delete;
    } depth(device);
    // An error left by an earlier job would otherwise be thrown again at the end of this one.
    job.clear_error();
    device.run_job([&] {
        try {
            device.begin_job();
            body();
        } catch (const c_error& e) {
            job.error_flag = 1;
            job.stored_error = e;
        }
        device.end_job();
        job.release_values();
    });
    if (job.error_flag) throw c_error(job.stored_error);
}

}  // namespace tl
