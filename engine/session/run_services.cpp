/*
 * Turns units, operands, table slots and common blocks into printable names for the run loop,
 * which reaches these functions through the global run_hooks table once install_run_services has
 * filled it. The variable, system variable and common block lookups answer null when there is
 * nothing to name; the source file lookup answers an empty string for a null unit.
 */
#include "session/run_services.h"

#include "compiler/program_units.h"
#include "core/error.h"
#include "exec/machine_run.h"
#include "exec/runtime_helpers.h"
#include "session/session.h"

namespace tl {

const char* c_session::sysvar_name(const c_data* cell) const {
    int64_t index = -1;
    if (!cell || !sysvars.sysvar_cells.index_of(cell, index)) raise_error(E_AARANGE);
    return sysvars.sysvar_names.name_of(uint32_t(index));
}

const char* run_unit_source_file(c_session* session, c_exec* unit) {
    return unit ? unit_source_file(session, *unit) : "";
}

const char* run_variable_name(c_exec* unit, uint64_t operand) {
    if (!unit) return nullptr;
    const char* name = unit_variable_name(*unit, operand);
    // unit_variable_name marks a miss with an empty string, so the first character decides whether
    // to go on to the scope.
    if (*name) return name;
    // A command names the variables of the module it runs in.
    if (unit->scope && static_cast<c_exec*>(unit->scope) != unit) {
        name = unit_variable_name(*unit->scope, operand);
        if (*name) return name;
    }
    return nullptr;
}

// The range check comes first because sysvar_name raises an error for a cell outside the table.
const char* run_sysvar_name(c_session* session, uint32_t slot) {
    if (!session || slot >= session->sysvars.count()) return nullptr;
    const char* name = session->sysvar_name(&session->sysvars.cell(slot));
    return *name ? name : nullptr;
}

const char* run_common_name(c_session* session, uint32_t block) {
    if (!session || block >= session->common_blocks.size() || !session->common_blocks[block]) return nullptr;
    return session->common_blocks[block]->name;
}

void install_run_services(c_session&) {
    run_hooks.unit_source_file = run_unit_source_file;
    run_hooks.variable_name = run_variable_name;
    run_hooks.sysvar_name = run_sysvar_name;
    run_hooks.common_name = run_common_name;
}

}  // namespace tl
