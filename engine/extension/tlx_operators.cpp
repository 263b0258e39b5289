// Extension exports of the language's operators: the executor's own entries, overloads enabled,
// exactly as an expression applies them.
#include "extension/tlx_exports.h"

#include "exec/machine.h"
#include "extension/tlx_support.h"
#include "ops/bin_op_driver.h"
#include "ops/op_ids.h"
#include "ops/una_op_driver.h"

namespace tl {

using tlx_detail::cell_of;

namespace {

// Applies the operators to the caller's cells on the current machine. An export's place in the
// header's operator list indexes an id table here, and that id selects the work. Both paths pass
// this same flag.
constexpr int32_t overload_enabled = 0;

// Operator ids of the exports, in the order of their tables.
constexpr int32_t unary_ids[] = {OPID_NEG, OPID_BIT_NOT, OPID_LOG_NOT};
// The order must follow TLX_BINARY_OPERATORS. The assertion below compares only the counts, so two
// swapped ids would compile and run the wrong operator.
constexpr int32_t binary_ids[] = {OPID_ADD, OPID_SUB, OPID_MUL, OPID_DIV, OPID_MOD, OPID_POW,
                                  OPID_MIN, OPID_MAX, OPID_EQ, OPID_NE, OPID_GE, OPID_GT,
                                  OPID_LE, OPID_LT, OPID_BIT_AND, OPID_BIT_OR, OPID_BIT_XOR};

// Expands to unary_neg 0, unary_bit_not 1, unary_log_not 2, which leaves unary_count at 3.
enum : int32_t {
#define TLX_UNARY_INDEX(name) unary_##name,
    TLX_UNARY_OPERATORS(TLX_UNARY_INDEX)
#undef TLX_UNARY_INDEX
    unary_count
};
static_assert(sizeof(unary_ids) / sizeof(unary_ids[0]) == unary_count);
enum : int32_t {
#define TLX_BINARY_INDEX(name) binary_##name,
    TLX_BINARY_OPERATORS(TLX_BINARY_INDEX)
#undef TLX_BINARY_INDEX
    binary_count
};
static_assert(sizeof(binary_ids) / sizeof(binary_ids[0]) == binary_count);

void apply_unary(int32_t index, void* operand, void* result) {
    c_machine& m = tlx_detail::machine();
    una_op(op_context(&m), unary_ids[index], cell_of(operand), cell_of(result), overload_enabled);
}

void apply_binary(int32_t index, void* left, void* right, void* result) {
    c_machine& m = tlx_detail::machine();
    // Binary operators go straight through the machine's entry table, indexed by operator id and
    // not by list position.
    machine_binary_entries[binary_ids[index]](m, cell_of(left), cell_of(right), cell_of(result), overload_enabled);
}

}  // namespace

#define TLX_DEFINE_UNARY(name) \
    void tlx_una_minor_##name(void* operand, void* result) { apply_unary(unary_##name, operand, result); }
// For add, tlx_bin_minor_add passes binary_add, which is 0, and binary_ids[0] is OPID_ADD.
#define TLX_DEFINE_BINARY(name)                                      \
    void tlx_bin_minor_##name(void* left, void* right, void* result) { \
        apply_binary(binary_##name, left, right, result);            \
    }
TLX_UNARY_OPERATORS(TLX_DEFINE_UNARY)
TLX_BINARY_OPERATORS(TLX_DEFINE_BINARY)
#undef TLX_DEFINE_UNARY
#undef TLX_DEFINE_BINARY

}  // namespace tl
