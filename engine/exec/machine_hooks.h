// What the executor needs from the parts of the engine that are built on top of it: the session
// (segment table, program units, routine tables, host figures, logical units), the heap, the
// program-unit classes and the operator entries. Each service is a function pointer that its owner
// installs when it starts; until then a safe default stands in, so the executor can be made and
// exercised on its own.
#pragma once

#include "core/cell_hooks.h"

#include <cstddef>
#include <cstdint>

namespace tl {

class c_data;
class c_machine;
class c_session;
class c_heap;
class c_exec;
class c_module;
class c_syscall;
class c_compiler;
class c_struct_desc;
struct file_unit;
struct code_unit;

// Unit kinds (bit 0 set: command-like, bit 1 set: module-like).
enum e_unit_kind : uint32_t {
    UNIT_COMMAND = 1,
    UNIT_MODULE = 2,
    UNIT_MAIN = 6,
    UNIT_EXECUTE = 9,
    UNIT_CALLBACK = 25,
};

// Call flags of a routine signature.
inline constexpr uint32_t call_flag_method = 0x10;
inline constexpr uint32_t call_flag_lifecycle = 0x80;

// The fields of a program unit the executor reads or changes. Pointers stay valid while the unit
// lives; counters the unit does not have are null.
struct s_unit_view {
    uint32_t kind = 0;
    int32_t* activations = nullptr;  // 0 when not running
    c_exec* scope = nullptr;         // the module whose variables the unit uses (a module: itself)
    c_data* cells = nullptr;         // own cells, temporaries, hidden temporaries, variables
    uint32_t own_count = 0;
    uint32_t temp_count = 0;
    uint32_t hidden_count = 0;
    uint32_t var_count = 0;
    uint32_t call_flags = 0;         // signature flags of a module
    const char* name = nullptr;      // interned upper-case name, or null
    const code_unit* code = nullptr; // start of the byte code
    int64_t* profile_total = nullptr;  // routine profiling: total and own ticks
    int64_t* profile_own = nullptr;
};

// Routine kinds of the function and procedure tables.
inline constexpr int32_t routine_kind_procedure = 1;
inline constexpr int32_t routine_kind_function = 2;

// Binary operator entry: result = left OP right; returns the result cell.
using machine_binary_entry = c_data* (*)(c_machine& machine, c_data& left, c_data& right, c_data& result,
                                         int32_t no_overload);
inline constexpr int32_t machine_binary_entry_count = 17;

struct s_machine_hooks {
    // ---- session ----
    // The table of storage-segment bases (at least 16 entries); null lets the executor use its own.
    c_data** (*segment_table)(c_session* session);
    c_exec* (*main_unit)(c_session* session);
    c_module* (*null_module)(c_session* session);
    file_unit* (*unit_by_lun)(c_session* session, int32_t lun);
    // Processor count, second worker figure, level-1 data cache per processor in KiB.
    void (*host_figures)(c_session* session, int32_t& processors, int32_t& extra, int32_t& l1_kib);
    // Clears the profile counters of every routine table entry and of $MAIN$.
    void (*reset_routine_profiles)(c_session* session);

    // ---- routine tables ----
    // Index of a routine in the function (kind 2) or procedure table, 0 when absent.
    int32_t (*find_routine)(c_session* session, const char* name, int32_t kind);
    // Compiles the routine from the search path; 0 when not found and quiet (else E_RESOLVE).
    int32_t (*resolve_routine)(c_session* session, const char* name, int32_t kind, bool quiet);
    // Finds or adds the slot of a name (a new slot holds an empty module); the checked form warns
    // when a built-in routine holds the slot.
    int32_t (*routine_slot)(c_session* session, const char* name, int32_t kind);
    int32_t (*routine_slot_checked)(c_session* session, const char* name, int32_t kind);
    // Makes the routine of name_slot an alias running the routine of target_slot.
    void (*make_alias)(c_session* session, int32_t kind, int32_t name_slot, int32_t target_slot);
    // The compiler's overload generation (raised when an operator-overload method is compiled).
    int64_t (*overload_generation)(c_compiler* compiler);

    // ---- program units ----
    void (*unit_view)(c_exec* unit, s_unit_view& view);
    // Leaves the frame of a command or EXECUTE unit.
    void (*command_pop)(c_machine& machine);
    void (*destroy_unit)(c_exec* unit);
    // Name of a built-in routine object.
    const char* (*syscall_name)(const c_syscall* routine);

    // ---- heap ----
    void (*flush_pending_releases)(c_heap* heap);
    // The heap's count of queued releases, set with the heap's own flush: statement starts and
    // returns call the flush only when releases wait. Null: they always call it.
    const uint64_t* releases_waiting;
    // The class of a live object, null when the handle is null or stale.
    c_struct_desc* (*object_class)(c_heap* heap, s_heap_handle handle);

    // ---- output ----
    void (*write_line)(file_unit* unit, const char* text, size_t length);

    // ---- owned caches ----
    void (*regex_free)(void* entry);
    void (*free_assign_context)(void* context);

    // ---- operators ----
    machine_binary_entry binary[machine_binary_entry_count];  // by opcode 0 .. 16
    // a ## b into result (flags 0 from the executor).
    c_data* (*matrix_multiply)(c_machine& machine, c_data& a, c_data& b, c_data& result, int32_t flags);
};

extern s_machine_hooks machine_hooks;

// Runs the heap's queued releases (object cleanups among them), when any wait.
inline void flush_heap_releases(c_heap* heap) {
    const uint64_t* waiting = machine_hooks.releases_waiting;
    if (!waiting || *waiting) machine_hooks.flush_pending_releases(heap);
}

void restore_machine_hooks();

}  // namespace tl
