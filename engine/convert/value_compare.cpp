/*
 * Prepares operand pairs for comparison in double precision and hashes key values. Both rest on
 * the same idea: numbers of different types meet as doubles, so a key's hash does not depend on
 * its numeric storage type.
 */
#include "convert/value_compare.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/type_table.h"

#include <cstring>

namespace tl {

void promote_pair_double(c_data** pair, c_data& scratch) {
    c_data*& a = pair[0];
    c_data*& b = pair[1];
    int32_t t = promote_types(promote_types(FLOAT, a->type()), b->type());
    if (t == FLOAT || type_has(t, TYPE_INTEGER))
        t = DOUBLE;
    else if (t == COMPLEX)
        t = DCOMPLEX;
    // No common type: the operator itself reports the pair.
    if (t != DOUBLE && t != DCOMPLEX) return;
    if (a->type() == t || b->type() == t) return;
    // Converting one operand is enough to make the pair combine in t, and the shorter one costs
    // less. The name is a reference into pair, so the assignment below changes the caller's
    // pointer; scratch must outlive the use of pair.
    c_data*& smaller = a->n_elements() < b->n_elements() ? a : b;
    convert_value_into(smaller->type(), *smaller, t, scratch);
    smaller = &scratch;
}

namespace {

// The element standing for a key: a scalar's data or a one-element array's element.
const void* key_element(c_data& value) {
    if (value.is_scalar()) return value.address();
    if (value.is_array() && value.dims && value.dims->count == 1) return value.value.block.data;
    raise_error_arg(E_SCALAR, 0);
}

uint32_t hash_doubles(double* parts, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (parts[i] == 0.0) parts[i] = 0.0;  // -0.0 equals 0.0, so it must hash alike
    return hash_padded_words(parts, 8 * n);
}

}  // namespace

uint32_t hash_key(c_data& value) {
    const int32_t type = value.type();
    if (!value.is_defined() || !type_has(type, TYPE_CONVERTIBLE)) raise_error(E_INVTYPE);
    if (type == STRING) {
        const auto* s = static_cast<const c_string<32>*>(key_element(value));
        return hash_words(s->text(), s->length());
    }
    double parts[2];
    if (type == COMPLEX) {
        float c[2];
        std::memcpy(c, key_element(value), sizeof c);
        // Widening float to double is exact, so a COMPLEX key hashes like the DCOMPLEX key of
        // equal parts.
        parts[0] = c[0];
        parts[1] = c[1];
        return hash_doubles(parts, 2);
    }
    if (type == DCOMPLEX) {
        std::memcpy(parts, key_element(value), sizeof parts);
        return hash_doubles(parts, 2);
    }
    // Integers beyond 2^53 may round to the same double and share a hash, so equal hashes do not
    // prove equal keys.
    parts[0] = value.is_scalar() && type == DOUBLE ? value.value.f8 : to_f8(value, 0);
    return hash_doubles(parts, 1);
}

}  // namespace tl
