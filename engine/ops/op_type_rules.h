// The type rules of the binary tables: the common type of two operands and the types the kernel
// reads. Written once as constexpr functions; each table's rule starts from these and states its
// own exceptions.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "ops/op_tables.h"

namespace tl {

// What a rule decides for one (left, right) pair: the record's three type columns.
struct s_cell_types {
    int32_t result = not_allowed;
    int32_t left_conv = no_conversion;
    int32_t right_conv = no_conversion;
};
struct s_una_cell_types {
    int32_t result = not_allowed;
    int32_t conv = no_conversion;
};

constexpr bool code_is_integer(int t) { return (t >= BYTE && t <= LONG) || t == ULONG64 || t == LONG64; }
constexpr bool code_is_real(int t) { return t == FLOAT || t == DOUBLE; }
constexpr bool code_is_complex(int t) { return t == COMPLEX || t == DCOMPLEX; }
constexpr bool code_is_numeric(int t) { return t >= BYTE && t <= DCOMPLEX; }
constexpr bool code_is_handle(int t) { return t == POINTER || t == OBJREF; }

constexpr int integer_width(int t) {
    switch (t) {
        case BYTE:
        case SBYTE:
            return 1;
        case UINT:
        case INT:
            return 2;
        case ULONG:
        case LONG:
            return 4;
        default:
            return 8;
    }
}

// The common type of a numeric pair (a STRING operand takes the other's type): of two integers
// the wider, the left at equal widths; FLOAT over integers, DOUBLE over integers and FLOAT;
// COMPLEX over integers and FLOAT, COMPLEX with DOUBLE is DCOMPLEX; DCOMPLEX over everything.
// 16 for any other pair, STRING with STRING included.
constexpr int common_type(int l, int r) {
    if (l == STRING && r == STRING) return not_allowed;
    if (l == STRING) return code_is_numeric(r) ? r : not_allowed;
    if (r == STRING) return code_is_numeric(l) ? l : not_allowed;
    if (!code_is_numeric(l) || !code_is_numeric(r)) return not_allowed;
    if (l == DCOMPLEX || r == DCOMPLEX) return DCOMPLEX;
    if (l == COMPLEX || r == COMPLEX) return (l == DOUBLE || r == DOUBLE) ? DCOMPLEX : COMPLEX;
    if (l == DOUBLE || r == DOUBLE) return DOUBLE;
    if (l == FLOAT || r == FLOAT) return FLOAT;
    return integer_width(r) > integer_width(l) ? r : l;
}

// The type one operand is read as beside a common type: a real operand beside a complex common
// type becomes that type's part type (the kernel combines a real with a complex element);
// everything else, STRING included, becomes the common type.
constexpr int kernel_operand_type(int t, int common) {
    if (code_is_complex(common) && t != STRING && !code_is_complex(t))
        return common == COMPLEX ? FLOAT : DOUBLE;
    return common;
}

constexpr int32_t conversion_to(int from, int to) { return from == to ? no_conversion : to; }

// The arithmetic conversion rule, with the table's own result type.
constexpr s_cell_types arithmetic_cell(int l, int r, int result) {
    const int common = common_type(l, r);
    if (common == not_allowed) return {};
    return {result, conversion_to(l, kernel_operand_type(l, common)), conversion_to(r, kernel_operand_type(r, common))};
}

// The same with the result being the common type.
constexpr s_cell_types arithmetic_cell(int l, int r) { return arithmetic_cell(l, r, common_type(l, r)); }

}  // namespace tl
