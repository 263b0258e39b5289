// The document holder behind every DOM object and the bridge between DOM objects and Xerces
// nodes. The holder is counted: each object whose __DOM__ names it holds one count, its CLEANUP
// gives it back, and the holder with its parser and documents goes at 0. Node objects keep plain
// addresses into the documents, which stay valid while any object of the holder lives.
#pragma once

#include <xercesc/dom/DOM.hpp>

#include <cstdint>
#include <string>

namespace tl {

class c_arg;
class c_data;
class c_machine;

class c_vuv_dom {
public:
    class c_error_handler;
    class c_filter;

    XERCES_CPP_NAMESPACE_QUALIFIER DOMImplementation* implementation = nullptr;
    XERCES_CPP_NAMESPACE_QUALIFIER DOMLSParser* parser = nullptr;
    XERCES_CPP_NAMESPACE_QUALIFIER DOMDocument* empty_document = nullptr;  // INIT's, without a source
    c_error_handler* handler = nullptr;
    int64_t count = 0;

    static c_vuv_dom* create();
    void acquire() { ++count; }
    void release();
    // Every holder still alive (the session's teardown, after the heap).
    static void release_all();

private:
    c_vuv_dom() = default;
    ~c_vuv_dom();
};

// ---- fields of DOM objects ----
// The address kept in a field of the object (a scalar OBJREF of a DOM class), 0 when unset.
// E_SCALAR_TYPE for another value, E_UNDEF when undefined, E_INTERN for a class without it.
void* dom_field(c_data& object, const char* tag);
void dom_set_field(c_data& instance, const char* tag, const void* address);
// The field, E_NULLOBJ when 0; errors name the object as argument `position` (1 for self).
void* dom_field_checked(c_data& object, const char* tag, int32_t position);

// A new object for the node (its class from its node type, or class_name when given), or a null
// reference for no node. The holder may be null (filter nodes); otherwise it gains a count.
void dom_node_wrap(c_machine& m, c_vuv_dom* holder, XERCES_CPP_NAMESPACE_QUALIFIER DOMNode* node, c_data& result,
                   const char* class_name = nullptr);
// A new object of a DOM class with __DOM__ set (counted) and one more field.
void dom_object_make(c_machine& m, c_vuv_dom* holder, const char* class_name, const char* tag, const void* address,
                     c_data& result);

// Runs a DOM method under its routine name; Xerces exceptions become E_INTERN with their message.
template <class F>
void dom_method(c_arg& arg, const char* name, F&& body);

}  // namespace tl

#include "objects/xml_dom_holder_impl.h"
