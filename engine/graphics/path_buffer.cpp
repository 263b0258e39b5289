#include "graphics/path_buffer.h"

namespace tl {

void c_path_buffer::append(double x, double y) {
    points_[2 * count_] = x;
    points_[2 * count_ + 1] = y;
    ++count_;
}

void c_path_buffer::flush(const draw_fn& draw) {
    if (count_ >= 2) draw(points_, count_);
    count_ = 0;
}

void c_path_buffer::add_segment(double x0, double y0, double x1, double y1, double* last, const draw_fn& draw) {
    if (x0 != last[0] || y0 != last[1] || count_ > capacity - 1) {
        flush(draw);
        append(x0, y0);
    }
    append(x1, y1);
    last[0] = x1;
    last[1] = y1;
}

}  // namespace tl
