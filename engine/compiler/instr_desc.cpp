/*
 * Expands the opcode table into an array of "OP_" strings indexed by opcode, so opcode_name(0)
 * gives "OP_ADD".
 */
#include "compiler/instr_desc.h"

namespace tl {

namespace {

constexpr const char* opcode_names[opcode_count] = {
#define TL_OPCODE_NAME(op, name, in, fix, res, cnt, tgt, redir, bin, len) "OP_" #name,
    TL_OPCODE_TABLE(TL_OPCODE_NAME)
#undef TL_OPCODE_NAME
};

}  // namespace

const char* opcode_name(uint32_t opcode) {
    return opcode < uint32_t(opcode_count) ? opcode_names[opcode] : "";
}

}  // namespace tl
