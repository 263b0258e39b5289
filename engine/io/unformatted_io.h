// The engines of WRITEU and READU: the binary contents of values moved to and from a unit in
// native, byte-swapped or XDR order, and the framing of Fortran unformatted records. The
// engines add to the unit's transfer count as they go and leave the partial count there when
// an error passes through.
#pragma once

#include <cstdint>

#include "io/file_unit.h"

namespace tl {

class c_data;

// count defined values, leaf block by leaf block. IO_NOTOPEN, IO_INVOP (non-byte data to the
// window console), E_INTERN (an XDR byte run of 2^32 bytes or more, a pointer or object), and
// the write errors of the unit.
void unit_write_values(file_unit& unit, int32_t count, c_data* const* values);

// count variables, which keep their type and size; first_position is the routine argument
// position of variables[0] (E_NAMED names it). IO_READ for an F77 record too short, E_INTERN
// for an XDR byte-run length that differs from the variable, and the read errors of the unit.
void unit_read_values(file_unit& unit, int32_t count, c_data* const* variables, int32_t first_position);

// Each does nothing unless the unit has the F77_UNFORMATTED mark.
void unit_f77_read_begin(file_unit& unit);
void unit_f77_read_end(file_unit& unit);
// After a read that failed inside a record: past the rest of the record and its trailing length
// (beyond the end of a cut-short file; the caller brings it back). Never raises.
void unit_f77_read_pass_record(file_unit& unit) noexcept;
void unit_f77_write_begin(file_unit& unit);
void unit_f77_write_end(file_unit& unit);

}  // namespace tl
