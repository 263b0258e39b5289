// A device that draws nothing: the graphics tests derive from it and override only the calls they
// record.
#pragma once

#include "graphics/device.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {

class c_null_device : public c_device {
public:
    c_null_device() : c_device(nullptr) {}
    void begin_job() override {}
    void end_job() override {}
    std::string help_text() override { return {}; }
    void reset() override {}
    void set_keyword(int32_t, c_data*) override {}
    void erase() override {}
    void draw_line(double, double, double, double, double, double) override {}
    void fill_quad(const double*, const double*, const double*) override {}
    void fill_polygon(int64_t, const double*, const double*, const double*) override {}
    void draw_image(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t, const uint8_t*) override {}
    void set_color(int32_t, int32_t) override {}
    void set_linestyle(int32_t) override {}
    void set_thickness(double) override {}
};

// A device that records the lines drawn, {x0, y0, x1, y1} each.
class c_line_recorder : public c_null_device {
public:
    std::vector<std::array<double, 4>> lines;
    void draw_line(double x0, double y0, double, double x1, double y1, double) override {
        lines.push_back({x0, y0, x1, y1});
    }
};

}  // namespace tl::test
