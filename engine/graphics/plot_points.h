// Lines, histogram steps and symbols through points already in device coordinates: the data
// drawing shared by PLOT, OPLOT and PLOTS.
#pragma once

#include <cstdint>

namespace tl {

class c_device;
class c_window_clip;

struct s_point_drawing {
    const double* x;
    const double* y;
    const double* z;
    int64_t count;
    int64_t nsum;  // lines join every nsum-th point
    int32_t psym;
    double symbol_size;
    const int32_t* colors;  // per segment and per symbol when more than one
    int64_t n_colors;
    int64_t first_symbol;  // symbols from this point on
    bool symbol_at_every_point;  // else every nsum-th point
    // Null, or the window lines are cut to and outside which no symbol is drawn; only runs of
    // whole segments share a path.
    const c_window_clip* clip;
};

// E_INVSIZE when per-point colours are fewer than the segments or the symbols drawn.
void draw_device_points(c_device& device, const s_point_drawing& p);

}  // namespace tl
