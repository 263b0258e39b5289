// The URL transfer side's entry table: its routines.
#include "objects/url_class.h"
#include "session/engine_modules.h"
#include "system/parse_url_routines.h"

#include <iterator>

namespace tl {

namespace {

#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "system/url_module.def"
};
#undef TL_ROUTINE

const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), nullptr, nullptr};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(url) { return &tl::entry; }
