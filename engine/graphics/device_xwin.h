// c_device_xwin, the WIN device: windows and pixmaps on the screen. The object and its settings
// live here, so a session can hold its current WIN device without loading Qt; the drawing is
// done on the Qt side (c_xwin_ops), reached on first use.
#pragma once

#include "graphics/device.h"

// Declared rather than included: only a pointer is needed, so users of this header do not need
// Qt's headers.
class QPainter;

namespace tl {

class c_drawable;
// c_xwin_ops names the device in its signatures, while the device's inline methods call
// c_xwin_ops, so one of the two has to be declared ahead.
class c_device_xwin;

// The WIN device's drawing, implemented with Qt; each operation acts on the device given.
class c_xwin_ops {
public:
    virtual ~c_xwin_ops() = default;
    virtual void begin_job(c_device_xwin& d) = 0;
    // Called from the device's end_job only when Qt is loaded. The device clears its drawable
    // right after, so an implementation can still use it here.
    virtual void end_job(c_device_xwin& d) = 0;
    virtual std::string help_text(c_device_xwin& d) = 0;
    // Receives just the keywords that c_device_xwin::set_keyword does not settle itself: the
    // cursor shapes, screen size, window position and setting the graphics function.
    virtual void set_keyword(c_device_xwin& d, int32_t index, c_data* cell) = 0;
    // Zero means the device cannot be drawn on now; ERASE, for one, then returns without doing
    // anything.
    virtual int32_t ready(c_device_xwin& d) = 0;
    virtual void erase(c_device_xwin& d) = 0;
    virtual void copy_area(c_device_xwin& d, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
                           int32_t window) = 0;
    virtual void clip_rect(c_device_xwin& d, double x0, double y0, double x1, double y1) = 0;
    virtual void clip_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) = 0;
    virtual void clip_off(c_device_xwin& d) = 0;
    // Lines and polygons arrive in two dimensions, as the device drops z before forwarding.
    virtual void draw_line(c_device_xwin& d, double x0, double y0, double x1, double y1) = 0;
    // Also serves quadrilaterals, which come with n = 4.
    virtual void fill_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) = 0;
    virtual void draw_image(c_device_xwin& d, int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize,
                            int32_t columns, int32_t rows, int32_t true_color, int32_t order, int32_t channel,
                            int32_t hidpi_off, const uint8_t* data) = 0;
    // The pixels go back through result, which the caller supplies.
    virtual void read_image(c_device_xwin& d, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color,
                            int32_t order, int32_t channel, int32_t hidpi_off, c_data& result) = 0;
    // x and y are outputs.
    virtual void read_cursor(c_device_xwin& d, int32_t& x, int32_t& y, int32_t wait_mode) = 0;
    virtual void set_cursor(c_device_xwin& d, int32_t show, int32_t x, int32_t y) = 0;
    virtual void set_color(c_device_xwin& d, int32_t line, int32_t fill) = 0;
    // Called when line style or thickness changes while a painter is set. The new values are
    // already stored in the device, clamped, and are to be read from there.
    virtual void apply_pen(c_device_xwin& d) = 0;
    // Draws the collected path when asked, then empties the buffer.
    virtual void path_flush(c_device_xwin& d, bool draw) = 0;
    // The job is passed by reference, so it is only sure to exist until this call returns.
    virtual void run_job(c_device_xwin& d, const std::function<void()>& job) = 0;
};

// Most overrides below just pass the device itself on to ops(), so one set of operations can serve
// the devices of several sessions and the state stays in the object. Any override that calls ops()
// brings Qt in on first use. The exceptions are written out in the source file: they store a
// setting first, or do without Qt when it is not loaded.
class c_device_xwin final : public c_device {
public:
    c_drawable* drawable = nullptr;  // from ready or begin_job to end_job
    int32_t hidpi_disabled = 0;      // TL_DISABLE_HIDPI_TV_SCALING at construction
    // Null outside a job. set_linestyle and set_thickness test it to decide whether a pen has to
    // be updated at once.
    QPainter* painter = nullptr;     // the running job's, not owned

    explicit c_device_xwin(c_session* owner);

    void begin_job() override { ops().begin_job(*this); }
    void end_job() override;
    // Describing the device needs the Qt side too, so asking for help on WIN loads it.
    std::string help_text() override { return ops().help_text(*this); }
    void reset() override;
    void set_keyword(int32_t index, c_data* cell) override;
    int32_t ready() override { return ops().ready(*this); }
    void erase() override { ops().erase(*this); }
    void copy_area(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t window) override {
        ops().copy_area(*this, sx, sy, w, h, dx, dy, window);
    }
    void clip_rect(double x0, double y0, double x1, double y1) override { ops().clip_rect(*this, x0, y0, x1, y1); }
    void clip_polygon(int64_t n, const double* x, const double* y) override { ops().clip_polygon(*this, n, x, y); }
    void clip_off() override { ops().clip_off(*this); }
    // The z values are left unnamed because the screen has no use for depth.
    void draw_line(double x0, double y0, double, double x1, double y1, double) override {
        ops().draw_line(*this, x0, y0, x1, y1);
    }
    // The corner count is fixed at four, so x and y must each hold at least four values.
    void fill_quad(const double* x, const double* y, const double*) override { ops().fill_polygon(*this, 4, x, y); }
    void fill_polygon(int64_t n, const double* x, const double* y, const double*) override {
        ops().fill_polygon(*this, n, x, y);
    }
    void draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns, int32_t rows,
                    int32_t true_color, int32_t order, int32_t channel, int32_t hidpi_off,
                    const uint8_t* data) override {
        ops().draw_image(*this, position, x, y, xsize, ysize, columns, rows, true_color, order, channel, hidpi_off,
                         data);
    }
    void read_image(int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color, int32_t order, int32_t channel,
                    int32_t hidpi_off, c_data& result) override {
        ops().read_image(*this, x0, y0, nx, ny, true_color, order, channel, hidpi_off, result);
    }
    void read_cursor(int32_t& x, int32_t& y, int32_t wait_mode) override { ops().read_cursor(*this, x, y, wait_mode); }
    void set_cursor(int32_t show, int32_t x, int32_t y) override { ops().set_cursor(*this, show, x, y); }
    void set_color(int32_t line, int32_t fill) override { ops().set_color(*this, line, fill); }
    // Stores the style clamped; the pen follows at once only during a job, otherwise the stored
    // value waits for the next one.
    void set_linestyle(int32_t style) override;
    void set_thickness(double t) override;
    // Every path_begin needs its path_end, since the collected path is drawn only when the depth
    // returns to zero.
    void path_begin() override;
    void path_end() override;
    void run_job(const std::function<void()>& job) override { ops().run_job(*this, job); }

private:
    // Static because the operations come from the Qt entry and not from this object. It is looked
    // up on each call, so constructing a device does not need Qt.
    static c_xwin_ops& ops();
};

// Line style into 0..5 and thickness to at least 0, as every device stores them.
int32_t clamp_line_style(int32_t style);
double clamp_thickness(double t);

}  // namespace tl
