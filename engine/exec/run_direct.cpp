// The direct loop: operands are the cell addresses the link pass stored, valid for the first
// activation of a unit.
#include "exec/instr_handlers.h"
#include "exec/run_loop.h"

namespace tl {

int exec_loop_direct(c_machine* machine, int init) {
    if (init) return LOOP_STOP;
    return run_instructions<direct_operands>(*machine);
}

}  // namespace tl
