// c_device: one graphics device (WIN, PS, PDF, SVG, Z, NULL). It owns what !D shows, the
// drawing attributes, the coordinate state and one job record. Coordinates of the drawing slots
// are device units with y growing upwards.
#pragma once

#include "graphics/axis_scale.h"
#include "graphics/plot_job.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tl {

class c_data;
class c_font;
class c_session;

enum e_device_kind : int32_t { DEVICE_WIN = 0, DEVICE_PS, DEVICE_PDF, DEVICE_SVG, DEVICE_Z, DEVICE_NULL };

class c_device {
public:
    int32_t kind = DEVICE_WIN;
    int32_t scalable = 0;
    int32_t graphics_function = 3;
    int32_t font_selector = -1;
    int32_t x_size = 0;
    int32_t y_size = 0;
    int32_t retain = 0;
    int32_t transform_active = 0;
    int32_t touched[4] = {0, 0, 0, 0};  // x min, y min, x max, y max in window rows
    double transform[16] = {};
    double inverse_transform[16] = {};
    std::string name;
    std::string file_name;
    s_axis_scale scales[3];
    int32_t decomposed = 0;
    int32_t fill_color = -1;
    int32_t line_color = -1;
    int32_t char_width = 0;
    int32_t char_height = 0;
    int32_t line_style = 0;
    double thickness = 0.0;
    double char_size_factor = 1.0;
    s_plot_job* job = nullptr;
    int32_t resolution = 2540;
    int32_t erase_color = -1;
    int32_t path_depth = 0;
    double last_path_point[2] = {0.0, 0.0};
    c_session* session = nullptr;
    int32_t job_depth = 0;  // 1 while a drawing job runs
    c_font* font = nullptr;  // current font, one of font_list
    int32_t font_standard_index = 35;  // chosen by the DEVICE font keywords
    int32_t font_latin1 = 0;
    int32_t font_kerning = 0;

    explicit c_device(c_session* owner);
    virtual ~c_device();
    c_device(const c_device&) = delete;
    c_device& operator=(const c_device&) = delete;

    // ---- the device interface, slot order ----
    virtual void begin_job() = 0;
    virtual void end_job() = 0;
    virtual std::string help_text() = 0;
    virtual void reset() = 0;
    virtual void set_keyword(int32_t index, c_data* cell) = 0;
    virtual int32_t ready() { return 1; }
    virtual void erase() = 0;
    virtual void copy_area(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t window);
    virtual void clip_rect(double x0, double y0, double x1, double y1) {}
    virtual void clip_polygon(int64_t n, const double* x, const double* y) {}
    virtual void clip_off() {}
    virtual void line_3d(double x0, double y0, double z0, double x1, double y1, double z1);
    virtual void line_2d(double x0, double y0, double z0, double x1, double y1, double z1);
    virtual void draw_line(double x0, double y0, double z0, double x1, double y1, double z1) = 0;
    virtual void fill_quad_3d(const double* x, const double* y, const double* z);
    virtual void fill_quad(const double* x, const double* y, const double* z) = 0;
    virtual void fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                               int32_t outline);
    // Draws the closed outline of n corners in the given line colour (fill_outlined's last step).
    void outline_corners(int64_t n, const double* x, const double* y, const double* z, int32_t outline);
    virtual void fill_polygon(int64_t n, const double* x, const double* y, const double* z) = 0;
    // A device font's text at a device position, size in device units, angle in degrees.
    virtual void draw_text(const c_font& font, const char* text, const double* position, double size, double angle);
    virtual void draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                            int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t hidpi_off,
                            const uint8_t* data) = 0;
    virtual void read_image(int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color, int32_t order,
                            int32_t channel, int32_t hidpi_off, c_data& result);
    virtual void read_cursor(int32_t& x, int32_t& y, int32_t wait_mode);
    virtual void set_cursor(int32_t show, int32_t x, int32_t y);
    virtual void set_color(int32_t line, int32_t fill) = 0;
    virtual void set_linestyle(int32_t style) = 0;
    virtual void set_thickness(double t) = 0;
    virtual void path_begin() {}
    virtual void path_end() {}
    // The next path begun starts its dash pattern `along` device units into it: a curve the plot
    // window cut goes on after the part cut away where the uncut curve would stand.
    virtual void set_dash_phase(double along) {}
    virtual void group_begin() {}
    virtual void group_end() {}
    virtual void close_document() {}

    // Runs a drawing job: the window device through the window's paint call, the others
    // directly.
    virtual void run_job(const std::function<void()>& job) { job(); }

    // ---- coordinates ----
    void data_to_normal(double& x, double& y, double& z) const;
    void transform_3d(double& x, double& y, double& z) const;  // E_NEVER for a divisor of 0
    void data_to_normal_3d(double& x, double& y, double& z) const;
    void normal_to_device(double& x, double& y, double& z) const;
    void data_to_device(double& x, double& y, double& z) const;
    void inverse_transform_3d(double& x, double& y, double& z) const;
    void device_to_normal(double& x, double& y, double& z) const;
    void device_to_data(double& x, double& y, double& z) const;
    // Null switches the transform off; a matrix switches it on with its inverse.
    void set_transform(const double* matrix);
    void compute_inverse();

    // !D's character size and the WIN/Z/NULL reset of !D and !P.
    void reset_common(int32_t flags, int32_t window);
};

// x' = (X size - 1) x + 0.499, likewise y.
void normal_to_pixel(int32_t x_size, int32_t y_size, double& x, double& y);

// E_INVDEVOP while the device runs a job (code called from inside a job, as a tick format
// function, may not draw, switch devices or change settings).
void refuse_during_job(const c_device& device);
// The job record a drawing routine fills: refused during a job, null when the device draws
// nothing, else the record with the values of the last routine released.
s_plot_job* drawing_job_record(c_device& device);

// The device's job: error flag cleared, begin_job, the body, end_job, through run_job; an error
// of the body is kept in the job record and raised again after the job.
void run_device_job(c_device& device, const std::function<void()>& body);

}  // namespace tl
