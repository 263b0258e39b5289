// Statement-level services on compiled code: breakpoints placed into statement starts, the
// executed-lines report behind CODE_COVERAGE, and skipping statements forward in the current
// routine. They all work on the statement-start instructions (plain and checked) and the
// statement mark.
#pragma once

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "core/engine_string.h"

#include <cstdint>

namespace tl {

class c_machine;
class c_data;

// A breakpoint of the session's list; the index into the list is what a statement start carries.
struct s_breakpoint {
    int32_t source_id;    // file of the breakpoint
    int32_t line;
    int32_t active;       // 0 once deleted
    int32_t enabled;
    int32_t once;
    int32_t after;
    int32_t hits;         // counted by the executor
    int32_t routine_ref;  // 2 x function index, 2 x procedure index + 1; 0 when not yet found
    c_string<32> condition;
};
static_assert(sizeof(s_breakpoint) == 64);

// Unit 2 of a statement start or mark: the line word in the first half, then the breakpoint index
// and the reached flag.
namespace statement_record {
inline constexpr int32_t unit = 2;
inline constexpr int32_t breakpoint_word = 2;
inline constexpr int32_t reached_word = 3;
inline constexpr int32_t no_breakpoint = -1;
}  // namespace statement_record

inline bool is_statement_start(uint32_t opcode) { return opcode == OP_LINE || opcode == OP_LINE_CHECKED; }
inline bool is_statement_record(uint32_t opcode) { return opcode >= OP_LINE && opcode <= OP_MARK; }

// The line number of a statement start (the low half of its line word).
inline int32_t statement_line_number(const code_unit* header) {
    return static_cast<int32_t>(static_cast<uint32_t>(header[statement_record::unit].half[0]));
}
inline int32_t statement_breakpoint(const code_unit* header) {
    return header[statement_record::unit].i32(statement_record::breakpoint_word);
}
inline int32_t statement_reached(const code_unit* header) {
    return header[statement_record::unit].i32(statement_record::reached_word);
}

// Writes index into every statement start of the code whose line number is line; returns how many.
// With first_only, only the first such start. A start given a breakpoint becomes a checked start.
int32_t mark_statement_line(code_unit* code, int64_t length, int32_t line, int32_t index, bool first_only);

// Places breakpoint index `index` of the session's list into its routine's code (on) or removes it
// (off). Records that are deleted, have no file or whose routine cannot be found do nothing.
void arm_breakpoint(c_machine& machine, int32_t index, bool on);
void arm_all_breakpoints(c_machine& machine, bool on);

// Flags of statement_coverage.
enum e_coverage_flag : int32_t {
    COVERAGE_CLEAR = 1,
    COVERAGE_WITH_END = 2,
    COVERAGE_QUIET = 4,
};

// The lines of a compiled routine that ran and that did not (LONG vectors, LONG 0 when none), and
// the statement-line count the compiler recorded (ULONG). name is an interned upper-case name.
void statement_coverage(c_machine& machine, const char* name, bool function, c_data& not_executed,
                        c_data& executed, c_data& line_count, int32_t flags);

// Moves the current frame's instruction pointer forward over count statement starts; stops early
// at a return or at the end of the code. The frame's line follows.
void skip_statements(c_machine& machine, int32_t count);

}  // namespace tl
