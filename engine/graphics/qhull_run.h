// The one door to the qhull library: Delaunay triangulations and convex hulls of points given
// point by point, returned as point indices. Each run has its own qhull state, a private error
// stream (a temporary file gone before the call returns) and frees all of qhull's memory.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

// Delaunay simplices (dim + 1 indices each, qhull's vertex order, upper-Delaunay facets left
// out). False when qhull fails.
bool qhull_delaunay(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& simplices);

// Vertices of the hull facets, facet by facet (d indices each after triangulation in 3 or more
// dimensions; qhull's own points left out). False when qhull fails.
bool qhull_hull(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& vertices);

// The two above as the triangulation side (lib/libtamrel_qhull.so, linked with qhull) has them;
// the engine's pair loads the side and forwards.
bool qhull_library_delaunay(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& simplices);
bool qhull_library_hull(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& vertices);
struct s_qhull_services {
    bool (*delaunay)(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& simplices);
    bool (*hull)(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& vertices);
};

}  // namespace tl
