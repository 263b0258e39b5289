// CONTOUR: contour lines or filled bands of a grid (every cell split into four triangles around
// its centre) or of scattered points over a triangulation, inside the box of axes.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_contour[];

// Which of the ten cases a triangle is, by the classes (0 below, 1 on, 2 above the level) of its
// first corner A, its centre C and its second corner B.
int32_t contour_case(int32_t class_a, int32_t class_c, int32_t class_b);

// Where the level crosses between two vertices with differences dp and dq from it.
double contour_crossing(double dp, double dq, double cp, double cq);

// A triangle's piece of contour: the segment (line mode) or the polygon at or above the level
// (fill mode), as up to four points. Vertex order A, C, B.
struct s_contour_piece {
    int32_t n = 0;
    double x[4], y[4];
};
// With `exact`, each crossing is taken from the exact line through its vertices' values, so it is
// exact however far out the vertices lie (the plain formula loses the vertices' size of it).
void contour_triangle(const double* x, const double* y, const double* value, double level, bool fill,
                      s_contour_piece& out, bool exact = false);

void sp_contour(c_arg& arg);

}  // namespace tl
