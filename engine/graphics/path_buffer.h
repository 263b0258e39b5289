// The path buffer of the WIN and Z devices: connected segments collected into polylines of at
// most 1000 points; a gap or a full buffer starts a new polyline at the segment's start. A
// dashed curve's buffer grows instead, so that the curve is one polyline whose pattern the
// rasteriser keeps along its whole length.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tl {

class c_path_buffer {
public:
    static constexpr int32_t capacity = 1000;
    using draw_fn = std::function<void(const double* xy, int32_t n)>;  // n points, x and y interleaved

    // Empties the buffer without drawing.
    void clear() { points_.clear(); }
    // Adds the segment (y already flipped); `last` is the end of the previous one, updated here.
    // With `whole`, a full buffer grows rather than starting a new polyline.
    void add_segment(double x0, double y0, double x1, double y1, double* last, const draw_fn& draw,
                     bool whole = false);
    // Draws what is held (two points or more) and empties the buffer.
    void flush(const draw_fn& draw);
    int32_t count() const { return static_cast<int32_t>(points_.size() / 2); }

private:
    std::vector<double> points_;
};

}  // namespace tl
