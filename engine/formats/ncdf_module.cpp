// The netCDF side's entry table: its routines, and the tag names the session start interns.
#include "formats/ncdf_attributes.h"
#include "formats/ncdf_files.h"
#include "formats/ncdf_variables.h"
#include "session/engine_modules.h"
#include "session/module_hooks.h"

#include <iterator>

namespace tl {

namespace {

#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "formats/ncdf_module.def"
};
#undef TL_ROUTINE

void start(c_session& s) {
    if (module_hooks.ncdf_module) module_hooks.ncdf_module(s, 0);
}

const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), start, nullptr};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(ncdf) { return &tl::entry; }
