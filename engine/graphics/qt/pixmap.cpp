/*
 * Holds an off-screen picture with a painter open for its whole life. The constructor takes device
 * pixels, grab_image logical ones.
 */
#include "graphics/qt/pixmap.h"

#include "graphics/qt/image_memory.h"

namespace tl {

c_pixmap::c_pixmap(int32_t index, int32_t pixel_width, int32_t pixel_height, double ratio, int32_t screen)
    : QPixmap(pixel_width, pixel_height) {
    require_pixmap(*this, pixel_width, pixel_height);
    // Set before the painter opens, which takes its scale from the pixmap at that moment.
    setDevicePixelRatio(ratio);
    kind = DRAWABLE_PIXMAP;
    window_index = index;
    screen_index = screen;
    device_pixel_ratio = ratio;
    own_painter_ = std::make_unique<QPainter>(this);
    require_painter(*own_painter_, qt_image_bytes(pixel_width, pixel_height, 32));
    painter = own_painter_.get();
}

c_pixmap::~c_pixmap() {
    // Ends the painter while the QPixmap base still exists.
    own_painter_.reset();
    painter = nullptr;
}

QImage c_pixmap::grab_image(int32_t gx, int32_t gy, int32_t width, int32_t height) {
    const double r = device_pixel_ratio;
    const QRect rect(scaled_pixels(gx, r), scaled_pixels(gy, r), scaled_pixels(width, r), scaled_pixels(height, r));
    // Copies only for a part; at ratio 2, 100 x 50 at (10, 20) is 200 x 100 at (20, 40).
    QImage image = rect.x() != 0 || rect.y() != 0 || rect.size() != QPixmap::size() ? QPixmap::copy(rect).toImage()
                                                                                      : QPixmap::toImage();
    require_image(image, rect.width(), rect.height(), 32);
    return image;
}

}  // namespace tl
