// What a document load reports: each DOM error sets a status bit, keeps its text and calls the
// MSG_WARNING, MSG_ERROR or MSG_FATAL procedure when one was named.
#pragma once

#include "objects/xml_dom_holder.h"

#include <exception>

namespace tl {

class c_vuv_dom::c_error_handler final : public XERCES_CPP_NAMESPACE_QUALIFIER DOMErrorHandler {
public:
    c_machine* machine = nullptr;
    int32_t procedure[3] = {0, 0, 0};   // warning, error, fatal error
    int32_t arguments[3] = {0, 0, 0};
    int32_t status = 0;                 // 1 warning, 2 error, 4 fatal error
    std::string message;
    std::exception_ptr pending;         // an error or signal of a procedure, raised after the load

    bool handleError(const XERCES_CPP_NAMESPACE_QUALIFIER DOMError& error) override;
};

}  // namespace tl
