// The engine's door to qhull: the triangulation side is loaded on the first triangulation or hull.
#include "graphics/qhull_run.h"

#include "session/engine_modules.h"

namespace tl {

namespace {

const s_qhull_services& services() {
    return *static_cast<const s_qhull_services*>(module_entry(MODULE_QHULL).services);
}

}  // namespace

bool qhull_delaunay(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& simplices) {
    return services().delaunay(points, dim, n, simplices);
}

bool qhull_hull(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& vertices) {
    return services().hull(points, dim, n, vertices);
}

}  // namespace tl
