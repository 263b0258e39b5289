// The HDF side's entry table: its routines, and what the session start does for it.
#include "formats/hdf_data.h"
#include "formats/hdf_files.h"
#include "session/engine_modules.h"
#include "session/module_hooks.h"

#include <iterator>

namespace tl {

namespace {

#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "formats/hdf_module.def"
};
#undef TL_ROUTINE

void start(c_session& s) {
    if (module_hooks.hdf_module) module_hooks.hdf_module(s, 0);
}

const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), start, nullptr};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(hdf) { return &tl::entry; }
