// s_program_unit: the least record of a compiled program unit that the code generator needs: the
// finished code, the literal constants, the temporary counts and the variable table, with the
// counters the final pass and the routine headers fill. The executor's program-unit classes take
// these fields over when they exist; until then commands, routines, $MAIN$ and $NULL$ are these.
#pragma once

#include "core/name_map.h"
#include "core/vector.h"
#include "exec/code_unit.h"
#include "exec/machine_hooks.h"

#include <cstdint>

namespace tl {

class c_data;

// Extra-keyword modes of a routine.
enum e_extra_mode : int32_t {
    EXTRA_NONE = 0,
    EXTRA_PLAIN = 1,  // _EXTRA
    EXTRA_REF = 2,    // _REF_EXTRA
};

// Routine flag bits.
inline constexpr uint32_t unit_flag_method = 0x10;
inline constexpr uint32_t unit_flag_static = 0x20;

struct s_program_unit {
    uint32_t kind = UNIT_COMMAND;  // e_unit_kind
    int32_t routine_kind = 0;      // 1 procedure, 2 function (routines only)
    const char* name = nullptr;    // interned
    s_program_unit* scope = nullptr;  // whose variables a command uses; a module: itself (null = self)

    c_vector<code_unit> code;
    c_vector<c_data*> constants;  // literal constants, owned
    uint32_t temp_count = 0;
    uint32_t hidden_count = 0;

    // Variable table: name to operand word, and the names in order of first appearance.
    c_name_index<uint64_t> variable_index;
    c_vector<const char*> variable_names;
    uint32_t variable_count = 0;      // names bound into segment 7
    uint32_t variable_cells = 0;      // cells the unit has for them (kept by the driver)

    uint32_t option_flags = 0;
    uint32_t flags = 0;               // unit_flag_*
    uint32_t first_line = 0;
    uint32_t last_line = 0;
    uint32_t statement_count = 0;
    int32_t compile_count = 0;
    int32_t reference_count = 0;
    int32_t activations = 0;
    int32_t source_index = 0;
    int32_t quiet_compile = 0;

    // Routine signature.
    c_vector<const char*> keywords;   // keyword names, sorted, extras last
    int32_t is_method = 0;
    int32_t positional_count = 0;     // SELF included
    int32_t keyword_count = 0;
    int32_t extra_mode = EXTRA_NONE;
    int32_t extra_position = 0;

    s_program_unit();
    ~s_program_unit();
    s_program_unit(const s_program_unit&) = delete;
    s_program_unit& operator=(const s_program_unit&) = delete;

    bool command_like() const { return (kind & 1u) != 0; }
    bool module_like() const { return (kind & 2u) != 0; }
    // The unit whose variable table receives names.
    s_program_unit* variable_scope() { return scope ? scope : this; }

    // Operand word of a variable name, or 0 when the name is not in the table.
    uint64_t find_variable(const char* interned) const;
    // Enters a name with an operand word (variables: segment 7, the next slot; common variables:
    // their block's word). Returns the word already held when the name was present.
    uint64_t bind_variable(const char* interned, uint64_t word, bool& added);
    // A new plain variable in segment 7 (or the present word).
    uint64_t add_variable(const char* interned, bool& added);

    // Forgets code, constants, variables and counters; keeps kind, routine kind and name.
    void clear();
    void release_constants();
};

}  // namespace tl
