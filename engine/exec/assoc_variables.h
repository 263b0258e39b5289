// Records of file-associated variables (made by ASSOC): subscripting one with a record number
// reads that record from its unit, storing into one writes it. Nothing is held in memory between
// accesses, and only the unit table is needed. The cell carries the record's type and shape, the
// unit in `aux` (negated for PACKED), the file offset of record 0 in payload word 0 and, for
// structure records, the definition in payload word 1.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

// Record `index` of the variable into result. E_RANGE for a negative index, E_NUM for a record
// type that is not plain data, and the unit's own errors.
void assoc_read(c_data& variable, int64_t index, c_data& result);

// value's elements, converted to the record's type, written from the start of record `index`,
// as many as the value has (fewer than a record, or more). E_RANGE, E_INVTYPE (a value that
// cannot be converted: a structure, a handle, or anything for a structure record), E_DIFFST
// (another structure definition), E_NUM, and the unit's own errors. The value is left as it
// was, also when the unit swaps bytes.
void assoc_write(c_data& variable, int64_t index, c_data& value);

// The byte length of one record.
int64_t assoc_record_length(const c_data& variable);

}  // namespace tl
