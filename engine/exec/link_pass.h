// The link pass: turns the symbolic byte code the compiler leaves (segment/slot operand words,
// routine indices, absolute branch targets) into the form the executor loops read directly:
// branch targets relative to their instruction, operand units carrying their cell addresses, call
// instructions carrying their routine objects, statement starts carrying breakpoint indices. A
// lighter variable pass only recomputes cell addresses after a variable table grew. The small
// call units the engine builds for its own calls into routines are written and linked here too.
#pragma once

#include "compiler/code_unit.h"
#include "exec/breakpoints.h"
#include "exec/code_resolution.h"

#include <cstdint>

namespace tl {

class c_machine;
class c_exec;
class c_data;
class c_session;
struct s_callback_words;  // compiler/program_units.h

// A user routine table entry as the link pass and the breakpoint services see it.
struct s_routine_entry {
    c_exec* unit = nullptr;        // the module of the slot, its replacement followed
    int32_t compiled = 0;          // 1 for a compiled user routine
    uint32_t source_id = 0;
    int32_t first_line = 0;
    int32_t last_line = 0;
    uint32_t statement_lines = 0;  // statement-line count recorded by the compiler
};


// What the link pass needs from the program units and the session. Installed by their owners;
// the defaults describe a world without code, routines or breakpoints.
struct s_link_hooks {
    // The unit's code and its length in units (null and 0 when it has none).
    code_unit* (*unit_code)(c_exec* unit, int64_t& length);
    // Gives the unit a code vector of length units (contents unspecified) and returns it.
    code_unit* (*resize_unit_code)(c_exec* unit, int64_t length);
    // The unit's source-file id, 0 when none.
    uint32_t (*unit_source_id)(c_exec* unit);
    // The callback words of a callback unit.
    s_callback_words* (*callback_words)(c_exec* unit);
    // The built-in routine object (c_syscall) of a function (kind 2) or procedure table slot.
    void* (*system_routine)(c_session* session, int32_t index, int32_t kind);
    // The module of a user function (kind 2) or procedure table slot, its replacement followed.
    c_exec* (*user_routine)(c_session* session, int32_t index, int32_t kind);
    // Number of slots of the function (kind 2) or procedure table (slot 0 unused).
    int32_t (*routine_count)(c_session* session, int32_t kind);
    bool (*routine_entry)(c_session* session, int32_t kind, int32_t index, s_routine_entry& entry);
    // The session's breakpoint list.
    s_breakpoint* (*breakpoints)(c_session* session, int32_t& count);
};

extern s_link_hooks link_hooks;
void restore_link_hooks();

// Segment table entries 4 to 7, saved on construction and put back on destruction, so linking a
// unit never disturbs the bases of the unit that runs (also when the pass fails).
// Bases saved while cells move (a running unit's variables were added to) are moved with them.
class c_saved_segments {
public:
    // The table is read through the machine when put back: declaring a common block meanwhile
    // (EXECUTE, a routine compiled by a callback) may replace it with a larger one.
    explicit c_saved_segments(c_machine& m);
    ~c_saved_segments();
    c_saved_segments(const c_saved_segments&) = delete;
    c_saved_segments& operator=(const c_saved_segments&) = delete;

    // Calls visit(base) with every saved base (null ones included), innermost table first: cells
    // that moved take the bases into them along (a group may be empty, its base at its end).
    template <class Visit>
    static void for_each_saved_base(Visit visit) {
        for (c_saved_segments* s = innermost(); s; s = s->outer_)
            for (c_data*& base : s->saved_) visit(base);
    }

private:
    static c_saved_segments* innermost();

    c_data** const* table_;
    c_data* saved_[4];
    c_saved_segments* outer_;
};

// Calls f(unit index) for every operand unit of the instruction at header (inputs, the written
// operand of opcode 64, the operands in variable-length tails, the result). E_INTERN for a tail the
// pass does not know or indices outside the instruction.
template <typename F>
void for_each_operand_unit(const code_unit* header, int32_t length, F&& f);

enum e_link_mode : int32_t {
    LINK_RUN = 0,        // full link for running
    LINK_VARIABLES = 1,  // cell addresses only
};

// Links a unit (see e_link_mode).
void link_code(c_machine& machine, c_exec* unit, int32_t mode);

// After variables were added to a module: grows the newest variable segment when the module runs
// recursively as the running unit's scope, reruns the variable pass on the module and on every
// command-like unit of the call stack that uses its variables, and installs the running unit's
// segment bases again.
void rebind_module_variables(c_machine& machine, c_exec* module, uint32_t count);

// Call units: one call of a routine and the end instruction, linked for running.
void build_call_unit(c_machine& machine, c_exec* callback, int32_t routine_index, int32_t kind, int32_t arg_count);
void build_call_unit_by_name(c_machine& machine, c_exec* callback, const c_data& name, int32_t kind, int32_t arg_count);
// The call of an object's bracket overload with count subscripts (side 1 the right side).
void build_bracket_unit(c_machine& machine, c_exec* callback, int32_t side, int32_t subscript_count);
// Points the call of a call unit at another routine without linking again.
void retarget_call_unit(c_machine& machine, c_exec* callback, int32_t routine_index);

// ---- implementation of the operand walk ----

namespace detail {
[[noreturn]] void raise_bad_tail();
inline void check_unit_index(int32_t index, int32_t length) {
    if (index < 2 || index >= length) raise_bad_tail();
}
}  // namespace detail

template <typename F>
void for_each_operand_unit(const code_unit* header, int32_t length, F&& f) {
    const uint32_t op = header->opcode();
    const instr_desc& d = instr_desc_table[op];
    auto visit = [&](int32_t index) {
        detail::check_unit_index(index, length);
        f(index);
    };
    for (int32_t i = 0; i < d.inputs; ++i) visit(2 + i);
    if (op == OP_NEW_OBJECT_NAMED) visit(3);
    if (d.count_unit != 0) {
        switch (op) {
        case OP_RESERVED34:
            break;  // never emitted; its groups carry no operands the pass knows
        case OP_SYSFUNC: case OP_SYSPRO: case OP_SYSFUNC_FAST: case OP_SYSPRO_FAST:
        case OP_SYSFUNC_BOUND: case OP_SYSPRO_BOUND: case OP_USERFUNC: case OP_USERPRO: {
            detail::check_unit_index(call_layout::counts_unit, length);
            const int32_t npos = header[call_layout::counts_unit].i32(0);
            const int32_t nkw = header[call_layout::counts_unit].i32(1);
            if (npos < 0 || nkw < 0) detail::raise_bad_tail();
            for (int32_t i = 0; i < npos; ++i) visit(call_layout::argument_unit(i));
            for (int32_t k = 0; k < nkw; ++k) visit(call_layout::keyword_value_unit(npos, k));
            break;
        }
        case OP_STRUCT_DEFINE: case OP_STRUCT_NAMED_INIT: case OP_STRUCT_ANON: {
            const int32_t entries = header[4].i32(0) / 3;
            for (int32_t e = 0; e < entries; ++e) visit(5 + 3 * e + 2);
            break;
        }
        case OP_CHAIN_GET: case OP_CHAIN_SET: {
            detail::check_unit_index(8, length);
            const int32_t t = header[7].i32(0), v = header[8].i32(0);
            if (t < 0 || v < 0) detail::raise_bad_tail();
            for (int32_t i = 0; i < v; ++i) visit(9 + t + i);
            break;
        }
        case OP_SUBS_GET: case OP_SUBS_SET: {
            const int32_t n = header[3].i32(0), m = header[4].i32(0);
            if (n < 0 || m < n) detail::raise_bad_tail();
            for (int32_t i = n; i < m; ++i) visit(5 + i);
            break;
        }
        case OP_INDEXN_GET: case OP_INDEXN_SET: {
            const int32_t n = header[3].i32(0);
            for (int32_t i = 0; i < n; ++i) visit(4 + i);
            break;
        }
        case OP_CONCAT: case OP_RANGE_ARRAY: case OP_SKIP: {
            // A skip is a neutralised one-element constructor: its tail still names cells.
            const int32_t n = header[2].i32(0);
            for (int32_t i = 0; i < n; ++i) visit(3 + i);
            break;
        }
        default:
            detail::raise_bad_tail();
        }
    }
    if (d.results != 0) visit(length - 1);
}

}  // namespace tl
