// The unary tables of negation, NOT, ~, ABS, the ROUND family, REAL_PART, IMAGINARY, SIGNUM and CONJ.
#include "ops/unary_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

constexpr s_una_cell_types own(int t) { return {t, no_conversion}; }

// Numbers keep their type; a STRING is read as FLOAT.
constexpr s_una_cell_types own_or_string_as_float(int t) {
    if (code_is_numeric(t)) return own(t);
    if (t == STRING) return {FLOAT, FLOAT};
    return {};
}

struct neg_rule {
    static constexpr s_una_cell_types types(int t) { return own_or_string_as_float(t); }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (code_is_complex(KT)) return deferred_una<op_neg, KT>();
        else return &neg_kernel<op_tag_t<KT>>;
    }
};

struct bit_not_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_integer(t) || code_is_real(t)) return own(t);
        if (code_is_handle(t)) return {BYTE, no_conversion};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() { return &bit_not_kernel<op_tag_t<KT>>; }
};

struct log_not_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_numeric(t) || t == STRING || code_is_handle(t)) return {BYTE, no_conversion};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (code_is_handle(KT)) return &bit_not_kernel<op_tag_t<KT>>;  // same test
        else return &log_not_kernel<op_tag_t<KT>>;
    }
};

struct abs_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_integer(t) || code_is_real(t)) return own(t);
        if (t == COMPLEX) return {FLOAT, no_conversion};
        if (t == DCOMPLEX) return {DOUBLE, no_conversion};
        if (t == STRING) return {FLOAT, FLOAT};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (code_is_complex(KT)) return deferred_una<op_abs, KT>();  // magnitude
        else return &abs_kernel<op_tag_t<KT>>;
    }
};

template <class Op, int Target>
struct round_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_integer(t)) return own(t);
        if (code_is_real(t) || code_is_complex(t)) return {Target, no_conversion};
        if (t == STRING) return {Target, FLOAT};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (code_is_integer(KT)) return &round_long_kernel<op_tag_t<KT>>;  // both tables
        else return deferred_una<Op, KT>();  // through the rounding function slots
    }
};
using round_long_rule = round_rule<op_round_long, LONG>;
using round_long64_rule = round_rule<op_round_long64, LONG64>;

constexpr s_una_cell_types part_types(int t) {
    if (code_is_integer(t) || t == FLOAT || t == COMPLEX) return {FLOAT, code_is_integer(t) ? FLOAT : no_conversion};
    if (t == DOUBLE || t == DCOMPLEX) return {DOUBLE, no_conversion};
    if (t == STRING) return {FLOAT, COMPLEX};
    return {};
}

struct real_part_rule {
    static constexpr s_una_cell_types types(int t) { return part_types(t); }
    template <int KT, int RES>
    static constexpr element_kernel kernel() { return &real_part_kernel<op_tag_t<KT>>; }
};

struct imaginary_rule {
    static constexpr s_una_cell_types types(int t) { return part_types(t); }
    template <int KT, int RES>
    static constexpr element_kernel kernel() { return &imaginary_kernel<op_tag_t<KT>>; }
};

struct signum_rule {
    static constexpr s_una_cell_types types(int t) { return own_or_string_as_float(t); }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (code_is_complex(KT)) return deferred_una<op_signum, KT>();
        else return &signum_kernel<op_tag_t<KT>>;
    }
};

struct conj_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_integer(t) || t == STRING) return {COMPLEX, FLOAT};
        if (t == FLOAT || t == COMPLEX) return {COMPLEX, no_conversion};
        if (t == DOUBLE || t == DCOMPLEX) return {DCOMPLEX, no_conversion};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (KT == COMPLEX) return deferred_una<op_conj, KT>();
        else return &conj_kernel<op_tag_t<KT>>;
    }
};

}  // namespace

constinit const una_op_table una_table_neg = build_una_table<neg_rule>();
constinit const una_op_table una_table_bit_not = build_una_table<bit_not_rule>();
constinit const una_op_table una_table_log_not = build_una_table<log_not_rule>();
constinit const una_op_table una_table_abs = build_una_table<abs_rule>();
constinit const una_op_table una_table_round_long = build_una_table<round_long_rule>();
constinit const una_op_table una_table_round_long64 = build_una_table<round_long64_rule>();
constinit const una_op_table una_table_real_part = build_una_table<real_part_rule>();
constinit const una_op_table una_table_imaginary = build_una_table<imaginary_rule>();
constinit const una_op_table una_table_signum = build_una_table<signum_rule>();
constinit const una_op_table una_table_conj = build_una_table<conj_rule>();

}  // namespace tl
