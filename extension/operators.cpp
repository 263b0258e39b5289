// The language's operators on extension cells.
#include "tlx_impl.h"

using tlx::c_data;

// Pasting builds both names from the one listed: an operator listed as abc would become
// tlx::op_abc, forwarding its cells unchanged to tl::tlx_una_minor_abc.
#define TLX_DEFINE_UNARY_OP(op) \
    void tlx::op_##op(c_data* operand, c_data* result) { tl::tlx_una_minor_##op(operand, result); }
#define TLX_DEFINE_BINARY_OP(op)                                    \
    void tlx::op_##op(c_data* left, c_data* right, c_data* result) { \
        tl::tlx_bin_minor_##op(left, right, result);                 \
    }
TLX_UNARY_OPERATORS(TLX_DEFINE_UNARY_OP)
TLX_BINARY_OPERATORS(TLX_DEFINE_BINARY_OP)
#undef TLX_DEFINE_UNARY_OP
#undef TLX_DEFINE_BINARY_OP
