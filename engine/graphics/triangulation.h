// TRIANGULATE and QHULL: Delaunay triangulations and convex hulls through qhull, with the
// boundary list and the neighbour (connectivity) lists built here.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_triangulate[];
extern const char* const kw_qhull[];

// The Delaunay triangles (3 indices each) of n planar points given point by point; E_INTERN
// "delaunay failed" or "triangulation failed".
void triangulate_points(const double* points, int64_t n, std::vector<int32_t>& triangles);

// n + 1 offsets, then per point its own index and its neighbours: every vertex pair of each
// simplex, in collection order; with planar points given, ordered by angle around their
// centroid (a point with two neighbours keeps the collection order).
std::vector<int32_t> connectivity_list(int64_t n, const std::vector<int32_t>& simplices, int32_t vertices,
                                       const double* points_2d);

void sp_triangulate(c_arg& arg);
void sp_qhull(c_arg& arg);

}  // namespace tl
