// Lines, histogram steps and symbols through points already in device coordinates: the data
// drawing shared by PLOT, OPLOT and PLOTS.
#pragma once

#include "graphics/box_chord.h"

#include <cstdint>

namespace tl {

class c_device;
class c_window_clip;

// The points as they were before the map to device units (data, or its log10 on a log axis,
// normal or device coordinates), with that map and the window there. In device units a far
// point already carries the rounding of the map, so a segment whose ends both lie beyond the
// device range is cut here instead, where its crossings are exact however far out the ends lie.
struct s_point_source {
    const double* x;
    const double* y;
    const double* z;
    s_box window;
    // To normal coordinates per axis, then the device's own map to device units.
    double slope[3], offset[3];
    const c_device* device;
};

// The map of points given in data (coordinates 0), normal (1) or device units (3); the points
// are set apart.
s_point_source point_source_map(const c_device& device, int32_t coordinates);
// A value given in those units as the source holds it (data on a log axis by its log10).
double source_units(const c_device& device, int32_t coordinates, int32_t axis, double v);
// A point of the source in device units.
void source_to_device(const s_point_source& s, double& x, double& y, double& z);

// The window of lines drawn without the plot window's cut: a square of half the device range,
// in source units, so that what is cut there reaches the device whole; false with a 3-D
// transform (no box in source units is that square) or an axis of no extent.
bool set_device_square_window(s_point_source& s);

// The plot window in axis units (data, or its log10 on a log axis), or in normal coordinates;
// false when an axis has an empty range (the window is then the whole device).
bool plot_window_box(const c_device& device, bool normal, s_box& box);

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
    // Null, or where segments with both ends beyond the device range are cut (to the window also
    // for a device that clips by itself; to a square of the device range for lines not cut to
    // the window).
    const s_point_source* source = nullptr;
};

// E_INVSIZE when per-point colours are fewer than the segments or the symbols drawn.
void draw_device_points(c_device& device, const s_point_drawing& p);

}  // namespace tl
