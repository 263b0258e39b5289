/*
 * Resolves reference cells, refuses undefined operands, answers type questions from flag words and
 * writes scalar results over a cell. Both forms of follow_references share one body and leave the
 * emptying of temporaries to follow_reference. Only one level is followed: a target that is itself
 * a reference is returned as it is.
 */
#include "ops/driver_helpers.h"

#include "core/error.h"
#include "core/type_table.h"

namespace tl {

namespace {

// Codes 17-31 never occur in a cell; they read as undefined rather than past the table.
const s_type_info& type_info_of(uint32_t flags) {
    const uint32_t code = flags & c_data::TYPE_MASK;
    return type_table[code < uint32_t(type_table_size) ? code : uint32_t(UNDEFINED)];
}

}  // namespace

// The cell must already be a reference, since nothing here checks it: any other temporary would be
// emptied too.
c_data* follow_reference(c_data* cell) {
    c_data* target = cell->target;
    if (cell->storage_kind() == STORAGE_TEMP) {
        cell->flags = (cell->flags & c_data::PLACE_MASK) | c_data::FLAGS_UNDEF;
        cell->target = nullptr;
    }
    return target;
}

void follow_references(c_data*& left, c_data*& right, c_data*& result) {
    c_data* const cells[3] = {left, right, result};
    c_data* targets[3];
    for (int i = 0; i < 3; ++i) targets[i] = cells[i]->is_ref() ? cells[i]->target : cells[i];
    // If left and result are the same temporary, the first visit clears its reference flag and the
    // second skips it; both targets were read above.
    for (c_data* cell : cells)
        if (cell->is_ref()) follow_reference(cell);
    left = targets[0];
    right = targets[1];
    result = targets[2];
}

void follow_references(c_data*& operand, c_data*& result) {
    c_data* right = operand;
    follow_references(operand, right, result);
}

void require_defined(uint32_t flags, int32_t position) {
    if ((flags & (c_data::SCALAR | c_data::ARRAY)) == 0) raise_error_arg(E_UNDEF, position);
}

const char* type_name(uint32_t flags) { return message_type_name(flags); }

bool both_numeric(uint32_t a, uint32_t b) {
    return (type_info_of(a).flags & TYPE_NUMERIC) != 0 && (type_info_of(b).flags & TYPE_NUMERIC) != 0;
}

void store_scalar_result(c_data& result, uint32_t kept_bits, int32_t type, const u_cell_payload& value) {
    result.flags = kept_bits | c_data::SCALAR | uint32_t(type);
    result.aux = 0;
    result.pointer_word = nullptr;
    result.value = value;
}

}  // namespace tl
