// c_drawable: what the WIN device draws into, a window or a pixmap, with the window index the
// language chose for it.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace tl {

enum e_drawable_kind : int32_t { DRAWABLE_PIXMAP = 0, DRAWABLE_WINDOW = 1, DRAWABLE_DRAW_WIDGET = 2 };

class c_drawable {
public:
    int32_t kind = DRAWABLE_PIXMAP;
    int32_t retain = 1;
    int32_t window_index = 0;
    int32_t screen_index = 0;
    int32_t pos_x = 0, pos_y = 0;  // position on the screen
    double device_pixel_ratio = 1.0;
    QPainter* painter = nullptr;  // a pixmap's own; a window's running job's

    virtual int32_t get_width() = 0;
    virtual int32_t get_height() = 0;
    virtual void read_cursor(int32_t& x_out, int32_t& y_out, int32_t wait_mode) = 0;
    // Logical pixels in, device pixels out.
    virtual QImage grab_image(int32_t gx, int32_t gy, int32_t width, int32_t height) = 0;
    virtual ~c_drawable() = default;
};

// Pixel counts scaled by a device pixel ratio: value + 0.499999999999999, truncated.
inline int32_t scaled_pixels(double value, double ratio) { return int32_t(value * ratio + 0.499999999999999); }

}  // namespace tl
