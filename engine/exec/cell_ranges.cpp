#include "exec/cell_ranges.h"

#include "exec/link_pass.h"
#include "exec/machine.h"
#include "session/routine_registry.h"
#include "session/session.h"

#include <algorithm>
#include <vector>

namespace tl {

// A routine that does not run holds few references into its cells: its code (linked anew when
// they move) and, while it returns, a value staged from them (spare_cell; a CLEANUP run by the
// return may enter the routine again or use up the ranges). The moves are followed all the same.

void take_entry_range(c_machine& m, c_module& callee) {
    c_data* const old_cells = callee.cells.data;
    const uint64_t count = callee.cells.size;
    if (!callee.take_entry_range()) return;
    follow_moved_cells(old_cells, count, callee.cells.data);
    link_code(m, &callee, LINK_VARIABLES);
}

bool reclaim_idle_cell_ranges() {
    c_machine* m = global_machine;
    if (!m || !m->session || !m->frames) return false;
    // Commands, EXECUTE text and call units run in their scope's cells: those scopes keep theirs.
    std::vector<const c_exec*> running;
    for (const s_call_frame* f = m->frames; f <= m->frame; ++f) {
        if (!f->unit) continue;
        running.push_back(f->unit);
        running.push_back(unit_scope(f->unit));
    }
    // The cells move first, the ranges are given back once the moves are followed: no new block
    // can lie where an old range was while references are pointed anew.
    std::vector<c_module*> moved;
    std::vector<s_moved_run> runs;
    std::vector<c_address_reservation> given_back;
    size_t units = 0;
    for (const c_slot_table* table : {&m->session->functions, &m->session->procedures})
        units += table->slots.size + table->retired.size;
    moved.reserve(units);
    runs.reserve(units);
    given_back.reserve(units);
    auto visit = [&](c_prog* p) {
        if (!p || !p->compiled) return;
        c_module* routine = as_module(static_cast<c_exec*>(p));
        if (!routine || !routine->cells.grows_in_place()) return;
        if (std::find(running.begin(), running.end(), routine) != running.end()) return;
        const c_data* const old_cells = routine->cells.data;
        c_address_reservation range;
        if (!routine->give_back_range(range)) return;
        given_back.push_back(range);
        runs.push_back({old_cells, routine->cells.size, routine->cells.data});
        moved.push_back(routine);
    };
    try {
        for (c_slot_table* table : {&m->session->functions, &m->session->procedures}) {
            for (c_prog* p : table->slots) visit(p);
            for (c_prog* p : table->retired) visit(p);
        }
    } catch (...) {
        // Out of memory for a counted block: the routines moved so far give theirs back.
    }
    std::sort(runs.begin(), runs.end(), [](const s_moved_run& a, const s_moved_run& b) {
        return reinterpret_cast<uintptr_t>(a.old_first) < reinterpret_cast<uintptr_t>(b.old_first);
    });
    follow_moved_blocks(runs.data(), runs.size());
    for (c_address_reservation& range : given_back) range.release();
    for (c_module* routine : moved)
        if (!routine->code.empty()) link_code(*m, routine, LINK_VARIABLES);
    return !moved.empty();
}

}  // namespace tl
