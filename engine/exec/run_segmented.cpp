// The segmented loop: every operand found through the segment table, so the code serves any
// activation of its unit (recursion).
#include "exec/instr_handlers.h"
#include "exec/run_loop.h"

namespace tl {

int exec_loop_segmented(c_machine* machine, int init) {
    if (init) return LOOP_STOP;
    return run_instructions<segmented_operands>(*machine);
}

}  // namespace tl
