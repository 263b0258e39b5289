// The NULL device: every drawing operation does nothing.
#pragma once

#include "graphics/device.h"

namespace tl {

// The inherited line_3d and fill_quad_3d still convert their points before they reach the empty
// functions here, so a 3-D transform that divides by 0 raises its error on this device too.
class c_device_null : public c_device {
public:
    explicit c_device_null(c_session* owner);

    void begin_job() override {}
    void end_job() override {}
    std::string help_text() override { return "Current graphics device: NULL\n"; }
    void reset() override;
    void set_keyword(int32_t, c_data*) override {}
    void erase() override {}
    void draw_line(double, double, double, double, double, double) override {}
    void fill_quad(const double*, const double*, const double*) override {}
    void fill_polygon(int64_t, const double*, const double*, const double*) override {}
    void draw_image(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t, const uint8_t*) override {}
    // Replaces a base version that raises E_INVDEVOP; the result cell is left untouched.
    void read_image(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, c_data&) override {}
    // Leaves x and y as the caller set them; SP_CURSOR starts both at -1 and so reports a position
    // outside the window.
    void read_cursor(int32_t&, int32_t&, int32_t) override {}
    void set_cursor(int32_t, int32_t, int32_t) override {}
    void set_color(int32_t, int32_t) override {}
    void set_linestyle(int32_t) override {}
    void set_thickness(double) override {}
};

}  // namespace tl
