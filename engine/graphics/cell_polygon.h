// One cell of three or four points drawn through the device's fill_outlined slot, optionally
// shaded by how squarely it faces the viewer. Used by SURFACE, SHADE_SURF and CONTOUR.
#pragma once

#include <cstdint>

namespace tl {

class c_device;

enum e_cell_points : int32_t { CELL_POINTS_DATA = 0, CELL_POINTS_NORMAL = 1, CELL_POINTS_TRANSFORMED = 2 };

// The grey colour (g in each 8-bit channel) of a cell of four transformed points; 0 for a cell
// whose diagonals have no length or whose shade is not finite.
int32_t cell_shade(const double* x, const double* y, const double* z);

// kind: how the points are given; shade 0 or 1; colour -1 or a colour value. Unshaded, the cell
// takes the device's current fill and line colours.
void draw_cell_polygon(c_device& d, int32_t kind, int32_t n, const double* x, const double* y, const double* z,
                       int32_t shade, int32_t color);

// An unshaded cell filled and outlined in the colours given, whatever the device holds as its
// current colours (a device may track one colour for both, or keep one an earlier routine left).
void draw_outlined_cell(c_device& d, int32_t kind, int32_t n, const double* x, const double* y, const double* z,
                        int32_t fill, int32_t outline);

}  // namespace tl
