// The executor's two byte-code loops and the operand-access policies their shared handlers are
// written over. The segmented loop finds every operand through the segment table, so the same code
// reaches the cells of whichever activation runs; the direct loop reads the cell address the link
// pass stored in the operand unit and serves first activations only.
#pragma once

#include "compiler/code_unit.h"
#include "exec/machine.h"

#include <cstdint>

namespace tl {

// Loop return codes.
enum e_loop_result : int {
    LOOP_STOP = 0,       // the run is over
    LOOP_DIRECT = 1,     // continue in the direct loop
    LOOP_SEGMENTED = 2,  // continue in the segmented loop
};

// With init nonzero both return 0 at once and change nothing.
int exec_loop_segmented(c_machine* machine, int init);
int exec_loop_direct(c_machine* machine, int init);

// Frame flag of code compiled with the logical-predicate option: integers are true when nonzero.
inline constexpr uint32_t frame_flag_logical_predicate = 0x4;

// Operand units resolved through the segment table.
struct segmented_operands {
    static c_data* at(const c_machine& m, const code_unit* ip, int32_t k) {
        return operand_cell(m.segment_table, ip[k]);
    }
};

// Operand units carrying the cell address the link pass stored.
struct direct_operands {
    static c_data* at(const c_machine&, const code_unit* ip, int32_t k) { return ip[k].cell(); }
};

// A handler runs the instruction at ip and returns -1 to go on, else the loop's return code.
using instr_handler = int (*)(c_machine& m, const code_unit* ip);
inline constexpr int handler_continue = -1;

}  // namespace tl
