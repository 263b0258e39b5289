// Extension exports that convert values between type codes.
#include "extension/tlx_exports.h"

#include "convert/convert_drivers.h"
#include "extension/tlx_support.h"

namespace tl {

using tlx_detail::cell_of;

void tlx_data_convert(void* source, int32_t type, void* target) {
    c_data& from = cell_of(source);
    c_data& to = cell_of(target);
    if (!from.is_defined()) {
        to.undef();
        raise_error_text(E_TLX, "ASSOC not allowed here");
    }
    if (type < 0 || type >= UNDEFINED) raise_error(E_INVTYPE);
    // The pair is refused before anything is made (a STRUCT target has no descriptor to make).
    if (type == STRUCT) convert_elements(0, from.type(), nullptr, type, nullptr);
    // Built aside, so that a source that is also the target survives until it is read.
    c_data made;
    try {
        if (from.is_array()) {
            made.make_array(type, *from.dims, false);
            convert_elements(from.dims->count, from.type(), from.address(), type, made.address());
        } else {
            made.set_scalar_zero(type);
            convert_element(from.type(), from.address(), type, made.address());
        }
    } catch (...) {
        made.undef();
        to.undef();
        throw;
    }
    to.move(made);
}

void tlx_convert(int64_t count, int32_t source_type, const void* source, int32_t target_type, void* target) {
    if (!type_has(source_type, TYPE_CONVERTIBLE) || !type_has(target_type, TYPE_CONVERTIBLE))
        raise_error_text(E_TLX, "number or string required");
    convert_elements(count, source_type, source, target_type, target);
}

}  // namespace tl
