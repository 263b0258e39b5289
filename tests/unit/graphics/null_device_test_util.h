// The NULL device without a session: the graphics tests derive from it and override only the calls
// they record.
#pragma once

#include "graphics/device_null.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {

class c_null_device : public c_device_null {
public:
    c_null_device() : c_device_null(nullptr) {}
    // No session: nothing to reset.
    void reset() override {}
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
