// The keyword lists of the XML routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "objects/xml_dom_document.h"
#include "objects/xml_dom_nodes.h"
#include "objects/xml_dom_traversal.h"
#include "objects/xml_sax_class.h"

namespace tl {

const char* const kw_dom_load[] = {"exclude_ignorable_whitespace", "expand_entity_references", "filename",
                                   "msg_error", "msg_fatal", "msg_warning", "quiet", "schema_checking", "string",
                                   "validation_mode", nullptr};
const char* const kw_dom_save[] = {"encoding", "expand_entity_references", "filename", "pretty_print", "string",
                                   nullptr};
const char* const kw_dom_clonenode[] = {"deep", nullptr};
const char* const kw_dom_traversal[] = {"filter_name", "filter_userdata", "what_to_show", nullptr};
const char* const kw_zudavezorar_parsefile[] = {"url", "xml_string", nullptr};

}  // namespace tl
