/*
 * Maps the language's type numbers to internal type codes and picks the floating-point type in
 * which a routine returns its result.
 */
#include "core/type_table.h"

#include "core/error.h"

namespace tl {

int32_t type_from_code(int32_t lang_code) {
    // One unsigned test rejects negative codes too.
    if (uint32_t(lang_code) >= 16u) raise_error_text(E_INVTYPE, "code");
    return lang_code_types[lang_code];
}

int32_t float_result_type(int32_t type, int32_t double_state) {
    if (type_has(type, TYPE_INTEGER)) return double_state > 0 ? DOUBLE : FLOAT;
    // LONG gives FLOAT for 0 or -1; COMPLEX stays COMPLEX unless +1 widens it.
    if (double_state > 0) {
        if (type == FLOAT) return DOUBLE;
        if (type == COMPLEX) return DCOMPLEX;
    } else if (double_state < 0) {
        if (type == DOUBLE) return FLOAT;
        if (type == DCOMPLEX) return COMPLEX;
    }
    return type;
}

}  // namespace tl
