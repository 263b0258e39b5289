/*
 * Takes a cell's points to pixels on local copies and hands them to the device's fill_outlined.
 * The shaded path pauses at transformed normal coordinates, where the grey is worked out from the
 * cell's diagonals, before it goes on to pixels.
 */
#include "graphics/cell_polygon.h"

#include "graphics/device.h"

#include <algorithm>
#include <cmath>

namespace tl {

// The shade is the square root of the diagonals' cross product seen along z over the product of
// their lengths. A unit square facing the viewer gives 2 / 2, so g is 255 and the colour 0xFFFFFF.
int32_t cell_shade(const double* x, const double* y, const double* z) {
    const double d1[3] = {x[0] - x[2], y[0] - y[2], z[0] - z[2]};
    const double d2[3] = {x[1] - x[3], y[1] - y[3], z[1] - z[3]};
    const double l1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
    const double l2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
    const double v = std::sqrt(std::fabs(d1[0] * d2[1] - d1[1] * d2[0]) / (l1 * l2));
    // Must come before the cast below: converting a NaN to int32_t is undefined.
    if (!(l1 > 0 && l2 > 0) || !std::isfinite(v)) return 0;
    const int32_t g = std::clamp(static_cast<int32_t>(v * 255.999), 0, 255);
    return g * 65793;
}

void draw_outlined_cell(c_device& d, int32_t kind, int32_t n, const double* x, const double* y, const double* z,
                        int32_t fill, int32_t outline) {
    n = std::clamp(n, 3, 4);
    double px[4], py[4], pz[4];
    for (int32_t k = 0; k < n; ++k) {
        px[k] = x[k], py[k] = y[k], pz[k] = z[k];
        if (kind == CELL_POINTS_DATA) d.data_to_device(px[k], py[k], pz[k]);
        else if (kind == CELL_POINTS_NORMAL) d.normal_to_device(px[k], py[k], pz[k]);
        else normal_to_pixel(d.x_size, d.y_size, px[k], py[k]);
    }
    d.fill_outlined(n, px, py, pz, fill, outline);
}

void draw_cell_polygon(c_device& d, int32_t kind, int32_t n, const double* x, const double* y, const double* z,
                       int32_t shade, int32_t color) {
    if (!shade) {
        draw_outlined_cell(d, kind, n, x, y, z, d.fill_color, d.line_color);
        return;
    }
    n = std::clamp(n, 3, 4);
    double px[4], py[4], pz[4];
    for (int32_t k = 0; k < n; ++k) {
        px[k] = x[k], py[k] = y[k], pz[k] = z[k];
        if (kind == CELL_POINTS_DATA) d.data_to_normal_3d(px[k], py[k], pz[k]);
        else if (kind == CELL_POINTS_NORMAL) d.transform_3d(px[k], py[k], pz[k]);
    }
    // A colour given wins; a triangle lacks the second diagonal and gets 0.
    const int32_t c = color >= 0 ? color : (n == 4 ? cell_shade(px, py, pz) : 0);
    for (int32_t k = 0; k < n; ++k) normal_to_pixel(d.x_size, d.y_size, px[k], py[k]);
    d.fill_outlined(n, px, py, pz, c, c);
}

}  // namespace tl
