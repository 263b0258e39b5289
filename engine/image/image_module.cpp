// The image-file side's entry table: its routines, and what the session start does for it.
#include "image/image_routines.h"
#include "session/engine_modules.h"
#include "session/module_hooks.h"

#include <iterator>

namespace tl {

namespace {

#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "image/image_module.def"
};
#undef TL_ROUTINE

void start(c_session& s) { start_data_files(s, 1, module_hooks.image_data_files); }

const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), start, nullptr};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(image) { return &tl::entry; }
