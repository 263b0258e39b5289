// The program units: everything the executor can run or call. A compiled statement (c_command),
// a compiled routine or $MAIN$ (c_module), a generated call unit (c_callback) and a built-in
// routine (c_syscall). Compiled units share c_exec (code, cells, variable names); callable units
// share c_call (the signature the call instructions and the argument binders read).
#pragma once

#include "compiler/code_unit.h"
#include "core/cell_block.h"
#include "core/data_cell.h"
#include "core/name_map.h"
#include "core/routine_record.h"
#include "core/vector.h"
#include "exec/machine_hooks.h"

#include <cstdint>

namespace tl {

// Storage kinds of the four cell groups of a compiled unit, in order.
enum e_unit_cell_group : uint32_t {
    CELLS_CONSTANT = 4,
    CELLS_TEMP = 5,
    CELLS_HIDDEN = 6,  // second temporaries
    CELLS_VARIABLE = 7,
};

// Address space for the cells of a compiled routine and of $MAIN$ (32768 and 524288 cells).
// Variables that code adds to a frame while built-in code of that frame runs (a callback, an
// overloaded operator, a CLEANUP) go there without moving the cells the built-in holds; only a
// unit that outgrows its range (once, into a range twice as large) or gets none moves its cells,
// and the move is followed. No cells move while a built-in of the unit's frames waits for
// language code: a variable that would need the move is refused as out of memory instead.
// $MAIN$ keeps its range for good; a routine takes one when it is entered and gives it back when
// ranges run short while it is not running, so the routines a session has compiled do not use
// up the address space.
inline constexpr uint64_t routine_cells_reserved_bytes = uint64_t(1) << 20;
inline constexpr uint64_t main_cells_reserved_bytes = uint64_t(16) << 20;

// Signature flags.
enum e_call_flag : uint32_t {
    CALL_UNCHECKED = 0x4,
    CALL_METHOD = 0x10,      // the name has the form CLASS::METHOD
    CALL_STATIC = 0x20,
    CALL_ANY_KEYWORD = 0x40,
    CALL_LIFECYCLE = 0x80,   // function INIT or procedure CLEANUP of a class
    CALL_READS_ARGUMENTS = 0x200,  // a built-in that stores into none of its arguments
};

// Extra-keyword kinds of a signature.
enum e_extra_kind : uint32_t {
    EXTRA_NONE = 0,
    EXTRA_PLAIN = 1,  // _EXTRA
    EXTRA_REF = 2,    // _REF_EXTRA
};

class c_prog {
public:
    uint64_t calls = 0;
    uint64_t total_ticks = 0;
    uint64_t self_ticks = 0;
    uint64_t reserved_word = 0;
    const char* name;          // interned upper-case name
    uint32_t compiled = 0;     // 1 compiled code, 0 built-in
    uint32_t kind = 0;         // e_unit_kind of compiled units

    c_prog();
    void count_call(uint64_t total_delta, uint64_t self_delta) {
        ++calls;
        total_ticks += total_delta;
        self_ticks += self_delta;
    }
};

class c_module;

// The words a callback unit keeps about the call it was built for.
struct s_callback_words {
    int32_t routine_index = 0;
    int32_t arg_count = 0;  // positional operands (or subscripts of a bracket unit)
    int32_t kind = 0;       // 1 procedure, 2 function
    int32_t side = 0;       // bracket units: 1 right side, else left side
};

class c_exec : public c_prog {
public:
    uint32_t compile_stamp = 0;   // raised each time the compiler finishes compiling into the unit
    int32_t activations = 0;      // activations on the call stack
    c_module* scope = nullptr;    // whose variables the code uses; a module: itself
    uint32_t source_id = 0;       // 0: from no file
    uint32_t reset_words[2] = {};

    c_vector<code_unit> code;
    // Constants (cell 0 undefined, then the literals), temporaries, second temporaries, variables.
    // A routine's block grows in place (see routine_cells_reserved_bytes).
    c_cell_block cells;
    uint64_t constant_count = 1;
    uint64_t temp_count = 0;
    uint64_t hidden_count = 0;
    uint64_t variable_count = 0;
    uint8_t flag = 0;

    // Variable names: interned name to operand word; names in order of first appearance.
    c_name_index<uint64_t> variable_index;
    c_vector<const char*> variable_names;
    // Names bound to segment 7 so far; the compiler driver gives them cells (variable_count).
    uint64_t variable_slots = 0;
    // Built-in calls of frames using these cells that wait for language code (a callback, a
    // method) and hold the cells by address: while any waits, new variables go only where the
    // cells need not move.
    int32_t native_holds = 0;

    // What the compiler keeps of the unit.
    uint32_t option_flags = 0;    // compile options (frame flags)
    uint32_t first_line = 0;
    uint32_t last_line = 0;
    uint32_t statement_count = 0;
    int32_t quiet_compile = 0;

    explicit c_exec(uint32_t unit_kind);
    virtual ~c_exec();
    c_exec(const c_exec&) = delete;
    c_exec& operator=(const c_exec&) = delete;

    bool command_like() const { return (kind & 1u) != 0; }
    bool module_like() const { return (kind & 2u) != 0; }

    // Releases every cell and forgets code and variables; keeps the name, kind and stamp.
    void reset();

    c_data* constants() { return cells.data; }
    c_data* temps() { return cells.data + constant_count; }
    c_data* hidden_temps() { return temps() + temp_count; }
    c_data* variables() { return hidden_temps() + hidden_count; }

    // Operand word of a variable name, 0 when absent.
    uint64_t find_variable(const char* interned) const;
    // Enters a name with an operand word (common variables: their block's word). Returns the word
    // already held when the name was present.
    uint64_t bind_variable(const char* interned, uint64_t word, bool& added);
    // A new plain variable: segment 7, the next slot (or the word already held). Out of memory,
    // nothing changed, when its cell could only be had by moving cells a built-in holds.
    uint64_t add_variable(const char* interned, bool& added);
    // Appends n undefined variable cells for names bound without cells; E_INTERN when the counts
    // are out of step.
    void add_variable_cells(uint64_t n);
    // Undoes add_variable of a new name (and add_variable_cells of its cell, when it had one),
    // for an entry refused after the name was bound: the unit is as it was before. Only the name
    // entered last can go.
    void forget_new_variable(const char* interned);
    // Rebuilds the cell groups in front of the variables: cell 0, the literals (moved out of the
    // given cells), temp_cells temporaries and hidden_cells second temporaries. The variable
    // cells keep their values.
    void install_cells(c_data* const* literals, uint64_t literal_count, uint64_t temp_cells, uint64_t hidden_cells);
    // Releases the variable cells and forgets the variable names.
    void drop_variables();
    uint64_t cell_count() const { return constant_count + temp_count + hidden_count + variable_count; }
    // The address range a routine's cells grow in; 0 for units that never gain variables.
    uint64_t cell_range_bytes() const;
    // The range the cells ask for when they are made or grow now: $MAIN$'s, or a routine's while
    // it runs; 0 otherwise.
    uint64_t wanted_range_bytes() const {
        return kind == UNIT_MAIN || activations > 0 ? cell_range_bytes() : 0;
    }
    // A routine entered while its cells have no range takes one (the cells move, unless the range
    // is refused); true when the cells moved.
    bool take_entry_range();
    // A routine that does not run leaves its range (its cells move into a counted block) and
    // hands it to the caller to release; true when it had one.
    bool give_back_range(c_address_reservation& range);
    // Moves the cells into their address range now, for a unit made before any of its code: it
    // grows in place from its first variable on, also while a built-in waits for language code.
    void take_cell_range() { cells.reserve(cells.size, cell_range_bytes()); }
};

class c_command : public c_exec {
public:
    uint64_t command_word = 0;
    c_command(uint32_t unit_kind, c_module* scope_module);
    ~c_command() override;
};

// A generated call unit of the executor's callback pools.
class c_callback : public c_command {
public:
    uint64_t pool_words[2] = {};
    s_callback_words call_words;  // the call the unit was built for (link pass)
    explicit c_callback(c_module* scope_module);
    ~c_callback() override;
};

// The callable signature shared by modules and built-in routines.
class c_call {
public:
    uint32_t call_kind = 0;       // 1 procedure, 2 function
    uint32_t max_args = 0;        // built-ins: routine_any_count for any number
    uint32_t min_args = 0;
    uint32_t keyword_count = 0;
    uint32_t extra_index = 0;     // formal-parameter index of _EXTRA / _REF_EXTRA (modules)
    uint32_t bind_first_use = 0;
    uint32_t call_flags = 0;      // e_call_flag
    uint32_t binding_state = 0;   // 0 never tried, 2 in progress, 1 done
    uint32_t extra_kind = EXTRA_NONE;
    c_vector<const char*> keywords;  // interned upper-case names, in definition order

    c_call() = default;
    virtual ~c_call();
    c_call(const c_call&) = delete;
    c_call& operator=(const c_call&) = delete;

    // Sets CALL_LIFECYCLE for a function INIT or a procedure CLEANUP; colon is the position of
    // the first ':' of name, -1 when none.
    void mark_life_cycle(const char* name, int32_t colon);
    bool is_function() const { return call_kind == routine_kind_function; }
};

class c_syscall;

class c_module : public c_exec, public c_call {
public:
    uint32_t reference_count = 0;   // call instructions naming the module
    uint32_t id = 0;                // nonzero for a lambda
    c_module* replacement = nullptr;  // the module that now stands for this one
    // Named by FORWARD_FUNCTION: NAME(...) is a call even where a variable holds the name.
    bool declared_function = false;
    // An alias of a built-in made while code called this entry: those calls run the built-in.
    c_syscall* builtin_alias = nullptr;

    // What the binders read: keyword k is the variable at first_keyword_cell + k.
    uint32_t first_keyword_cell = 0;
    uint32_t positional_count = 0;  // formal positional parameters (SELF included for methods)

    c_module(const char* interned_name, uint32_t routine_kind);
    ~c_module() override;

    // Clears the signature (keeping flags 0x10 and 0x80), runs c_exec::reset, drops the
    // reference count and the replacement link.
    void reset_module();
    // Makes this entry stand for other (a subclass's entry of an inherited method).
    void copy_signature(const c_module& other);
    // Installs a newer compilation held by other without moving this module, so every pointer to
    // it stays valid: the two exchange code, signature tables and (not for $MAIN$) cells and
    // variable names; this module takes other's source position and options, ORs in its flags
    // and counts one more compilation. other is left holding the replaced contents.
    void take_code(c_module& other);
    // The module the entry stands for now: its replacement links followed.
    c_module* current();
};

class c_syscall : public c_prog, public c_call {
public:
    routine_impl implementation = nullptr;
    c_syscall* aliased = nullptr;
    uint32_t inline_opcode = routine_no_operator;

    c_syscall() = default;
    // An alias: another name sharing the aliased unit's implementation and signature.
    c_syscall(const char* interned_name, c_syscall& aliased_unit);
    ~c_syscall() override;

    // The implementation to call; E_INTERN when none after the binding step.
    routine_impl entry();
};

// Builds a built-in unit from a routine record under its language name (interned).
void syscall_init(c_syscall& unit, const char* interned_name, const routine_record& record);

// The interned empty name.
const char* empty_unit_name();

// The c_module of a compiled unit whose kind is module-like, else null.
inline c_module* as_module(c_exec* unit) {
    return unit && unit->module_like() ? static_cast<c_module*>(unit) : nullptr;
}
inline const c_module* as_module(const c_exec* unit) {
    return unit && unit->module_like() ? static_cast<const c_module*>(unit) : nullptr;
}
// The executor's default services over these classes (machine and link-pass hooks).
void program_unit_view(c_exec* unit, s_unit_view& view);

// The view of a unit through the machine's hook; inline when the hook is the default one, so the
// call and return paths read only the fields they use.
inline void fill_unit_view(c_exec* unit, s_unit_view& v) {
    v.kind = unit->kind;
    v.activations = &unit->activations;
    v.scope = unit->scope ? static_cast<c_exec*>(unit->scope) : unit;
    v.cells = unit->cells.data;
    v.own_count = uint32_t(unit->constant_count);
    v.temp_count = uint32_t(unit->temp_count);
    v.hidden_count = uint32_t(unit->hidden_count);
    v.var_count = uint32_t(unit->variable_count);
    const c_module* m = as_module(unit);
    v.call_flags = m ? m->call_flags : 0;
    v.name = unit->name;
    v.code = unit->code.data;
    // Signed and unsigned forms of one integer type may alias.
    v.profile_total = reinterpret_cast<int64_t*>(&unit->total_ticks);
    v.profile_own = reinterpret_cast<int64_t*>(&unit->self_ticks);
}

inline bool default_unit_views() { return machine_hooks.unit_view == &program_unit_view; }

inline s_unit_view unit_view_of(c_exec* unit) {
    s_unit_view v;
    if (!unit) return v;
    if (default_unit_views())
        fill_unit_view(unit, v);
    else
        machine_hooks.unit_view(unit, v);
    return v;
}

// Single fields of a unit for the call and return paths, read from the unit itself under the
// default view so that no whole view is built; through the hook otherwise.
struct s_cell_counts {
    uint32_t own = 0;
    uint32_t temps = 0;
    uint32_t hidden = 0;
    uint32_t vars = 0;
};
// The hooked forms stay out of line so that the default path needs no view on the stack.
uint32_t hooked_unit_kind(c_exec* u);
int32_t* hooked_unit_activations(c_exec* u);
c_exec* hooked_unit_scope(c_exec* u);
c_data* hooked_unit_cells(c_exec* u);
s_cell_counts hooked_unit_cell_counts(c_exec* u);

inline uint32_t unit_kind(c_exec* u) {
    if (!u) return 0;
    return default_unit_views() ? u->kind : hooked_unit_kind(u);
}
inline int32_t* unit_activations(c_exec* u) {
    if (!u) return nullptr;
    return default_unit_views() ? &u->activations : hooked_unit_activations(u);
}
// The unit whose variables u uses (u itself when it names none).
inline c_exec* unit_scope(c_exec* u) {
    if (!u) return nullptr;
    if (default_unit_views()) return u->scope ? static_cast<c_exec*>(u->scope) : u;
    return hooked_unit_scope(u);
}
inline c_data* unit_cells(c_exec* u) {
    if (!u) return nullptr;
    return default_unit_views() ? u->cells.data : hooked_unit_cells(u);
}
inline s_cell_counts unit_cell_counts(c_exec* u) {
    if (!u) return {};
    if (default_unit_views())
        return {uint32_t(u->constant_count), uint32_t(u->temp_count), uint32_t(u->hidden_count),
                uint32_t(u->variable_count)};
    return hooked_unit_cell_counts(u);
}
inline bool has_several_activations(c_exec* u) {
    const int32_t* n = unit_activations(u);
    return n && *n > 1;
}

// Points the references running code holds into cells that moved (a unit's variables rebuilt or
// grown) at the cells' new places. The executor fills it in when it is made; until then no code
// runs that could hold such references.
extern void (*unit_cells_moved)(const c_data* old_first, uint64_t count, c_data* new_first);
// Whether the variable segments of a module's later activations whose built-ins wait for language
// code can hold `count` variables without moving. The executor fills it in; null: no segments.
extern bool (*unit_segments_hold)(c_exec* module, uint64_t count);

void destroy_program_unit(c_exec* unit);
const char* syscall_unit_name(const c_syscall* routine);
code_unit* program_unit_code(c_exec* unit, int64_t& length);
code_unit* resize_program_unit_code(c_exec* unit, int64_t length);
uint32_t program_unit_source_id(c_exec* unit);
s_callback_words* program_unit_callback_words(c_exec* unit);

// The c_callback of a generated call unit, else null.
inline c_callback* as_callback(c_exec* unit) {
    return unit && unit->kind == UNIT_CALLBACK ? static_cast<c_callback*>(unit) : nullptr;
}

}  // namespace tl
