// The power table. Its cells with an integer exponent hold the block kernels in the two shapes of
// an array base with a scalar exponent; every other kernel of the table is a per-element power.
#include "ops/power_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// Operand classes of the grid: the eight integers, FLOAT, DOUBLE, COMPLEX, DCOMPLEX, STRING.
constexpr int pow_class(int t) {
    if (code_is_integer(t)) return 0;
    switch (t) {
        case FLOAT:
            return 1;
        case DOUBLE:
            return 2;
        case COMPLEX:
            return 3;
        case DCOMPLEX:
            return 4;
        case STRING:
            return 5;
        default:
            return -1;
    }
}

constexpr int32_t base_own = -1;       // the result is the base's own type
constexpr int32_t exponent_rule = -2;  // BYTE, UINT to ULONG; SBYTE, INT to LONG; the rest kept
constexpr int32_t none = no_conversion;

// {result, base conversion, exponent conversion}, rows by base class, columns by exponent class.
constexpr s_cell_types pow_grid[6][6] = {
    {{base_own, none, exponent_rule}, {FLOAT, FLOAT, none}, {DOUBLE, DOUBLE, none},
     {COMPLEX, FLOAT, none}, {DCOMPLEX, DOUBLE, none}, {FLOAT, FLOAT, FLOAT}},
    {{FLOAT, none, exponent_rule}, {FLOAT, none, none}, {DOUBLE, DOUBLE, none},
     {COMPLEX, none, none}, {DCOMPLEX, DOUBLE, none}, {FLOAT, none, FLOAT}},
    {{DOUBLE, none, exponent_rule}, {DOUBLE, none, DOUBLE}, {DOUBLE, none, none},
     {DCOMPLEX, none, DCOMPLEX}, {DCOMPLEX, none, none}, {DOUBLE, none, DOUBLE}},
    {{COMPLEX, none, exponent_rule}, {COMPLEX, none, none}, {DCOMPLEX, DCOMPLEX, none},
     {COMPLEX, none, none}, {DCOMPLEX, DCOMPLEX, none}, {COMPLEX, none, FLOAT}},
    {{DCOMPLEX, none, exponent_rule}, {DCOMPLEX, none, DOUBLE}, {DCOMPLEX, none, none},
     {DCOMPLEX, none, DCOMPLEX}, {DCOMPLEX, none, none}, {DCOMPLEX, none, DOUBLE}},
    {{FLOAT, FLOAT, exponent_rule}, {FLOAT, FLOAT, none}, {DOUBLE, DOUBLE, none},
     {COMPLEX, FLOAT, none}, {DCOMPLEX, DOUBLE, none}, {FLOAT, FLOAT, FLOAT}},
};

constexpr int32_t integer_exponent_type(int e) {
    switch (e) {
        case BYTE:
        case UINT:
            return ULONG;
        case SBYTE:
        case INT:
            return LONG;
        default:
            return none;
    }
}

struct pow_rule {
    static constexpr s_cell_types types(int b, int e) {
        const int bc = pow_class(b), ec = pow_class(e);
        if (bc < 0 || ec < 0) return {};
        s_cell_types t = pow_grid[bc][ec];
        if (t.result == base_own) t.result = b;
        if (t.right_conv == exponent_rule) t.right_conv = integer_exponent_type(e);
        return t;
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        kernel7 k = deferred_bin<op_pow, KL, KR>();
        if constexpr (code_is_integer(KR)) {
            using T = op_tag_t<KL>;
            using E = op_tag_t<KR>;
            k[array_scalar] = &pow_kernel<T, E, array_scalar>;
            k[array_scalar_into_a] = &pow_kernel<T, E, array_scalar_into_a>;
        }
        return k;
    }
};

}  // namespace

constinit const bin_op_table bin_table_pow = build_bin_table<pow_rule>();

}  // namespace tl
