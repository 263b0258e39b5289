// Segment table entries 4 to 7 of a running unit, written inline: the call and return paths and
// the machine's own installers share them.
#pragma once

#include "compiler/code_unit.h"
#include "compiler/program_units.h"
#include "exec/call_frames.h"
#include "exec/machine.h"

namespace tl {

// A recursive activation of a routine (not a command) whose segment header cell is head.
inline void install_recursive_segment(c_machine& m, c_exec& running, c_data* head, const s_segment_header& h) {
    c_data** table = m.segment_table;
    table[SEG_LITERALS] = running.cells.data;
    table[SEG_TEMPS] = head + 1;
    table[SEG_HIDDEN_TEMPS] = head + 1 + h.temp_count();
    table[SEG_VARIABLES] = head + 1 + h.temp_count() + h.hidden_count();
}

// Entries 4 to 7 of a unit running in its own cells, its variables those of its scope, read from
// the units themselves: for a unit that has cells, whose scope has cells too, under the default
// views.
inline void write_own_cells(c_machine& m, const c_exec& unit) {
    c_data* cells = unit.cells.data;
    const c_exec* scope = unit.scope ? static_cast<const c_exec*>(unit.scope) : &unit;
    const uint64_t own = unit.constant_count, temps = unit.temp_count;
    c_data* vars = scope->cells.data + scope->constant_count + scope->temp_count + scope->hidden_count;
    c_data** table = m.segment_table;
    table[SEG_LITERALS] = cells;
    table[SEG_TEMPS] = cells + own;
    table[SEG_HIDDEN_TEMPS] = cells + own + temps;
    table[SEG_VARIABLES] = vars;
}

// write_own_cells where it serves. False, with nothing installed, for a unit without cells (or
// whose scope has none) and under other views: install_unit_segments serves those.
inline bool install_own_cells(c_machine& m, c_exec* unit) {
    if (!unit || !default_unit_views() || !unit->cells.data) return false;
    const c_exec* scope = unit->scope ? static_cast<const c_exec*>(unit->scope) : unit;
    if (!scope->cells.data) return false;
    write_own_cells(m, *unit);
    return true;
}

// install_unit_segments with its common case inline.
inline void install_unit_cells(c_machine& m, c_exec* unit) {
    if (!install_own_cells(m, unit)) m.install_unit_segments(unit);
}

}  // namespace tl
