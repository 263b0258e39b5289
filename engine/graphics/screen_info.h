// One record per screen as the Qt application found them at its start (device-independent
// pixels).
#pragma once

#include <cstdint>

class QScreen;

namespace tl {

struct s_screen_info {
    int32_t reserved;
    int32_t x, y;
    int32_t width, height;
    int32_t available_x, available_y;
    int32_t available_width, available_height;
    double device_pixel_ratio;
    QScreen* screen;
};

}  // namespace tl
