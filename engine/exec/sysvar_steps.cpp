#include "exec/machine.h"

#include "exec/instr_desc.h"
#include "exec/instr_handlers.h"
#include "session/session.h"

namespace tl {

void c_machine::step_sysvar(c_data& variable, bool increment) {
    c_data stepped;
    machine_binary_entries[increment ? OP_ADD : OP_SUB](*this, variable, constant(uint32_t(CONST_ONE_FIRST) + uint32_t(BYTE)),
                                                        stepped, 0);
    // The assignment rules (the clamped levels, the values the executor follows) need the name.
    const char* name = session ? session->sysvar_name(&variable) : nullptr;
    if (name)
        assign_sysvar(name, stepped, variable);
    else
        variable.assign_or_take(stepped);
}

}  // namespace tl
