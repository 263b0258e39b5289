// Extension exports that validate the names of structure definitions, tags, routines and
// keywords before they reach the engine: identifiers only, returned in upper case.
#include "extension/tlx_exports.h"

#include "compiler/valid_identifier.h"
#include "extension/tlx_support.h"

namespace tl {

namespace {

std::string checked_name(const std::string& name) {
    if (name.empty()) raise_error(E_EMPTY);
    if (!is_identifier(name)) raise_error_text(E_INVNAME, name.data(), name.size());
    return tlx_detail::upper_case(name);
}

std::string checked_named_value(const std::string& name, const void* value) {
    if (!value) raise_error(E_NULLPTR);
    return checked_name(name);
}

}  // namespace

std::string tlx_struct_def_ctor(const std::string& name) { return checked_name(name); }
std::string tlx_struct_def_inherits(const std::string& name) { return checked_name(name); }
std::string tlx_routine_call_ctor(const std::string& name) { return checked_name(name); }

std::string tlx_struct_def_add_field(const std::string& name, const void* value) {
    return checked_named_value(name, value);
}

std::string tlx_routine_call_add_key(const std::string& name, const void* value) {
    return checked_named_value(name, value);
}

}  // namespace tl
