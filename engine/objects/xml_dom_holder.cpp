/*
 * Manages the counted holders that keep Xerces parsers and documents alive, and moves native
 * pointers in and out of named fields of DOM objects. Wrapping a node picks a class, creates the
 * object, fills one field per interface and takes a count on the holder; reading a field later
 * follows the reference to the instance and the tag to its offset. A set of live holders lets the
 * platform teardown delete those whose count never reached 0.
 */
#include "objects/xml_dom_holder.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/executor_services.h"
#include "exec/machine.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/xml_dom_error_handler.h"
#include "objects/xml_platform.h"

#include <cstring>
#include <unordered_set>

namespace tl {

XERCES_CPP_NAMESPACE_USE

namespace {

std::unordered_set<c_vuv_dom*> live_holders;

}  // namespace

void c_vuv_dom::release_all() {
    // A copy is walked because each destructor erases its holder from live_holders, which would
    // invalidate the iteration.
    const std::unordered_set<c_vuv_dom*> left = live_holders;
    for (c_vuv_dom* holder : left) delete holder;
}

c_vuv_dom* c_vuv_dom::create() {
    xml_platform_setup(0);
    static const XMLCh ls[] = {'L', 'S', 0};
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(ls);
    if (!impl) raise_error_text(E_INTERN, "no DOM implementation");
    auto* holder = new c_vuv_dom;
    holder->implementation = impl;
    xml_platform_acquire();
    live_holders.insert(holder);
    xml_platform_on_teardown(release_all);
    return holder;
}

void c_vuv_dom::release() {
    // With two objects the first release takes the count from 2 to 1 and the second, reaching 0,
    // deletes the holder; the caller must not touch it afterwards.
    if (--count <= 0) delete this;
}

// Order matters: the parser and the empty document are released first, and the platform count
// taken by create() is given back last.
c_vuv_dom::~c_vuv_dom() {
    if (parser) parser->release();  // with every document it parsed
    if (empty_document) empty_document->release();
    delete handler;
    live_holders.erase(this);
    xml_platform_release();
}

namespace {

// Accepts the object value or a reference to it, and follows one level. The result points into the
// instance, at its address plus the tag's offset.
uint8_t* field_address(c_data& object, const char* tag) {
    c_data& value = object.is_ref() && object.target ? *object.target : object;
    if (!value.is_defined()) raise_error_cell(E_UNDEF, &value);
    if (!value.is_scalar() || value.type() != OBJREF) raise_error_text(E_SCALAR_TYPE, "OBJREF");
    c_data& instance = global_heap->object_of_value(value);
    if (!instance.is_scalar() || instance.type() != STRUCT || !instance.desc()) raise_error(E_INTERN);
    const int32_t t = instance.desc()->tag_index(global_symbols->intern_cstr(tag, true));
    if (t < 0) raise_error(E_INTERN);
    return static_cast<uint8_t*>(instance.address()) + instance.desc()->tag_view(uint32_t(t)).offset;
}

int64_t class_of_type(int32_t type) {
    static const char* const names[] = {
#define TL_DOM_TYPE(number, name) name,
#include "objects/xml_dom_types.def"
#undef TL_DOM_TYPE
    };
    // Node types start at 1 but names at 0: type 1, an element, takes names[0], and type 12, a
    // notation, names[11]. The entries of the .def list must therefore follow the DOM numbering.
    if (type < 1 || type > 12) raise_error(E_INTERN);
    const int64_t index = class_index_by_name(names[type - 1]);
    if (index < 0) raise_error(E_INTERN);
    return index;
}

bool has_tag(c_data& instance, const char* tag) {
    return instance.desc()->tag_index(global_symbols->intern_cstr(tag, true)) >= 0;
}

// The node seen through each interface its class keeps a field for.
void fill_interfaces(c_data& instance, DOMNode* node) {
    // Fields the class lacks are skipped, whereas dom_set_field alone would raise E_INTERN.
    auto put = [&](const char* tag, const void* p) {
        if (has_tag(instance, tag)) dom_set_field(instance, tag, p);
    };
    put("__NODE__", node);
    // Each interface gets its own converted pointer, because a field is an untyped address that is
    // later cast straight back to that interface, and base addresses within a node can differ. A
    // CDATA section falls through and fills __CDAT__, __CHAR__ and __TEXT__.
    switch (node->getNodeType()) {
    case DOMNode::ELEMENT_NODE: put("__ELEM__", dynamic_cast<DOMElement*>(node)); break;
    case DOMNode::ATTRIBUTE_NODE: put("__ATTR__", dynamic_cast<DOMAttr*>(node)); break;
    case DOMNode::CDATA_SECTION_NODE: put("__CDAT__", dynamic_cast<DOMCDATASection*>(node)); [[fallthrough]];
    case DOMNode::TEXT_NODE:
        put("__CHAR__", dynamic_cast<DOMCharacterData*>(node));
        put("__TEXT__", dynamic_cast<DOMText*>(node));
        break;
    case DOMNode::COMMENT_NODE:
        put("__CHAR__", dynamic_cast<DOMCharacterData*>(node));
        put("__COMM__", dynamic_cast<DOMComment*>(node));
        break;
    case DOMNode::ENTITY_REFERENCE_NODE: put("__EREF__", dynamic_cast<DOMEntityReference*>(node)); break;
    case DOMNode::ENTITY_NODE: put("__ENTI__", dynamic_cast<DOMEntity*>(node)); break;
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
        put("__PROC__", dynamic_cast<DOMProcessingInstruction*>(node));
        break;
    case DOMNode::DOCUMENT_NODE: put("__DOCU__", dynamic_cast<DOMDocument*>(node)); break;
    case DOMNode::DOCUMENT_TYPE_NODE: put("__TYPE__", dynamic_cast<DOMDocumentType*>(node)); break;
    case DOMNode::DOCUMENT_FRAGMENT_NODE: put("__FRAG__", dynamic_cast<DOMDocumentFragment*>(node)); break;
    case DOMNode::NOTATION_NODE: put("__NOTA__", dynamic_cast<DOMNotation*>(node)); break;
    default: raise_error(E_INTERN);
    }
}

}  // namespace

void* dom_field(c_data& object, const char* tag) { return load_native_field(field_address(object, tag)); }

void* dom_field_checked(c_data& object, const char* tag, int32_t position) {
    void* p = naming_argument(position, [&] { return dom_field(object, tag); });
    if (!p) raise_error_arg(E_NULLOBJ, position);
    return p;
}

// Expects the instance structure itself, unlike dom_field, which takes the object reference.
void dom_set_field(c_data& instance, const char* tag, const void* address) {
    const int32_t t = instance.desc()->tag_index(global_symbols->intern_cstr(tag, true));
    if (t < 0) raise_error(E_INTERN);
    store_native_field(static_cast<uint8_t*>(instance.address()) + instance.desc()->tag_view(uint32_t(t)).offset,
                       const_cast<void*>(address));
}

void dom_node_wrap(c_machine& m, c_vuv_dom* holder, DOMNode* node, c_data& result, const char* class_name) {
    if (!node) {
        result.set_null_objref();
        return;
    }
    const int64_t cls = class_name ? class_index_by_name(class_name) : class_of_type(int32_t(node->getNodeType()));
    if (cls < 0) raise_error(E_INTERN);
    // Each call makes a new object, even for a node wrapped before, so two wraps of one node hold
    // two counts.
    c_data& instance = machine_new_object(m, cls, result);
    fill_interfaces(instance, node);
    if (holder) {
        dom_set_field(instance, "__DOM__", holder);
        holder->acquire();
    }
}

void dom_object_make(c_machine& m, c_vuv_dom* holder, const char* class_name, const char* tag, const void* address,
                     c_data& result) {
    if (!address) {
        result.set_null_objref();
        return;
    }
    const int64_t cls = class_index_by_name(class_name);
    if (cls < 0) raise_error(E_INTERN);
    c_data& instance = machine_new_object(m, cls, result);
    dom_set_field(instance, tag, address);
    if (holder) {
        dom_set_field(instance, "__DOM__", holder);
        holder->acquire();
    }
}

}  // namespace tl
