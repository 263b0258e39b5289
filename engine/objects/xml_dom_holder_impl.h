// The template part of xml_dom_holder.h.
#pragma once

#include "exec/routine_name_scope.h"
#include "objects/xml_platform.h"

#include <xercesc/util/XMLException.hpp>

namespace tl {

template <class F>
void dom_method(c_arg& arg, const char* name, F&& body) {
    // Created outside the try block, so the routine name is still in force while a handler below
    // raises the translated error. Exceptions of other types pass through untouched.
    c_routine_name_scope scope(arg, name);
    try {
        body();
    } catch (const XERCES_CPP_NAMESPACE_QUALIFIER DOMException& e) {
        raise_xerces_message(e.getMessage());
    } catch (const XERCES_CPP_NAMESPACE_QUALIFIER XMLException& e) {
        raise_xerces_message(e.getMessage());
    }
}

}  // namespace tl
