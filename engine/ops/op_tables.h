// The operator tables: per binary operator 17 x 17 records indexed by the left and right operand's
// type code, per unary operator 17 records indexed by the operand's type code. Each record gives
// the result type (16: not allowed, no kernels), the types the operands are converted to before
// the kernel runs (16: none) and the kernels. Constant data, built at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "convert/elem_types.h"
#include "core/kernel_args.h"
#include "ops/operand_shape.h"

namespace tl {

inline constexpr int32_t no_conversion = UNDEFINED;  // 16 in a conversion column
inline constexpr int32_t not_allowed = UNDEFINED;    // 16 as a result type

struct bin_op_record {
    int32_t result_type = not_allowed;
    int32_t left_conv = no_conversion;
    int32_t right_conv = no_conversion;
    std::array<element_kernel, operand_shape_count> kernels{};  // by operand_shape
};

struct bin_op_table {
    bin_op_record cell[type_code_count][type_code_count];  // [left type][right type]

    constexpr const bin_op_record& at(int left, int right) const { return cell[left][right]; }
};

struct una_op_record {
    int32_t result_type = not_allowed;
    int32_t conv_type = no_conversion;
    std::array<element_kernel, 3> kernels{};  // the kernel in position 0; the others stay empty
    uint64_t extra = 0;                       // handed to the kernel's step; 0 in every table

    constexpr element_kernel kernel() const { return kernels[0]; }
};

struct una_op_table {
    una_op_record cell[type_code_count];

    constexpr const una_op_record& at(int type) const { return cell[type]; }
};

// The operator tags. Every table of this list is defined by its kernel family's file.
#define TL_BIN_OP_TAGS(X) \
    X(add)                \
    X(sub)                \
    X(mul)                \
    X(div)                \
    X(mod)                \
    X(pow)                \
    X(min)                \
    X(max)                \
    X(bit_and)            \
    X(bit_or)             \
    X(bit_xor)            \
    X(eq)                 \
    X(ne)                 \
    X(ge)                 \
    X(gt)                 \
    X(le)                 \
    X(lt)                 \
    X(compare)

#define TL_UNA_OP_TAGS(X) \
    X(neg)                \
    X(bit_not)            \
    X(log_not)            \
    X(abs)                \
    X(round_long)         \
    X(round_long64)       \
    X(real_part)          \
    X(imaginary)          \
    X(signum)             \
    X(conj)               \
    X(alog)               \
    X(alog10)             \
    X(cos)                \
    X(exp)                \
    X(sin)                \
    X(sqrt)               \
    X(tan)

// A type per operator, for templates keyed by the operator (op_add, op_neg, ...).
#define TL_DECLARE_OP_TAG(op)                     \
    struct op_##op {                              \
        static constexpr const char* name = #op; \
    };
TL_BIN_OP_TAGS(TL_DECLARE_OP_TAG)
TL_UNA_OP_TAGS(TL_DECLARE_OP_TAG)
#undef TL_DECLARE_OP_TAG

// The tables themselves: bin_table_add, ..., una_table_neg, ...
#define TL_DECLARE_BIN_TABLE(op) extern const bin_op_table bin_table_##op;
#define TL_DECLARE_UNA_TABLE(op) extern const una_op_table una_table_##op;
TL_BIN_OP_TAGS(TL_DECLARE_BIN_TABLE)
TL_UNA_OP_TAGS(TL_DECLARE_UNA_TABLE)
#undef TL_DECLARE_BIN_TABLE
#undef TL_DECLARE_UNA_TABLE

// Every table by name, in list order, for lookups by tag text and for checks over all tables.
struct s_bin_table_entry {
    const char* name;
    const bin_op_table* table;
};
struct s_una_table_entry {
    const char* name;
    const una_op_table* table;
};
extern const s_bin_table_entry bin_op_tables[];
extern const int bin_op_table_count;
extern const s_una_table_entry una_op_tables[];
extern const int una_op_table_count;

}  // namespace tl
