/*
 * Builds 4 x 4 transformations by composing elementary ones: translate, scale and rotate each fill
 * the scratch matrix, and premultiply_scratch puts it in front of the current one. fit_box
 * measures where a box lands under the current matrix, then moves and scales through those same
 * steps. No operation resets the current matrix, so a caller has to start it, for instance with
 * matrix_identity, before the first one.
 */
#include "graphics/matrix4.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace tl {

void matrix_copy(const double* from, double* to) { std::memmove(to, from, 16 * sizeof(double)); }

void matrix_identity(double* m) {
    // i % 5 is zero at 0, 5, 10 and 15, the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

void matrix_multiply4(const double* a, const double* b, double* c) {
    // The product is gathered here, so the inputs are still whole when c is one of them.
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = sum;
        }
    matrix_copy(r, c);
}

void matrix_swap_columns(double* m, int i, int j) {
    for (int r = 0; r < 4; ++r) std::swap(m[4 * r + i], m[4 * r + j]);
}

bool matrix_invert4(const double* m, double* inverse) {
    double a[16];
    double b[16];
    // Working on copies leaves m unchanged and lets inverse be the same array as m.
    matrix_copy(m, a);
    matrix_identity(b);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[4 * r + col]) > std::fabs(a[4 * pivot + col])) pivot = r;
        const double p = a[4 * pivot + col];
        if (p == 0.0 || !std::isfinite(p)) {
            matrix_identity(inverse);
            return false;
        }
        if (pivot != col)
            for (int c = 0; c < 4; ++c) {
                std::swap(a[4 * pivot + c], a[4 * col + c]);
                std::swap(b[4 * pivot + c], b[4 * col + c]);
            }
        for (int c = 0; c < 4; ++c) {
            a[4 * col + c] /= p;
            b[4 * col + c] /= p;
        }
        // Clears the column above the pivot as well as below, so a ends as the identity and b as
        // the inverse with no back substitution.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[4 * r + col];
            if (f == 0.0) continue;
            for (int c = 0; c < 4; ++c) {
                a[4 * r + c] -= f * a[4 * col + c];
                b[4 * r + c] -= f * b[4 * col + c];
            }
        }
    }
    matrix_copy(b, inverse);
    return true;
}

void s_transform::premultiply_scratch() {
    matrix_copy(current, saved);
    matrix_multiply4(scratch, saved, current);
}

void s_transform::translate(double tx, double ty, double tz) {
    matrix_identity(scratch);
    scratch[3] = tx;
    scratch[7] = ty;
    scratch[11] = tz;
    premultiply_scratch();
}

void s_transform::scale(double sx, double sy, double sz) {
    matrix_identity(scratch);
    scratch[0] = sx;
    scratch[5] = sy;
    scratch[10] = sz;
    premultiply_scratch();
}

void s_transform::rotate(double ax, double ay, double az) {
    if (ax != 0.0) {
        const double c = std::cos(ax), s = std::sin(ax);
        matrix_identity(scratch);
        scratch[5] = c;
        scratch[6] = -s;
        scratch[9] = s;
        scratch[10] = c;
        premultiply_scratch();
    }
    if (ay != 0.0) {
        const double c = std::cos(ay), s = std::sin(ay);
        matrix_identity(scratch);
        scratch[0] = c;
        scratch[2] = s;
        scratch[8] = -s;
        scratch[10] = c;
        premultiply_scratch();
    }
    if (az != 0.0) {
        const double c = std::cos(az), s = std::sin(az);
        matrix_identity(scratch);
        scratch[0] = c;
        scratch[1] = -s;
        scratch[4] = s;
        scratch[5] = c;
        premultiply_scratch();
    }
}

void s_transform::fit_box(const double* x_range, const double* y_range, const double* z_range) {
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    // The three bits of corner pick the x, y and z ends: corner 5 is binary 101, so x end 1, y end
    // 0, z end 1.
    for (int corner = 0; corner < 8; ++corner) {
        const double p[4] = {x_range[corner & 1], y_range[(corner >> 1) & 1], z_range[(corner >> 2) & 1], 1.0};
        double q[4];
        for (int r = 0; r < 4; ++r)
            q[r] = current[4 * r] * p[0] + current[4 * r + 1] * p[1] + current[4 * r + 2] * p[2] + current[4 * r + 3] * p[3];
        for (int k = 0; k < 3; ++k) {
            // Division by the fourth component allows for a matrix with perspective.
            const double v = q[k] / q[3];
            if (corner == 0 || v < lo[k]) lo[k] = v;
            if (corner == 0 || v > hi[k]) hi[k] = v;
        }
    }
    // A box flat in one direction gets width 1 there, which keeps zero out of the divisions below.
    for (int k = 0; k < 3; ++k)
        if (hi[k] == lo[k]) hi[k] = lo[k] + 1.0;
    // The shift must come first: 2..6 moves to 0..4, and the factor 1/4 then gives 0..1.
    translate(-lo[0], -lo[1], -lo[2]);
    scale(1.0 / (hi[0] - lo[0]), 1.0 / (hi[1] - lo[1]), 1.0 / (hi[2] - lo[2]));
}

void s_transform::fit_unit_cube() {
    const double unit[2] = {0.0, 1.0};
    fit_box(unit, unit, unit);
}

}  // namespace tl
