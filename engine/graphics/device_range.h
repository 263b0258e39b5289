// The device coordinates every device can take: a square far beyond any page, picture or window
// whose corners still fit the 32-bit integers of the file devices and the fixed point of the
// rasteriser. Lines and polygons that reach farther are cut along themselves to it, so that a
// line toward a far point keeps its direction and no coordinate wraps.
#pragma once

#include "graphics/window_clip.h"

#include <cstdint>

namespace tl {

// Half the side of the square, in device units.
constexpr double device_range_limit = 4194304.0;

// Whether the point lies in the range (false for a coordinate that is not finite).
bool in_device_range(double x, double y);

// The segment cut to the range; false when nothing of it lies there or an end is not finite.
bool cut_to_device_range(double& x0, double& y0, double& x1, double& y1);

// A polygon as a device may draw it: the corners given when all lie in the range, else the part
// of the polygon inside it.
struct s_device_polygon {
    int64_t n = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    c_window_clip::s_polygon cut;
};
// False when nothing of the polygon is left to draw (or a corner is not finite).
bool fit_to_device_range(int64_t n, const double* x, const double* y, s_device_polygon& out);
// The same for a cutting shape of the device's own (a box just around its picture).
bool fit_to_clip(const c_window_clip& clip, int64_t n, const double* x, const double* y, s_device_polygon& out);

// A single coordinate (a text's place, a corner of a clip) moved into the range; NaN gives 0.
double clamp_to_device_range(double v);

}  // namespace tl
