// The texts HELP shows: the one-line description of a variable, the description of a structure
// (full or as a brief name), of an object class, and the line of a heap variable. HELP itself
// decodes its keywords and output unit and calls these.
#pragma once

#include "core/engine_string.h"

#include <cstdint>
#include <string>

namespace tl {

class c_exec;
class c_data;
class c_machine;
class c_struct_desc;
struct file_unit;

// Flags passed to every description.
enum e_help_flag : uint32_t {
    HELP_BRIEF = 1,
    HELP_FULL = 2,
    HELP_STRUCTURES = 4,
    HELP_OBJECTS = 8,
    HELP_SINGLE = 16,  // HELP was given exactly one argument
};

// Mode of describe_structure.
enum e_help_struct_mode : char {
    HELP_MODE_STRUCTURE = 'S',
    HELP_MODE_OBJECT = 'O',
};

// Longest string text shown whole: the width of unit -1 less 42 (80 when that width is 42 or
// less, or when there is no unit -1).
int32_t help_string_limit(c_machine& m);

// The value text of one scalar element (the table of scalar value texts; STRUCT gives nothing).
// Undefined (type 16) raises E_UNDEF.
void help_scalar_text(c_machine& m, int32_t type, uint32_t subkind, const void* element, uint32_t flags,
                      c_string<512>& out);

// One variable; heap_index > 0 describes the heap variable of that slot (its reference count
// follows the name).
void help_variable(c_machine& m, file_unit& out, const char* name, c_data& cell, int64_t heap_index,
                   uint32_t flags);
// The line of a heap variable (HELP, /HEAP_VARIABLES).
void help_heap_variable(c_machine& m, file_unit& out, const char* name, c_data& cell, int64_t heap_index,
                        uint32_t flags);

// instance may be null (no values shown). width pads the brief form's name.
void describe_structure(c_machine& m, file_unit& out, c_struct_desc& desc, const void* instance, uint32_t flags,
                        int32_t width, char mode);
void describe_class(c_machine& m, file_unit& out, c_struct_desc& cls, uint32_t flags);

// HELP, /STRUCTURES without arguments: the named structures of the session (anonymous ones
// never, engine-defined ones only with FULL), filtered by the upper-case wildcard pattern names
// (null: all), sorted by name.
void help_structure_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names);
// HELP, /OBJECTS without arguments: every class whose methods have been searched, in table order.
void help_class_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names);

// HELP without arguments: the structures (STRUCTURES), the classes (OBJECTS), or the traceback
// (unless names is given) and the variables of the module at the level, in name order.
void help_listing(c_machine& m, file_unit& out, uint32_t flags, const char* names, c_exec* module, int32_t level);
// HELP with arguments: each named from its operand word or its cell, then described; with
// exactly one argument the single-argument flag is added.
void help_arguments(c_machine& m, file_unit& out, uint32_t flags, const char* names, c_exec* module, int32_t level,
                    int32_t count, const uint64_t* operands, c_data* const* cells);

// The name of a value by where it lives (its storage kind). by_table searches the unit's variable
// cells instead ("<No name>" when none holds it).
std::string cell_name(c_machine& m, const c_data* cell, bool by_table, c_exec* unit, int32_t level, bool with_common);
// The cell of a variable (plain or common) of the module running at a call level (as
// module_at_level counts); null when the module has no such variable or no level matches.
// complete: a recursive activation that lacks the variable's cell (the routine gained it while
// the activation did not run) gets it (see activation_variables).
c_data* variable_cell_at_level(c_machine& m, int32_t level, const char* interned_name, bool complete = false);
// The variable of the frame at the level whose cell, or the cell it refers to, is this cell;
// empty when none.
std::string local_variable_name(c_machine& m, const c_data* cell, c_exec* unit, int32_t level);
// The name a printed value has as a variable of the running unit (empty when none), as a STRING
// into name: what an object's implied-print answer is given. Installed into the print hooks.
void printed_value_name(c_data& value, c_data& name);
void install_printed_value_names();

// True when the name matches the pattern (null or empty: everything).
bool help_name_matches(const char* pattern, const char* name);

// The name of a shared-memory segment by its index (the cell's aux word); installed by the
// owner of the segments, the default gives the empty text.
extern const char* (*help_shared_memory_name)(uint32_t index);

}  // namespace tl
