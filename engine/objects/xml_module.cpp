// The XML side's entry table: its routines.
#include "objects/xml_dom_document.h"
#include "objects/xml_dom_nodes.h"
#include "objects/xml_dom_traversal.h"
#include "objects/xml_sax_class.h"
#include "session/engine_modules.h"

#include <iterator>

namespace tl {

namespace {

// Keeps just the implementation column of xml_module.def, so a routine's place in the table is its
// place in that list.
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "objects/xml_module.def"
};
#undef TL_ROUTINE

const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), nullptr, nullptr};

}  // namespace

}  // namespace tl

// Hands out a pointer to static data, which the receiver must not free.
TL_MODULE_ENTRY(xml) { return &tl::entry; }
