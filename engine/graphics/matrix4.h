// 4 x 4 DOUBLE matrices, row-major (element (r, c) at 4r + c), acting on column vectors
// (x, y, z, 1); an operation after the current matrix premultiplies it. Angles in radians.
#pragma once

namespace tl {

using matrix4 = double[16];

void matrix_copy(const double* from, double* to);
void matrix_identity(double* m);
// c = a x b; c may be a or b.
void matrix_multiply4(const double* a, const double* b, double* c);
// Exchanges columns i and j (the inputs are exchanged before the rest of the transformation).
void matrix_swap_columns(double* m, int i, int j);
// Gauss-Jordan with partial pivoting; false (and the identity) for a singular matrix.
bool matrix_invert4(const double* m, double* inverse);

// The matrix helpers' work record: current, scratch and saved matrices.
struct s_transform {
    matrix4 current;
    matrix4 scratch;
    matrix4 saved;

    // current = scratch x current.
    void premultiply_scratch();
    void translate(double tx, double ty, double tz);
    void scale(double sx, double sy, double sz);
    // About X by ax, then Y by ay, then Z by az; a zero angle adds nothing.
    void rotate(double ax, double ay, double az);
    // Scales and moves so that the box's eight transformed corners fill the unit cube.
    void fit_box(const double* x_range, const double* y_range, const double* z_range);
    void fit_unit_cube();
};

}  // namespace tl
