// Small functions every operator driver calls before any kernel runs: following a reference,
// choosing the direct path for two plain scalars, refusing undefined operands, naming types for
// error messages, and packing COMPLEX scalars.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "core/data_cell.h"

namespace tl {

// The cell a reference stands for. A temporary that only carried the reference is made undefined
// on the way (bits 20-31 kept, no reference count touched); any other reference cell is left as is.
c_data* follow_reference(c_data* cell);
// Follows the references among an operation's cells together. A cell that is an operand and the
// result at once (a compound assignment through a dereference) stands for its target in both
// roles: temporaries that carried references are emptied only after every cell is followed.
void follow_references(c_data*& left, c_data*& right, c_data*& result);
void follow_references(c_data*& operand, c_data*& result);

// The operand bits that forbid the direct path: type codes of 8 and up, references, file-associated
// operands, owned blocks (every array); and on the result cell references, file association and
// the fixed bits. Zero means both operands are defined in-place scalars of codes 0-7.
constexpr uint32_t operand_slow_mask = 0x5818;
constexpr uint32_t result_slow_mask = 0x1c001800;
constexpr uint32_t operand_slow_bits(uint32_t left, uint32_t right, uint32_t result) {
    return ((left | right) & operand_slow_mask) | (result & result_slow_mask);
}

// Raises "undefined variable" naming the operand (1 left or only, 2 right) unless it is a scalar
// or an array.
void require_defined(uint32_t flags, int32_t position);

// The type's name for messages: "BOOLEAN" for a boolean BYTE cell, else the type table's name.
// A bare type code works too.
const char* type_name(uint32_t flags);

// Whether both type codes (or flag words) are numeric, BYTE to DCOMPLEX.
bool both_numeric(uint32_t a, uint32_t b);

// Makes result a scalar of type holding value; of its old flags only kept_bits stay (the place
// bits). Nothing it held is released.
void store_scalar_result(c_data& result, uint32_t kept_bits, int32_t type, const u_cell_payload& value);

// The COMPLEX value of two parts, bit for bit.
constexpr s_complex make_complex_f4(float re, float im) { return {re, im}; }

}  // namespace tl
