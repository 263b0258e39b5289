// Structure lookup, output and errors of the session.
#include "tlx_impl.h"

#include <cstdint>

bool tlx::is_struct_defined(const std::string& name) {
    // The lookup also reports an index; it is dropped here.
    int32_t index = 0;
    return tl::tlx_has_struct(name.c_str(), uint32_t(name.size()), &index);
}

// Just the pointer is passed, without the length, so an embedded NUL hides the text after it.
void tlx::print(const std::string& text) { tl::tlx_print(text.c_str()); }
void tlx::print_nl(const std::string& text) { tl::tlx_print_nl(text.c_str()); }

std::string tlx::get_error_msg(const tl::c_error& error) { return tl::tlx_get_error_msg(error); }

void tlx::throw_error(const std::string& text) { tl::tlx_throw_error(text); }
