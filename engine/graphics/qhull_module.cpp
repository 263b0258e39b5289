// The triangulation side's entry table: no routines of its own, the two qhull runs as services.
#include "graphics/qhull_run.h"
#include "session/engine_modules.h"

namespace tl {

namespace {

const s_qhull_services qhull_services{qhull_library_delaunay, qhull_library_hull};

const s_module_entry entry{nullptr, 0, nullptr, &qhull_services};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(qhull) { return &tl::entry; }
