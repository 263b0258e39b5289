// A readable listing of compiled, not yet linked byte code, walked by the opcode descriptors:
// for tests and debugging dumps.
#pragma once

#include "compiler/code_unit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// One line per instruction: position, opcode number and its units. Operands read "seg:slot"
// (the null operand "-"), integers "#n", branch targets "@n", names their text (prefixed by the
// first half when it is not zero: "38/NAME"). Calls list their positional operands, then
// "NAME=operand" per keyword, then "-> result".
std::string disassemble(const code_unit* code, uint64_t length);

// The opcode numbers in order, separated by blanks ("0 35 123").
std::string opcode_sequence(const code_unit* code, uint64_t length);

// The header positions of the instructions in order.
std::vector<uint64_t> instruction_positions(const code_unit* code, uint64_t length);

}  // namespace tl
