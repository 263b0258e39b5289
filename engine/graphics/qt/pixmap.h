// c_pixmap: an off-screen drawable (WINDOW,/PIXMAP) in device pixels of the primary screen's
// ratio, with its own painter for its whole life.
#pragma once

#include "graphics/qt/drawable.h"

#include <QPixmap>

#include <memory>

namespace tl {

class c_pixmap final : public QPixmap, public c_drawable {
public:
    c_pixmap(int32_t index, int32_t pixel_width, int32_t pixel_height, double ratio, int32_t screen);
    ~c_pixmap() override;

    int32_t get_width() override { return scaled_pixels(QPixmap::width() / device_pixel_ratio, 1.0); }
    int32_t get_height() override { return scaled_pixels(QPixmap::height() / device_pixel_ratio, 1.0); }
    void read_cursor(int32_t&, int32_t&, int32_t) override {}
    QImage grab_image(int32_t gx, int32_t gy, int32_t width, int32_t height) override;

private:
    std::unique_ptr<QPainter> own_painter_;
};

}  // namespace tl
