// Small executor operations that instruction handlers, built-in routines and the extension calls
// share: plain text on the output and error units, operand and storage-kind helpers, type names,
// scalar indices, argument passing by reference, move or copy, the running routine's directory,
// structure-name order, handle lookup and object creation.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_data;
class c_machine;
class c_struct_desc;
struct code_unit;
struct file_unit;
struct s_handle;
struct c_handle_table;

// ---- output ----
// An engine text (its stored length), without or with a newline; flags bit 0 writes it without
// scanning for line breaks.
void unit_write_text_counted(file_unit& unit, const char* engine_text, uint32_t flags);
void unit_write_line_counted(file_unit& unit, const char* engine_text);

// ---- operands and storage ----
// The cell an operand word names: segment (high 32 bits) base plus slot (low 32 bits) cells.
c_data* operand_cell(c_data* const* segment_table, uint64_t operand);
// Whether the operand's cell is a reference, read without following it: through the unit's
// linked address while the running unit has fewer than two activations, else through the
// segment table.
bool operand_is_reference(const c_machine& m, const code_unit& operand_unit);

// ---- values ----
// "BOOLEAN" for a defined BYTE whose sub-kind has its upper bit set, else the type table's name.
const char* type_name_of(uint32_t flags);
// A scalar (or a one-element array) of any numeric type as a 64-bit integer, by a reader table
// indexed by type code and scalar bit; other values raise E_SCALAR.
int64_t scalar_as_index(const c_data& value);
// A variable (not a reference) is passed by reference, a temporary moved, a value that owns its
// data deep-copied; anything else, a reference included, copied as a cell.
void assign_or_move(c_data& target, c_data& source);
// What a reference shows, into target as a value of its own: the value (an association as `w = v`
// copies it), or !NULL; anything else is the undefined-variable error naming argument 1.
void assign_referred(c_data& target, const c_data& referred);

// ---- routines and structures ----
// The directory of the running unit's source file with its trailing separator; "" when no unit
// runs or it came from no file.
std::string routine_source_dir(const c_machine& m);
// Name order of structure definitions (engine-text byte order): negative, 0 or positive.
int compare_struct_names(c_struct_desc* a, c_struct_desc* b);

// ---- handles and objects ----
// The record of a live handle number, else null.
s_handle* handle_entry(const c_handle_table& table, int64_t id);
// A new object of the class with that structure index: a heap slot from the free chain (or a new
// one) with the next id, its cell a zeroed instance; result becomes the reference. Returns the
// instance cell.
c_data& machine_new_object(c_machine& m, int64_t class_index, c_data& result);

}  // namespace tl
