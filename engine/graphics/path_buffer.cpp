#include "graphics/path_buffer.h"

namespace tl {

namespace {

// A dashed polyline grows to this many points (16 MiB of coordinates) before it goes on as a new
// one that carries the dash phase.
constexpr int32_t most_points = 1 << 20;

}  // namespace

void c_path_buffer::flush(const draw_fn& draw) {
    if (count() >= 2) draw(points_.data(), count());
    points_.clear();
}

void c_path_buffer::add_segment(double x0, double y0, double x1, double y1, double* last, const draw_fn& draw,
                                bool whole) {
    const bool full = count() > (whole ? most_points : capacity) - 1;
    if (points_.empty() || x0 != last[0] || y0 != last[1] || full) {
        flush(draw);
        points_.push_back(x0);
        points_.push_back(y0);
    }
    points_.push_back(x1);
    points_.push_back(y1);
    last[0] = x1;
    last[1] = y1;
}

}  // namespace tl
