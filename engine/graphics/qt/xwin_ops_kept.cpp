/*
 * Wraps one c_xwin_ops in another whose methods each build a guard object and then hand the same
 * arguments to the wrapped one. The guard is the first local of its method, so it is destroyed
 * only after the inner call has returned or thrown. run_job does more than forward: it passes on a
 * lambda that puts a second guard around the caller's job. flags_kept_xwin_ops builds the single
 * wrapper and returns it on every call.
 */
#include "graphics/qt/xwin_ops_kept.h"

#include "graphics/device_xwin.h"
#include "graphics/qt/qt_flags_kept.h"

namespace tl {

namespace {

// An operation added to c_xwin_ops needs an override here too, with the guard declared before the
// forwarded call.
class c_flags_kept_xwin_ops final : public c_xwin_ops {
public:
    explicit c_flags_kept_xwin_ops(c_xwin_ops& inner) : inner_(inner) {}

    void begin_job(c_device_xwin& d) override {
        // The guard must have a name: an unnamed temporary would be destroyed at the end of its
        // own statement, before the inner call ran.
        const c_qt_flags_kept kept;
        inner_.begin_job(d);
    }
    void end_job(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        inner_.end_job(d);
    }
    std::string help_text(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        // The returned string is complete before kept is destroyed, so building it is covered as
        // well.
        return inner_.help_text(d);
    }
    void set_keyword(c_device_xwin& d, int32_t index, c_data* cell) override {
        const c_qt_flags_kept kept;
        inner_.set_keyword(d, index, cell);
    }
    int32_t ready(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        return inner_.ready(d);
    }
    void erase(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        inner_.erase(d);
    }
    void copy_area(c_device_xwin& d, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
                   int32_t window) override {
        const c_qt_flags_kept kept;
        inner_.copy_area(d, sx, sy, w, h, dx, dy, window);
    }
    void clip_rect(c_device_xwin& d, double x0, double y0, double x1, double y1) override {
        const c_qt_flags_kept kept;
        inner_.clip_rect(d, x0, y0, x1, y1);
    }
    void clip_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) override {
        const c_qt_flags_kept kept;
        inner_.clip_polygon(d, n, x, y);
    }
    void clip_off(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        inner_.clip_off(d);
    }
    void draw_line(c_device_xwin& d, double x0, double y0, double x1, double y1) override {
        const c_qt_flags_kept kept;
        inner_.draw_line(d, x0, y0, x1, y1);
    }
    void fill_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) override {
        const c_qt_flags_kept kept;
        inner_.fill_polygon(d, n, x, y);
    }
    void draw_image(c_device_xwin& d, int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize,
                    int32_t columns, int32_t rows, int32_t true_color, int32_t order, int32_t channel,
                    int32_t hidpi_off, const uint8_t* data) override {
        const c_qt_flags_kept kept;
        inner_.draw_image(d, position, x, y, xsize, ysize, columns, rows, true_color, order, channel, hidpi_off,
                          data);
    }
    void read_image(c_device_xwin& d, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color,
                    int32_t order, int32_t channel, int32_t hidpi_off, c_data& result) override {
        const c_qt_flags_kept kept;
        inner_.read_image(d, x0, y0, nx, ny, true_color, order, channel, hidpi_off, result);
    }
    void read_cursor(c_device_xwin& d, int32_t& x, int32_t& y, int32_t wait_mode) override {
        const c_qt_flags_kept kept;
        inner_.read_cursor(d, x, y, wait_mode);
    }
    void set_cursor(c_device_xwin& d, int32_t show, int32_t x, int32_t y) override {
        const c_qt_flags_kept kept;
        inner_.set_cursor(d, show, x, y);
    }
    void set_color(c_device_xwin& d, int32_t line, int32_t fill) override {
        const c_qt_flags_kept kept;
        inner_.set_color(d, line, fill);
    }
    void apply_pen(c_device_xwin& d) override {
        const c_qt_flags_kept kept;
        inner_.apply_pen(d);
    }
    void path_flush(c_device_xwin& d, bool draw) override {
        const c_qt_flags_kept kept;
        inner_.path_flush(d, draw);
    }
    // The job is the engine's own work (coordinates, TICKFORMAT functions): its flags count.
    void run_job(c_device_xwin& d, const std::function<void()>& job) override {
        const c_qt_flags_kept kept;
        // The lambda refers to the caller's job and does not copy it, so inner_ has to run it
        // before this call returns.
        inner_.run_job(d, [&job] {
            // Nested inside kept, and ended as soon as job returns or throws, so what inner_ does
            // after the job is under kept alone again.
            const c_engine_flags_scope engine;
            job();
        });
    }

private:
    // Not owned. It has to outlive the wrapper, which is a static and lasts until the program
    // ends.
    c_xwin_ops& inner_;
};

}  // namespace

c_xwin_ops& flags_kept_xwin_ops(c_xwin_ops& inner) {
    // Bound to the inner of the first call; a later call with another inner still gets this same
    // object.
    static c_flags_kept_xwin_ops ops(inner);
    return ops;
}

}  // namespace tl
