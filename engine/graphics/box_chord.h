// The part inside an axis-parallel box of a segment whose ends both lie outside it (or of a
// polygon whose corners do), taken from the exact line through the two ends as stored: its crossings with the box's sides carry an
// error relative to their own size, however far outside the ends lie. Cutting from one end
// (c_window_clip) is exact only next to an end; a chord between two far ends is not next to
// either.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

// The box [x_lo, x_hi] x [y_lo, y_hi]; points on its border count as inside.
struct s_box {
    double x_lo, y_lo, x_hi, y_hi;
    bool holds(double x, double y) const { return x >= x_lo && x <= x_hi && y >= y_lo && y <= y_hi; }
};

// Both ends outside the box and finite: false when the segment misses the box or only touches
// a corner of it; else the ends moved onto the border, in the segment's direction.
bool box_chord(const s_box& box, double& x0, double& y0, double& x1, double& y1);

// The part inside the box of a polygon of n finite corners (z along): each cut point is taken
// from the exact line of the polygon's side it lies on, so it is exact however far outside the
// corners lie. Empty when fewer than three corners are left.
struct s_box_polygon {
    std::vector<double> x, y, z;
};
void box_polygon(const s_box& box, int64_t n, const double* x, const double* y, const double* z, s_box_polygon& out);

// The y of the line through (x0, y0) and (x1, y1), x0 != x1, where x = c, with an error of a
// few units in the last place of the result.
double line_y_at(double x0, double y0, double x1, double y1, double c);

}  // namespace tl
